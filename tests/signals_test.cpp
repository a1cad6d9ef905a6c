// Signals and pipes around a run and the m7data commands that write: an
// inherited ignored hang-up, a closed pipe on standard error, Ctrl-C in an
// import or an export, the folder an import killed on its way left behind.
#include <filesystem>
#include <string>

#include "tests/e2e_util.h"

namespace {

namespace fs = std::filesystem;
using e2e::contains;
using e2e::shellWord;

class SignalTest : public e2e::FirmTest {
  protected:
    void SetUp() override {
        FirmTest::SetUp();
        e2e::addSampleClients(firm());
        firm().close();
    }
    int shell(const std::string& script) {
        return runProgram("/bin/sh", "-c " + shellWord(script));
    }
    bool anyBackup() const {
        for (const char* b : {"m7ledger.bak", "m7ldgidx.bak", "m7pymalc.bak", "m7pymidx.bak"})
            if (fs::exists(path(b))) return true;
        return false;
    }
    // Names in dir that are not the tests' own.
    static std::vector<std::string> entries(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("e2e.", 0) != 0) names.push_back(name);
        }
        return names;
    }
};

// Started with SIGHUP ignored (as nohup starts it), a run stopped half way
// and sent a hang-up goes on to the end.
TEST_F(SignalTest, InheritedIgnoredHangUpStaysIgnored) {
    const std::string script =
        "trap '' HUP; MKLDGDET_FAULT=stop:120 " + shellWord(e2e::kBin) + " --yes -C " +
        shellWord(dir_) +
        " </dev/null >/dev/null 2>&1 & pid=$!\n"
        "i=0; while [ \"$(cut -d' ' -f3 /proc/$pid/stat)\" != T ] && [ $i -lt 3000 ]; do "
        "sleep 0.01; i=$((i+1)); done\n"
        "kill -HUP $pid; kill -CONT $pid; wait $pid";
    EXPECT_EQ(shell(script), 0) << err;
    EXPECT_FALSE(anyBackup());
    EXPECT_EQ(firm().ledgerDetails().size(), static_cast<size_t>(e2e::kSampleRecords));
}

// Standard error is a pipe nobody reads any more: every write to it fails,
// and the run completes all the same.
TEST_F(SignalTest, ClosedPipeOnStandardErrorDoesNotStopTheRun) {
    const std::string fifo = path("e2e.fifo");
    const std::string script = "mkfifo " + shellWord(fifo) + "; (exec 3<" + shellWord(fifo) +
                               ") & exec 4>" + shellWord(fifo) + "; wait; " + shellWord(e2e::kBin) +
                               " --yes -C " + shellWord(dir_) + " </dev/null >/dev/null 2>&4";
    EXPECT_EQ(shell(script), 0) << err;
    EXPECT_FALSE(anyBackup());
    EXPECT_EQ(firm().ledgerDetails().size(), static_cast<size_t>(e2e::kSampleRecords));
}

// Ctrl-C at any of several points of an import or an export: the command
// completes, or stops leaving nothing it made (no hidden folder, no file).
TEST_F(SignalTest, InterruptedImportOrExportLeavesNothingBehind) {
    const std::string csv = path("csv");
    ASSERT_EQ(runProgram(e2e::kM7Data, "export " + shellWord(dir_) + " " + shellWord(csv)), 0)
        << err;
    int stopped = 0;
    for (long n : {3L, 10L, 30L, 80L, 200L}) {
        for (const bool import : {true, false}) {
            const std::string target = path(import ? "imported" : "exported");
            SCOPED_TRACE((import ? "import at " : "export at ") + std::to_string(n));
            fs::remove_all(target);
            fs::create_directory(target);
            const std::string args = import ? "import " + shellWord(csv) + " " + shellWord(target)
                                            : "export " + shellWord(dir_) + " " + shellWord(target);
            const int status =
                runProgram(e2e::kM7Data, args, "MKLDGDET_FAULT=interrupt:" + std::to_string(n));
            if (status == 0) continue;
            ++stopped;
            EXPECT_EQ(status, 1) << err;
            EXPECT_TRUE(contains(err, "interrupted by SIGINT")) << err;
            EXPECT_TRUE(entries(target).empty()) << entries(target).front();
        }
    }
    EXPECT_GT(stopped, 0);
}

// The hidden folder of an import whose process is gone is removed by the
// next import there.
TEST_F(SignalTest, NextImportRemovesTheFolderOfAGoneImport) {
    const std::string csv = path("csv");
    ASSERT_EQ(runProgram(e2e::kM7Data, "export " + shellWord(dir_) + " " + shellWord(csv)), 0);
    ASSERT_EQ(shell("echo $$"), 0);
    const std::string gone = out.substr(0, out.find('\n'));  // that shell has ended
    const std::string target = path("imported");
    const std::string stale = target + "/.m7data-import-" + gone + "-17";
    fs::create_directories(stale);
    testutil::writeFile(stale + "/m7ledger.dat", std::string(4096, 'x'));
    ASSERT_EQ(runProgram(e2e::kM7Data, "import " + shellWord(csv) + " " + shellWord(target)), 0)
        << err;
    EXPECT_FALSE(fs::exists(stale));
}

// A data file cut inside its first page: the repair cannot mend it, says
// so and fails.
TEST_F(SignalTest, RepairThatDoesNotMendTheFileFails) {
    const std::string data = testutil::readFile(path("m7ledger.dat"));
    fs::remove(path("m7ledger.dat"));
    testutil::writeFile(path("m7ledger.dat"), data.substr(0, 2000));
    EXPECT_NE(runProgram(e2e::kM7Data, "repair " + shellWord(dir_) + " m7ledger"), 0) << out;
    EXPECT_TRUE(contains(out, "still damaged after the repair")) << out;
}

}  // namespace
