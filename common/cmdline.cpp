/*
 * Parses arguments against a table of option specs: long options take a value after '=' or from
 * the next argument, short options may be clustered with a value-taking one ending the cluster,
 * "--" ends option parsing, and operands are kept in order or, with stopAtOperand, everything from
 * the first operand on is taken as operands. The first error stops parsing and leaves its message
 * in the result. The remaining functions format help, version and usage-error texts.
 */
#include "common/cmdline.h"

namespace common {
namespace {

const OptionSpec* findLong(std::span<const OptionSpec> specs, std::string_view name) {
    // Exact comparison; of two specs with one name, the first wins.
    for (const OptionSpec& s : specs)
        if (s.longName == name) return &s;
    return nullptr;
}

const OptionSpec* findShort(std::span<const OptionSpec> specs, char c) {
    for (const OptionSpec& s : specs)
        if (s.shortName != 0 && s.shortName == c) return &s;
    return nullptr;
}

// One argument that starts with "--" and is not "--" itself. Returns false
// with out.error set when it is wrong.
bool parseLong(const std::vector<std::string>& args, size_t& i, std::span<const OptionSpec> specs,
               ParsedArgs& out) {
    const std::string& arg = args[i];
    const size_t eq = arg.find('=');
    // Takes the text after "--" up to any '=': "--dir=x" gives "dir", "--verbose" gives "verbose".
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const OptionSpec* spec = findLong(specs, name);
    if (spec == nullptr) {
        out.error = "unrecognized option '--" + name + "'";
        return false;
    }
    // Options are recorded under their long name even when given in short form, so has() looks up
    // long names only.
    ParsedOption opt{spec->longName, {}};
    if (!spec->takesValue) {
        if (eq != std::string::npos) {
            out.error = "option '--" + name + "' doesn't allow an argument";
            return false;
        }
    } else if (eq != std::string::npos) {
        // "--dir=" gives an empty value, which is accepted.
        opt.value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
        // The next argument is taken as the value even if it starts with '-', and ++i makes the
        // caller's loop skip it.
        opt.value = args[++i];
    } else {
        out.error = "option '--" + name + "' requires an argument";
        return false;
    }
    out.options.push_back(std::move(opt));
    return true;
}

// One argument that starts with a single "-": one short option or a cluster.
bool parseShort(const std::vector<std::string>& args, size_t& i, std::span<const OptionSpec> specs,
                ParsedArgs& out) {
    const std::string& arg = args[i];
    // Each character after '-' is one option, so "-ab" records a and then b.
    for (size_t k = 1; k < arg.size(); ++k) {
        const OptionSpec* spec = findShort(specs, arg[k]);
        if (spec == nullptr) {
            out.error = std::string("invalid option -- '") + arg[k] + "'";
            return false;
        }
        ParsedOption opt{spec->longName, {}};
        if (spec->takesValue) {
            if (k + 1 < arg.size()) {
                // "-CDIR", and "-C=DIR" written as the long form would be.
                opt.value = arg.substr(arg[k + 1] == '=' ? k + 2 : k + 1);
            } else if (i + 1 < args.size()) {
                opt.value = args[++i];
            } else {
                out.error = std::string("option requires an argument -- '") + arg[k] + "'";
                return false;
            }
            out.options.push_back(std::move(opt));
            // The rest of this argument, or the next argument, was the value, so the cluster ends
            // here.
            return true;
        }
        out.options.push_back(std::move(opt));
    }
    return true;
}

}  // namespace

bool ParsedArgs::has(std::string_view name) const {
    for (const ParsedOption& o : options)
        if (o.name == name) return true;
    return false;
}

ParsedArgs parseArgs(const std::vector<std::string>& args, std::span<const OptionSpec> specs,
                     bool stopAtOperand) {
    ParsedArgs out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            out.operands.insert(out.operands.end(), args.begin() + static_cast<long>(i) + 1,
                                args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            // An operand; "-" alone is one too (standard input by custom).
            if (stopAtOperand) {
                out.operands.insert(out.operands.end(), args.begin() + static_cast<long>(i),
                                    args.end());
                break;
            }
            out.operands.push_back(arg);
            continue;
        }
        const bool ok =
            arg[1] == '-' ? parseLong(args, i, specs, out) : parseShort(args, i, specs, out);
        // On an error the result comes back at once, holding the message and whatever was parsed
        // before it.
        if (!ok) return out;
    }
    return out;
}

std::string optionHelpText(std::span<const OptionSpec> specs) {
    // The column the help starts in; a longer option name is followed by
    // two spaces instead.
    constexpr size_t kHelpColumn = 23;
    std::string text;
    for (const OptionSpec& s : specs) {
        // "  -x, " and the six blanks are both six characters, so long names start in one column.
        std::string line = s.shortName != 0 ? std::string("  -") + s.shortName + ", " : "      ";
        line += "--" + std::string(s.longName);
        if (s.takesValue) line += "=" + std::string(s.valueName);
        // For example, "  -C, --dir=DIR" is 15 characters and gets 8 blanks to reach column 23; a
        // line of 22 or more characters gets two blanks, which pushes its help further right.
        line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : "  ";
        std::string_view help = s.help;
        // Each line break in the help starts a new output line indented to the help column.
        for (size_t nl = help.find('\n'); nl != std::string_view::npos; nl = help.find('\n')) {
            text += line + std::string(help.substr(0, nl)) + "\n";
            line.assign(kHelpColumn, ' ');
            help.remove_prefix(nl + 1);
        }
        text += line + std::string(help) + "\n";
    }
    return text;
}

std::string versionText(const std::string& program, std::string_view version,
                        std::string_view copyrightHolder) {
    std::string text = program;
    text += " ";
    text += version;
    text += "\nCopyright (C) ";
    text += copyrightHolder;
    text +=
        "\n"
        "License MIT: <https://opensource.org/licenses/MIT>.\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

std::string usageErrorText(const std::string& program, const std::string& what,
                           const std::string& helpCommand) {
    // With no help command given, the default is the program name followed by --help.
    const std::string help = helpCommand.empty() ? program + " --help" : helpCommand;
    return program + ": " + what + "\nTry '" + help + "' for more information.\n";
}

}  // namespace common
