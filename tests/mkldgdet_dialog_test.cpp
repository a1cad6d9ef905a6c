// Runs mkldgdet as a user would: without a terminal, with --yes, and
// interactively on a real terminal inside a detached tmux session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/system.h"

namespace {

const std::string kBin = MKLDGDET_BIN;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A scratch directory for one test; the program works in it (-C).
class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mk_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

// Without a terminal: standard input from /dev/null, output into files.
class NoTerminalTest : public ScratchDir {
  protected:
    int run(const std::string& args) {
        std::string cmd = "'" + kBin + "' " + args + " </dev/null >'" + path("out") + "' 2>'" +
                          path("err") + "'; echo $? >'" + path("rc") + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        out = readFile(path("out"));
        err = readFile(path("err"));
        return std::atoi(readFile(path("rc")).c_str());
    }
    std::string out;
    std::string err;
};

TEST_F(NoTerminalTest, CommandLineOptionsAndExitStatus) {
    struct Case {
        std::string args;
        int status;
        std::string inOut;  // expected in standard output
        std::string inErr;  // expected in standard error
    } const cases[] = {
        {"--help", 0, "Usage: mkldgdet [--yes] [-C DIR]", ""},
        {"--version", 0, std::string("mkldgdet ") + MK_VERSION + "\n", ""},
        {"--bogus", 2, "", "mkldgdet: unknown option --bogus\nUsage: mkldgdet"},
        {"extra", 2, "", "unexpected argument extra"},
        {"-C", 2, "", "option -C needs a directory"},
        {"-C /nonexistent/mk_e2e --yes", 2, "", "cannot work in directory /nonexistent/mk_e2e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_TRUE(contains(out, c.inOut)) << out;
        EXPECT_TRUE(contains(err, c.inErr)) << err;
        if (c.status == 2) {
            EXPECT_EQ(out, "");
        }
    }
}

TEST_F(NoTerminalTest, WithoutYesEveryQuestionTakesItsDefaultNo) {
    EXPECT_EQ(run("-C '" + dir_ + "'"), 2);
    EXPECT_TRUE(contains(err,
                         "[WARNING!]\nIt is very important that no users access VXI software "
                         "while \nthis program is running. \n"))
        << err;
    EXPECT_TRUE(contains(err, "Do you wish to continue?\n-> No")) << err;
    EXPECT_FALSE(contains(err, "Create Ledger Detail Records")) << err;
}

TEST_F(NoTerminalTest, YesAnswersTheWarningAndPressesStart) {
    int status = run("--yes -C '" + dir_ + "'");
    EXPECT_TRUE(contains(err, "Do you wish to continue?\n-> Yes")) << err;
    EXPECT_TRUE(contains(err, "[Create Ledger Detail Records]\n-> Start")) << err;
    // The scratch directory holds no billing data: no run takes place.
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out, "");
}

// Interactive: mkldgdet runs in a detached tmux session of 100x30 cells;
// the test types keys and reads the screen back.
class TerminalTest : public ScratchDir {
  protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tmux not installed";
        ScratchDir::SetUp();
        tmux_ = "tmux -S '" + path("tmux.sock") + "' -f /dev/null ";
    }
    // Starts command in the scratch directory. The pane reports the exit
    // status and then stays open so that the screen after the program can
    // be read; its shell survives Ctrl-C.
    void start(const std::string& command) {
        std::string pane =
            "cd '" + dir_ + "'; trap true INT; " + command + "; echo mkldgdet-exit=\\$?; sleep 600";
        std::string cmd =
            "env -u TMUX " + tmux_ + "new-session -d -s e2e -x 100 -y 30 \"" + pane + "\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void startMkldgdet() { start("'" + kBin + "' -C '" + dir_ + "'"); }
    void TearDown() override {
        if (!tmux_.empty()) {
            std::string cmd = tmux_ + "kill-server >/dev/null 2>&1";
            (void)std::system(cmd.c_str());
            ScratchDir::TearDown();
        }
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

TEST_F(TerminalTest, TabAndEnterPressStart) {
    answerWarningYes();
    keys("Tab Enter");
    // In a directory without billing data the run ends with a message.
    ASSERT_TRUE(waitFor({"[ OK ]"})) << last_;
    keys("Enter");
    expectEndedWith(2);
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
