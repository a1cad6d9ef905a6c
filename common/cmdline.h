// The command-line conventions both programs share: long options with
// "--name=value" or "--name value", short options "-C DIR", "-CDIR" and
// clusters "-yC DIR", options and operands in any order, and "--" to end
// the options. A usage error is one line that says what is wrong, followed
// by a pointer to --help.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct OptionSpec {
    std::string_view longName;  // without the leading "--"
    char shortName = 0;         // 0 when the option has no short form
    bool takesValue = false;
    std::string_view valueName;  // the value's name in the help ("DIR")
    std::string_view help;       // its lines in the help, '\n' between them
};

struct ParsedOption {
    std::string_view name;  // the option's long name, as its OptionSpec gives it
    std::string value;      // empty for an option without a value
};

struct ParsedArgs {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string> operands;
    std::string error;  // what is wrong; empty when the arguments parse

    bool has(std::string_view name) const;
};

// Parses args against specs. With stopAtOperand the first operand and
// everything after it are operands (for a program that takes a command
// word first and leaves the rest to the command).
ParsedArgs parseArgs(const std::vector<std::string>& args, std::span<const OptionSpec> specs,
                     bool stopAtOperand = false);

// The options' part of a --help text, one entry per spec in the order given:
// "  -C, --directory=DIR  work on the data in DIR\n", further lines of the
// spec's help indented under the first.
std::string optionHelpText(std::span<const OptionSpec> specs);

// The --version text: "program version", "Copyright (C) holder" and the
// licence.
std::string versionText(const std::string& program, std::string_view version,
                        std::string_view copyrightHolder);

// "program: what\nTry 'program --help' for more information.\n"; helpCommand
// replaces "program --help" for a program whose help is asked otherwise.
std::string usageErrorText(const std::string& program, const std::string& what,
                           const std::string& helpCommand = "");

}  // namespace common
