/*
 * Checks parseCommandLine against tables of argument lists: actions, repeated and combined
 * options, the --jobs bounds and the exact usage messages. It then checks that usageText's
 * synopsis and option list name every option in kOptions, and that each option parses on its own.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Action = CommandLine::Action;

// One row of ParsesOptions: the arguments and the three fields they should produce.
struct Case {
    std::vector<std::string> args;
    Action action;
    bool assumeYes;
    std::string directory;
};

TEST(CommandLineTest, ParsesOptions) {
    // Rows cover short, long, attached and "=" forms; the "-C d1 -C d2" row shows that the last
    // directory wins.
    const Case cases[] = {
        {{}, Action::Run, false, ""},
        {{"--yes"}, Action::Run, true, ""},
        {{"-C", "/data/firm"}, Action::Run, false, "/data/firm"},
        {{"-C/data/firm", "--yes"}, Action::Run, true, "/data/firm"},
        {{"--directory=/data/firm", "-y"}, Action::Run, true, "/data/firm"},
        {{"--directory", "d", "--restore"}, Action::Restore, false, "d"},
        {{"--yes", "-C", "d1", "-C", "d2"}, Action::Run, true, "d2"},
        {{"--restore", "-C", "d"}, Action::Restore, false, "d"},
        {{"--help"}, Action::Help, false, ""},
        {{"-h"}, Action::Help, false, ""},
        {{"--yes", "--version"}, Action::Version, true, ""},
        // A later error does not matter once help is asked for.
        {{"--help", "--bogus"}, Action::Help, false, ""},
        {{"--yes", "--help", "extra"}, Action::Help, true, ""},
    };
    for (const Case& c : cases) {
        // Prints the argument list with any failure, so the failing row is known.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CommandLine cl = parseCommandLine(c.args);
        EXPECT_EQ(cl.action, c.action);
        EXPECT_EQ(cl.assumeYes, c.assumeYes);
        EXPECT_EQ(cl.directory, c.directory);
        EXPECT_TRUE(cl.error.empty());
    }
}

TEST(CommandLineTest, StatsOnlyWhenAsked) {
    EXPECT_FALSE(parseCommandLine({"--yes"}).stats);
    const CommandLine cl = parseCommandLine({"--stats", "--yes", "-C", "d"});
    EXPECT_TRUE(cl.stats);
    EXPECT_EQ(cl.action, Action::Run);
    EXPECT_EQ(cl.directory, "d");
}

TEST(CommandLineTest, JobsTakesAWholeNumberInRange) {
    EXPECT_EQ(parseCommandLine({"--yes"}).jobs, 0);  // the default, decided later
    EXPECT_EQ(parseCommandLine({"--jobs", "1"}).jobs, 1);
    EXPECT_EQ(parseCommandLine({"-j2", "--yes"}).jobs, 2);
    EXPECT_EQ(parseCommandLine({"--jobs=64", "--check"}).jobs, 64);
    // Each is refused for its own reason: "0" and "65" by range, "100" by length, "-1", "2x" and "
    // 2" by a non-digit, and "" by being empty.
    for (const char* bad : {"0", "65", "-1", "2x", "", " 2", "100"}) {
        SCOPED_TRACE(bad);
        const CommandLine cl = parseCommandLine({"--jobs", bad});
        EXPECT_EQ(cl.action, Action::Usage);
        EXPECT_EQ(cl.error,
                  std::string("option '--jobs' needs a number from 1 to 64, not '") + bad + "'");
    }
    // Only a range is pinned, so the default may be one or two threads without breaking this test.
    EXPECT_GE(defaultJobs(), 1);
    EXPECT_LE(defaultJobs(), 2);
}

// Each row must give Usage with this exact message. Compared with the --help rows of
// ParsesOptions, an unknown option before --help gives the parser error, while one after it is
// ignored. "-C" with an empty value passes parseArgs and is refused by parseCommandLine's own
// check, and a lone "-" counts as an operand.
TEST(CommandLineTest, RejectsWhatItDoesNotKnow) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } const cases[] = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"--bogus", "--help"}, "unrecognized option '--bogus'"},
        {{"-C"}, "option requires an argument -- 'C'"},
        {{"-C", ""}, "option '--directory' needs a directory name"},
        {{"--directory="}, "option '--directory' needs a directory name"},
        {{"--yes", "data"}, "extra operand 'data'"},
        {{"--yes=1"}, "option '--yes' doesn't allow an argument"},
        {{"-"}, "extra operand '-'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CommandLine cl = parseCommandLine(c.args);
        EXPECT_EQ(cl.action, Action::Usage);
        EXPECT_EQ(cl.error, c.error);
    }
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Whether text names option as a word of its own ("[--yes]", "--help |").
bool namesOption(const std::string& text, const std::string& option) {
    // Searching again from at + 1 tries every occurrence; "-j" inside "--jobs" follows a '-' and
    // so is not a word start.
    for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const size_t end = at + option.size();
        const bool wordStart = at == 0 || text[at - 1] == ' ' || text[at - 1] == '[';
        const bool wordEnd =
            end == text.size() || text[end] == ' ' || text[end] == ']' || text[end] == '\n';
        if (wordStart && wordEnd) return true;
    }
    return false;
}

// Every option the parser takes is in the usage lines at the top of --help
// and in the option list below them, and the parser takes it.
TEST(CommandLineTest, UsageNamesEveryOption) {
    const std::string usage = usageText("mkldgdet");
    // The text up to the first blank line is the synopsis; the rest, from that blank line on, is
    // the option list.
    const std::string synopsis = usage.substr(0, usage.find("\n\n"));
    const std::string list = usage.substr(synopsis.size());
    for (const common::OptionSpec& o : commandLineOptions()) {
        const std::string name = "--" + std::string(o.longName);
        SCOPED_TRACE(name);
        const std::string shortName = o.shortName != 0 ? std::string("-") + o.shortName : "";
        EXPECT_TRUE(namesOption(synopsis, name) ||
                    (!shortName.empty() && namesOption(synopsis, shortName)))
            << synopsis;
        // Expects the list to show "-y, --yes " or, with no short name, four spaces and then
        // "--restore ", with "=" after the name of an option that takes a value, as in "--jobs=".
        std::string entry = shortName.empty() ? "    " : shortName + ", ";
        entry += name;
        entry += o.takesValue ? "=" : " ";
        EXPECT_TRUE(contains(list, entry)) << list;
        std::vector<std::string> args{name};
        // "2" suits --jobs; "x..y" is a valid FIRST..LAST for --clients and a non-empty name for
        // --report and --directory.
        if (o.takesValue) args.push_back(name == "--jobs" ? "2" : "x..y");
        // These two are refused without --check.
        if (name == "--report" || name == "--clients") args.push_back("--check");
        EXPECT_NE(parseCommandLine(args).action, CommandLine::Action::Usage);
    }
}

}  // namespace
}  // namespace app
