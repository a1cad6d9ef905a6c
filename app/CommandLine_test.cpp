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
        {{"--yes", "-C", "d1", "-C", "d2"}, Action::Run, true, "d2"},
        {{"--restore", "-C", "d"}, Action::Restore, false, "d"},
        {{"--help"}, Action::Help, false, ""},
        {{"-h"}, Action::Help, false, ""},
        {{"--yes", "--version"}, Action::Version, true, ""},
        // A later error does not matter once help is asked for.
        {{"--help", "--bogus"}, Action::Help, false, ""},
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

TEST(CommandLineTest, RejectsWhatItDoesNotKnow) {
    const std::vector<std::string> cases[] = {
        {"--bogus"}, {"-y"}, {"-C"}, {"-C", ""}, {"--yes", "data"}, {"--yes=1"}, {"-"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        CommandLine cl = parseCommandLine(args);
        EXPECT_EQ(cl.action, Action::Usage);
        EXPECT_FALSE(cl.error.empty());
    }
}

TEST(CommandLineTest, UsageNamesEveryOption) {
    std::string usage = usageText("mkldgdet");
    for (const char* option : {"--yes", "--restore", "--stats", "-C DIR", "--help", "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace app
