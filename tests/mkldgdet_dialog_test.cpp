// Runs mkldgdet as a user would: without a terminal, with --yes, and
// interactively on a real terminal inside a detached tmux session. Each test
// works in a fixture firm directory that holds a settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system.h"
#include "tests/e2e_util.h"

namespace {

using e2e::contains;
using e2e::kBin;
using e2e::shellWord;
using testutil::readFile;

// Without a terminal: standard input from /dev/null, output into files.
class NoTerminalTest : public e2e::FirmTest {};

TEST_F(NoTerminalTest, CommandLineOptionsAndExitStatus) {
    struct Case {
        std::string args;
        int status;
        std::string inOut;  // expected in standard output
        std::string inErr;  // expected in standard error
    } const cases[] = {
        {"--help", 0, "Usage: mkldgdet [--yes] [--jobs N] [--stats] [-C DIR]", ""},
        {"--version", 0, std::string("mkldgdet ") + MK_VERSION + "\n", ""},
        // A usage error is one line and a pointer to --help, nothing more.
        {"--bogus", 2, "",
         "mkldgdet: unrecognized option '--bogus'\n"
         "Try 'mkldgdet --help' for more information.\n"},
        {"extra", 2, "", "mkldgdet: extra operand 'extra'\nTry"},
        {"-C", 2, "", "mkldgdet: option requires an argument -- 'C'\nTry"},
        {"--yes=1", 2, "", "mkldgdet: option '--yes' doesn't allow an argument\nTry"},
        // The system's reason why the directory cannot be used.
        {"-C /nonexistent/mk_e2e --yes", 2, "",
         "cannot work in directory /nonexistent/mk_e2e: No such file or directory\n"},
        {"--directory=" + shellWord(path("m7custom.dat")) + " -y", 2, "",
         "m7custom.dat: Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(runCommandLine(c.args), c.status);
        EXPECT_TRUE(contains(out, c.inOut)) << out;
        EXPECT_TRUE(contains(err, c.inErr)) << err;
        if (c.status == 2) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(err.find("Usage:"), std::string::npos) << err;
        }
    }
}

TEST_F(NoTerminalTest, WithoutYesEveryQuestionTakesItsDefaultNo) {
    EXPECT_EQ(run(""), 2);
    EXPECT_TRUE(contains(err,
                         "[WARNING!]\nIt is very important that no users access VXI software "
                         "while \nthis program is running. \n"))
        << err;
    EXPECT_TRUE(contains(err, "Do you wish to continue?\n-> No")) << err;
    EXPECT_FALSE(contains(err, "Create Ledger Detail Records")) << err;
}

TEST_F(NoTerminalTest, YesAnswersTheWarningAndPressesStart) {
    int status = run("--yes");
    EXPECT_TRUE(contains(err, "Do you wish to continue?\n-> Yes")) << err;
    EXPECT_TRUE(contains(err, "[Create Ledger Detail Records]\n-> Start")) << err;
    // The firm has no billing data yet: the run goes through with no record.
    EXPECT_TRUE(contains(err, "Program Finished - 0 Ledger Detail Records Created")) << err;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "");
}

// Interactive: mkldgdet runs in a detached tmux session of 100x30 cells;
// the test types keys and reads the screen back.
class TerminalTest : public e2e::FirmTest {
  protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tmux not installed";
        FirmTest::SetUp();
        tmux_ = "tmux -S '" + path("tmux.sock") + "' -f /dev/null ";
    }
    // Starts command in the scratch directory. The pane reports the exit
    // status and then stays open so that the screen after the program can
    // be read; its shell survives Ctrl-C.
    void start(const std::string& command, int cols = 100, int rows = 30) {
        std::string pane =
            "cd '" + dir_ + "'; trap true INT; " + command + "; echo mkldgdet-exit=\\$?; sleep 600";
        std::string cmd = "env -u TMUX " + tmux_ + "new-session -d -s e2e -x " +
                          std::to_string(cols) + " -y " + std::to_string(rows) + " \"" + pane +
                          "\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void startMkldgdet(int cols = 100, int rows = 30) {
        firm().close();
        start("'" + kBin + "' -C '" + dir_ + "'", cols, rows);
    }
    void TearDown() override {
        if (!tmux_.empty()) {
            // The server may be gone already with its last session.
            std::string cmd = tmux_ + "kill-server >/dev/null 2>&1 || true";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
        FirmTest::TearDown();
    }

    std::string tmuxOutput(const std::string& command) {
        std::string cmd = tmux_ + command + " >'" + path("tmux.out") + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return "";
        return readFile(path("tmux.out"));
    }
    std::string screen() { return tmuxOutput("capture-pane -p -t e2e"); }
    void keys(const std::string& names) {
        std::string cmd = tmux_ + "send-keys -t e2e " + names;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // Polls the screen until it shows every part; false at the deadline.
    bool waitFor(std::initializer_list<std::string> parts) {
        for (int i = 0; i < 600; ++i) {  // about a minute: machines can be slow
            last_ = screen();
            bool all = true;
            for (const std::string& p : parts) all = all && contains(last_, p);
            if (all) return true;
            platform::sleepMillis(100);
        }
        return false;
    }

    // The pane is back on its normal screen and shows the exit status.
    void expectEndedWith(int status) {
        std::string exitLine = "mkldgdet-exit=" + std::to_string(status);
        ASSERT_TRUE(waitFor({"mkldgdet-exit="})) << last_;
        EXPECT_TRUE(contains(last_, exitLine)) << last_;
        EXPECT_FALSE(contains(last_, "Current Client:")) << last_;
        EXPECT_FALSE(contains(last_, "WARNING!")) << last_;
        EXPECT_EQ(tmuxOutput("display-message -p -t e2e '#{alternate_on}'"), "0\n");
    }

    void answerWarningYes() {
        startMkldgdet();
        ASSERT_TRUE(waitFor({"WARNING!", "Do you wish to continue?", "[ Yes ]", "[ No ]"}))
            << last_;
        keys("Tab Enter");  // No has the focus; Tab moves it to Yes
        ASSERT_TRUE(waitFor({"Create Ledger Detail Records",
                             "Status:", "Current Client:", "[ Start ]", "[ Cancel ]"}))
            << last_;
    }

    std::string tmux_;
    std::string last_;
};

TEST_F(TerminalTest, EscapeCancelsTheMainDialog) {
    answerWarningYes();
    // The dialog survives a smaller terminal.
    ASSERT_EQ(std::system((tmux_ + "resize-window -t e2e -x 80 -y 20").c_str()), 0);
    ASSERT_TRUE(waitFor({"Create Ledger Detail Records", "[ Cancel ]"})) << last_;
    keys("Escape");
    expectEndedWith(2);
}

// Letter keys answer the boxes and press the buttons; whatever ends the
// dialogs, the terminal is left with what the exit status means.
TEST_F(TerminalTest, LetterKeysAnswerAndTheOutcomeStays) {
    struct Case {
        const char* keys;  // after the warning is up; "y" is answered first
        int status;
    } const cases[] = {{"n", 2}, {"q", 2}, {"y q", 2}, {"y Escape", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        startMkldgdet();
        ASSERT_TRUE(waitFor({"Do you wish to continue?", "y: Yes", "n, q, Esc: No"})) << last_;
        const std::string keysText = c.keys;
        if (keysText.starts_with("y ")) {
            keys("y");
            ASSERT_TRUE(waitFor({"[ Start ]", "s: Start", "q, Esc: Cancel"})) << last_;
            keys(keysText.substr(2));
        } else {
            keys(keysText);
        }
        expectEndedWith(c.status);
        EXPECT_TRUE(contains(last_, "mkldgdet: exit status 2: the program ended without a run"))
            << last_;
        // The next case in a server of its own: a new one on the same socket
        // can race with the old one's exit.
        EXPECT_EQ(std::system((tmux_ + "kill-server >/dev/null 2>&1 || true").c_str()), 0);
        tmux_ =
            "tmux -S '" + path("tmux." + std::to_string(&c - cases) + ".sock") + "' -f /dev/null ";
    }
}

// At 40 columns nothing is cut: the whole question, every key hint, and the
// final box below the dialog with the status still readable.
TEST_F(TerminalTest, FortyColumnsShowEverythingAndSStartsTheRun) {
    e2e::addSampleClients(firm());
    const std::string count = std::to_string(e2e::kSampleRecords);
    startMkldgdet(40, 24);
    ASSERT_TRUE(waitFor({"Do you wish to continue?", "y: Yes   n, q, Esc: No"})) << last_;
    EXPECT_FALSE(contains(last_, "(more)")) << last_;
    keys("y");
    ASSERT_TRUE(waitFor({"s: Start   q, Esc: Cancel", "Tab: next button   Enter: press"})) << last_;
    keys("s");
    ASSERT_TRUE(
        waitFor({"Program Finished - " + count, "[ OK ]", "Status:", "Records Created", "100%"}))
        << last_;
    keys("Enter");
    expectEndedWith(0);
    EXPECT_TRUE(contains(last_, "Program Finished - " + count + " Ledger")) << last_;
    EXPECT_TRUE(contains(last_, "mkldgdet: exit status 0: the run")) << last_;
}

TEST_F(TerminalTest, EnterOnTheDefaultCancelsTheMainDialog) {
    answerWarningYes();
    keys("Enter");
    expectEndedWith(2);
}

TEST_F(TerminalTest, EnterOnTheWarningTakesItsDefaultNo) {
    startMkldgdet();
    ASSERT_TRUE(waitFor({"WARNING!", "Do you wish to continue?"})) << last_;
    keys("Enter");
    expectEndedWith(2);
}

TEST_F(TerminalTest, InterruptRestoresTheTerminal) {
    answerWarningYes();
    keys("C-c");
    expectEndedWith(128 + 2);  // killed by SIGINT, as the shell reports it
}

TEST_F(TerminalTest, TabAndEnterPressStartAndTheRunEndsWithItsCount) {
    e2e::addSampleClients(firm());
    const std::string count = std::to_string(e2e::kSampleRecords);
    answerWarningYes();
    keys("Tab Enter");
    ASSERT_TRUE(
        waitFor({"Program Finished - " + count + " Ledger Detail Records Created", "[ OK ]"}))
        << last_;
    keys("Enter");
    expectEndedWith(0);
    EXPECT_EQ(firm().ledgerDetails().size(), static_cast<size_t>(e2e::kSampleRecords));
}

TEST_F(TerminalTest, EnterOnTheLedgerDetailQuestionTakesItsDefaultNo) {
    e2e::addSampleClients(firm());
    firm().addRecord(
        "m7ldgdet",
        {{"MAIN_SEQNO", 99LL}, {"APPLYTO_SEQNO", 98LL}, {"RECORD_TYPE", 1LL}, {"AMOUNT", 5.0}});
    firm().close();
    const auto before = snapshot();
    answerWarningYes();
    keys("Tab Enter");
    ASSERT_TRUE(waitFor({"You ALREADY have a Ledger Detail file.", "Do you want to continue?",
                         "[ Yes ]", "[ No ]"}))
        << last_;
    keys("Enter");
    expectEndedWith(2);
    EXPECT_EQ(snapshot(), before);
}

// Backups of a run that did not finish: the question offers the restore, and
// Yes puts the backups back over their files; the run itself does not start.
TEST_F(TerminalTest, BackupsQuestionRestoresTheBackupsOnYes) {
    e2e::addSampleClients(firm());
    firm().close();
    const auto before = snapshot();
    namespace fs = std::filesystem;
    fs::copy_file(path("m7ledger.dat"), path("m7ledger.bak"));
    fs::copy_file(path("m7ledger.idx"), path("m7ldgidx.bak"));
    std::ofstream(path("m7ledger.dat"), std::ios::app) << "half-done work";
    answerWarningYes();
    keys("Tab Enter");
    ASSERT_TRUE(
        waitFor({"already exist", "Restore the data from these backups now?", "[ Yes ]", "[ No ]"}))
        << last_;
    keys("Tab Enter");  // No has the focus; Tab moves it to Yes
    ASSERT_TRUE(waitFor({"Restore finished", "[ OK ]"})) << last_;
    keys("Enter");
    expectEndedWith(2);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TerminalTest, FatalErrorDialogShowsItsFieldsAndRestoresTheTerminal) {
    start("'" + std::string(FATAL_DIALOG_DRIVER) + "'");
    ASSERT_TRUE(waitFor({"mkldgdet Fatal Error", "Error Number:  1150-0-32",
                         "FileName:      VXFILE.CPP", "Function:      vxremove", "Message:",
                         "Error 1150-0-32 Unable to delete file has occurred in VXFILE.CPP.",
                         "Function Traceback Path:", "MkLdgDetApp::InitInstance", "[ Close ]"}))
        << last_;
    keys("Enter");
    expectEndedWith(1);
    EXPECT_TRUE(contains(readFile(path("vxerror.log")), "Error Number: 1150-0-32"));
}

}  // namespace
