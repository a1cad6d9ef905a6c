/*
 * Tests application start-up and exit over PlainBackend. Each lower-layer step appends its name to
 * steps, so both the order of calls and the exit status can be checked. assumeYes decides whether
 * the warning is accepted and Start pressed.
 */
#include "app/MkLdgDetApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/DialogHooks.h"
#include "app/PlainBackend.h"
#include "common/error.h"

namespace app {
namespace {

// The application over the plain-text dialogs, with every lower-layer step
// recorded in order.
class MkLdgDetAppTest : public ::testing::Test {
  protected:
    void SetUp() override { common::setAppTitle("mkldgdet"); }
    // Hooks are cleared even when a test stops partway, so no later test reaches a backend that no
    // longer exists.
    void TearDown() override { installDialogHooks(nullptr); }

    // Runs start-up and exit; returns the exit status.
    int run(bool assumeYes) {
        PlainBackend backend(out, assumeYes);
        // Installed so that the message and confirm calls made by MkLdgDetApp are answered by this
        // backend and written to out.
        installDialogHooks(&backend);
        AppServices s;
        s.initializeDatabase = [&] { steps += "init "; };
        s.enableSensitiveCaseBypass = [&] { steps += "bypass "; };
        s.readCustomFile = [&] {
            steps += "settings ";
            return settingsResult;
        };
        s.installClientIdRules = [&] { steps += "rules "; };
        s.runProcedure = [&](MainDlg&) {
            steps += "run ";
            return runCompletes;
        };
        s.shutdownDatabase = [&] { steps += "shutdown"; };
        MkLdgDetApp theApp(backend, s);
        EXPECT_FALSE(theApp.InitInstance());
        int status = theApp.ExitInstance();
        // Removed here because backend goes out of scope when run returns.
        installDialogHooks(nullptr);
        return status;
    }

    std::ostringstream out;
    std::string steps;
    int settingsResult = 0;
    bool runCompletes = true;
};

TEST_F(MkLdgDetAppTest, CompletedRunExitsWithZero) {
    EXPECT_EQ(run(true), 0);
    EXPECT_EQ(steps, "init bypass settings rules run shutdown");
    EXPECT_NE(out.str().find(std::string("[WARNING!]\n") + kStartupWarning + "\n-> Yes"),
              std::string::npos);
}

TEST_F(MkLdgDetAppTest, RunThatStopsEarlyExitsWithTwo) {
    runCompletes = false;
    EXPECT_EQ(run(true), 2);
    EXPECT_EQ(steps, "init bypass settings rules run shutdown");
}

TEST_F(MkLdgDetAppTest, DeclinedWarningShowsNoDialog) {
    // Without --yes the warning takes the answer No, so run is never called, yet shutdown still
    // is.
    EXPECT_EQ(run(false), 2);
    EXPECT_EQ(steps, "init bypass settings rules shutdown");
    EXPECT_NE(out.str().find("Do you wish to continue?\n-> No"), std::string::npos);
    EXPECT_EQ(out.str().find("Create Ledger Detail Records"), std::string::npos);
}

TEST_F(MkLdgDetAppTest, MissingSettingsEndWithoutTheWarning) {
    settingsResult = 1;
    EXPECT_EQ(run(true), 2);
    EXPECT_EQ(steps, "init bypass settings shutdown");
    // The failure is reported under the app title, and no warning text follows.
    EXPECT_EQ(out.str(), "[mkldgdet]\nMRCUSTOM.DAT not found!\n");
}

TEST(StartupWarningTest, KeepsItsLineBreaks) {
    std::string w = kStartupWarning;
    EXPECT_EQ(w.rfind("It is very important that no users access VXI software while \n", 0), 0u);
    EXPECT_NE(w.find("running. \n\nThis utility"), std::string::npos);
    EXPECT_NE(w.find("traffic. \n\nDo you wish to continue?"), std::string::npos);
    // Ten line breaks in all, each of the two blank lines counting twice.
    EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 10);
}

}  // namespace
}  // namespace app
