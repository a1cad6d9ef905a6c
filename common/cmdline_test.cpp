/*
 * These tests check the shared command-line helpers. A four-option spec table drives parseArgs
 * through the GNU forms, stopAtOperand and each usage error, with every result flattened to one
 * string. The remaining tests check the exact text of usageErrorText, the column layout of
 * optionHelpText, and that versionText agrees with the LICENSE file in the source tree.
 */
#include "common/cmdline.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

namespace common {
namespace {

// The four options cover the shapes the parser must tell apart: a flag with a short form, a valued
// option with a short form, a valued option with only a long name, and a second flag.
constexpr std::array<OptionSpec, 4> kSpecs{{
    {"yes", 'y', false, "", ""},
    {"directory", 'C', true, "DIR", ""},
    {"clients", 0, true, "N", ""},
    {"help", 'h', false, "", ""},
}};

// The options as "name=value" (or "name" without a value) and the operands.
std::string describe(const ParsedArgs& p) {
    // The result is each option as "name" or "name=value" followed by a space, then "|", then each
    // operand after a space. For example {"-yC/d", "x"} gives "yes directory=/d | x".
    std::string s;
    for (const ParsedOption& o : p.options) {
        s += std::string(o.name);
        // An empty value prints like no value, so "--directory=" shows as plain "directory", which
        // is what that case expects.
        if (!o.value.empty()) s += "=" + o.value;
        s += " ";
    }
    s += "|";
    for (const std::string& op : p.operands) s += " " + op;
    return s;
}

TEST(CmdlineTest, ParsesTheGnuForms) {
    struct Case {
        std::vector<std::string> args;
        std::string parsed;
    } const cases[] = {
        {{}, "|"},
        {{"--yes", "-y"}, "yes yes |"},
        {{"--directory=/d"}, "directory=/d |"},
        {{"--directory", "/d"}, "directory=/d |"},
        {{"--directory="}, "directory |"},
        {{"-C", "/d"}, "directory=/d |"},
        {{"-C/d"}, "directory=/d |"},
        {{"-C=/d"}, "directory=/d |"},
        {{"-yC", "/d"}, "yes directory=/d |"},
        {{"-yC/d", "x"}, "yes directory=/d | x"},
        // A value that looks like an option is still the value.
        {{"--clients", "--yes"}, "clients=--yes |"},
        // Options and operands in any order; "--" ends the options.
        {{"a", "--yes", "b"}, "yes | a b"},
        {{"--yes", "--", "--help", "-C"}, "yes | --help -C"},
        {{"-"}, "| -"},
    };
    // Every case must parse without an error; only the flattened result differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ParsedArgs p = parseArgs(c.args, kSpecs);
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(describe(p), c.parsed);
    }
}

TEST(CmdlineTest, StopAtOperandLeavesTheRestToTheCommand) {
    // With stopAtOperand, "generate" is the first operand, so "--clients=5" and the unknown
    // "--bogus" after it become operands rather than errors, while "-y" before it is still parsed.
    const ParsedArgs p = parseArgs({"-y", "generate", "--clients=5", "--bogus"}, kSpecs, true);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(describe(p), "yes | generate --clients=5 --bogus");
}

TEST(CmdlineTest, NamesWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } const cases[] = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"--bogus=1"}, "unrecognized option '--bogus'"},
        {{"--yes=1"}, "option '--yes' doesn't allow an argument"},
        {{"--directory"}, "option '--directory' requires an argument"},
        {{"-C"}, "option requires an argument -- 'C'"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"-yx"}, "invalid option -- 'x'"},
    };
    // Each malformed argument list yields exactly one error text: long options quote the option,
    // and short options use the "-- 'x'" form. In "-yx" the valid "y" is accepted before the
    // cluster fails on "x".
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(parseArgs(c.args, kSpecs).error, c.error);
    }
}

TEST(CmdlineTest, UsageErrorIsOneLineAndAPointerToHelp) {
    EXPECT_EQ(usageErrorText("prog", "extra operand 'x'"),
              "prog: extra operand 'x'\nTry 'prog --help' for more information.\n");
    EXPECT_EQ(usageErrorText("m7data", "missing operand", "m7data help import"),
              "m7data: missing operand\nTry 'm7data help import' for more information.\n");
}

TEST(CmdlineTest, OptionHelpLinesUpUnderOneColumn) {
    constexpr std::array<OptionSpec, 3> specs{{
        {"yes", 'y', false, "", "ask nothing:\nanswer Yes"},
        {"clients", 0, true, "FIRST..LAST", "a range"},
        {"report", 0, true, "FILE", "one row per difference"},
    }};
    // The option column is 23 characters wide. "  -y, --yes" is 11 characters, so 12 spaces follow
    // it. Long-only options are indented by 6, which lines their "--" up under those with a short
    // form. "      --clients=FIRST..LAST" is 27 characters and overruns the column, so it gets two
    // spaces instead. Continuation lines of a help text are indented the full 23.
    EXPECT_EQ(optionHelpText(specs),
              "  -y, --yes            ask nothing:\n"
              "                       answer Yes\n"
              "      --clients=FIRST..LAST  a range\n"
              "      --report=FILE    one row per difference\n");
}

// --version in the GNU form; its copyright line is the licence's own.
TEST(CmdlineTest, VersionNamesCopyrightAndLicence) {
    // MK_SOURCE_DIR, MK_VERSION and MK_COPYRIGHT_HOLDER are macros that the test uses as plain
    // string literals.
    std::ifstream in(MK_SOURCE_DIR "/LICENSE");
    std::stringstream licence;
    licence << in.rdbuf();
    const std::string text = versionText("prog", MK_VERSION, MK_COPYRIGHT_HOLDER);
    std::istringstream lines(text);
    std::string first, copyright, license;
    std::getline(lines, first);
    std::getline(lines, copyright);
    std::getline(lines, license);
    EXPECT_EQ(first, "prog " MK_VERSION);
    ASSERT_EQ(copyright.rfind("Copyright (C) ", 0), 0u) << text;
    EXPECT_NE(licence.str().find("Copyright (c) " + copyright.substr(14) + "\n"), std::string::npos)
        << copyright;
    EXPECT_EQ(licence.str().rfind("MIT License\n", 0), 0u);
    EXPECT_EQ(license, "License MIT: <https://opensource.org/licenses/MIT>.");
}

}  // namespace
}  // namespace common
