#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Action = CommandLine::Action;

struct Case {
    std::vector<std::string> args;
    Action action;
    bool assumeYes;
    std::string directory;
};

TEST(CommandLineTest, ParsesOptions) {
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
    for (const char* bad : {"0", "65", "-1", "2x", "", " 2", "100"}) {
        SCOPED_TRACE(bad);
        const CommandLine cl = parseCommandLine({"--jobs", bad});
        EXPECT_EQ(cl.action, Action::Usage);
        EXPECT_EQ(cl.error,
                  std::string("option '--jobs' needs a number from 1 to 64, not '") + bad + "'");
    }
    EXPECT_GE(defaultJobs(), 1);
    EXPECT_LE(defaultJobs(), 2);
}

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

TEST(CommandLineTest, UsageNamesEveryOption) {
    std::string usage = usageText("mkldgdet");
    for (const char* option :
         {"--yes", "--restore", "--stats", "--jobs=N", "--directory=DIR", "--help", "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace app
