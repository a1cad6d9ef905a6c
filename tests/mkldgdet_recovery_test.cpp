// Recovery end to end on a small generated firm: mkldgdet killed, failing,
// interrupted or meeting a second program at points spread over its run;
// after each, what the run left is checked, and `mkldgdet --restore`
// followed by a run must give what an undisturbed run gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/testutil.h"
#include "platform/fault.h"
#include "platform/system.h"
#include "tests/e2e_util.h"

namespace fs = std::filesystem;

namespace {

using e2e::contains;
using e2e::lastStatus;
using e2e::shellWord;
using testutil::readFile;

const std::string kM7data = M7DATA_BIN;
const char* const kWorkingFiles[] = {"m7ledger.dat", "m7ledger.idx", "m7pymalc.dat",
                                     "m7pymalc.idx"};
const char* const kBackups[] = {"m7ledger.bak", "m7ldgidx.bak", "m7pymalc.bak", "m7pymidx.bak"};
const char* const kBackupsMessage = "The M7LEDGER.BAK or M7PYMALC.BAK files already exist.";
const char* const kInUse = "in use by another program";
const char* const kPlacingMark = "m7ldgnew.rdy";
constexpr int kExitCheckDiffers = 3;

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// The ledger-detail records as CSV and the bytes of the four files the run
// uses as its working state.
struct State {
    std::string ledgerDetail;
    std::vector<std::string> workingFiles;
    bool operator==(const State&) const = default;
};

class RecoveryTest : public ::testing::Test {
  protected:
    // One generated firm for the whole suite, and the state an undisturbed
    // run leaves it in.
    static void SetUpTestSuite() {
        scratch_ = new testutil::ScratchDir();
        const std::string root = scratch_->path().string();
        ASSERT_EQ(shell(kM7data + " generate " + shellWord(root + "/csv") + " --clients 3").status,
                  0);
        ASSERT_EQ(shell(kM7data + " import " + shellWord(root + "/csv") + " " +
                        shellWord(root + "/pristine"))
                      .status,
                  0);
        fs::copy(root + "/pristine", root + "/reference");
        const Outcome run = shell(e2e::kBin + " --yes -C " + shellWord(root + "/reference"));
        ASSERT_EQ(run.status, 0) << run.err;
        expected_ = new State(stateOf(root + "/reference"));
        for (const char* name : kWorkingFiles)
            original_[name] = readFile(root + "/pristine/" + name);
    }
    static void TearDownTestSuite() {
        delete expected_;
        delete scratch_;
        expected_ = nullptr;
        scratch_ = nullptr;
    }

    void SetUp() override {
        // Every case drives the program through the fault seam's environment.
        if (!platform::fault::environmentSeamBuiltIn())
            GTEST_SKIP() << "MKLDGDET_FAULT needs a build with MK_FAULT_INJECTION=ON";
        fresh();
    }

    // A copy of the pristine firm in work/.
    void fresh() {
        work_ = scratch_->path().string() + "/work";
        fs::remove_all(work_);
        fs::copy(scratch_->path().string() + "/pristine", work_);
    }
    std::string path(const std::string& name) const { return work_ + "/" + name; }

    // Runs a command line through the shell, its output kept.
    static Outcome shell(const std::string& command) {
        const std::string base = scratch_->path().string() + "/shell.";
        const std::string cmd = command + " </dev/null >" + shellWord(base + "out") + " 2>" +
                                shellWord(base + "err") + "; echo $? >" + shellWord(base + "rc");
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        Outcome o;
        o.status = std::atoi(readFile(base + "rc").c_str());
        o.out = readFile(base + "out");
        o.err = readFile(base + "err");
        return o;
    }
    // mkldgdet on the work directory; env goes before the command.
    Outcome mkldgdet(const std::string& args, const std::string& env = "") const {
        return shell(env + (env.empty() ? "" : " ") + e2e::kBin + " -C " + shellWord(work_) + " " +
                     args);
    }

    static State stateOf(const std::string& dir) {
        const std::string csv = scratch_->path().string() + "/export";
        fs::remove_all(csv);
        const Outcome o =
            shell(kM7data + " export " + shellWord(dir) + " " + shellWord(csv) + " m7ldgdet");
        EXPECT_EQ(o.status, 0) << o.err;
        State s;
        s.ledgerDetail = readFile(csv + "/m7ldgdet.csv");
        for (const char* name : kWorkingFiles) s.workingFiles.push_back(readFile(dir + "/" + name));
        return s;
    }

    // Damage done to a file of the work directory.
    void flip(const std::string& name, size_t offset) const {
        std::string bytes = readFile(path(name));
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x20);
        rewrite(name, bytes);
    }
    void cut(const std::string& name, size_t keep) const {
        rewrite(name, readFile(path(name)).substr(0, keep));
    }
    void zeroPage(const std::string& name) const {
        std::string bytes = readFile(path(name));
        for (size_t i = 4096; i < 8192 && i < bytes.size(); ++i) bytes[i] = '\0';
        rewrite(name, bytes);
    }
    void rewrite(const std::string& name, const std::string& bytes) const {
        fs::remove(path(name));
        testutil::writeFile(path(name), bytes);
    }

    bool anyBackup() const {
        for (const char* name : kBackups)
            if (fs::exists(path(name))) return true;
        return false;
    }

    // What every failed run must leave, and the way back from it: the
    // original bytes of each working file are in place or in its backup;
    // a run refuses while backups are there; --restore (refused when there
    // is nothing to restore) and then a run give the undisturbed result.
    void expectRecovers(const std::string& point) {
        SCOPED_TRACE(point);
        for (size_t i = 0; i < std::size(kWorkingFiles); ++i) {
            const std::string& original = original_[kWorkingFiles[i]];
            EXPECT_TRUE(readFile(path(kWorkingFiles[i])) == original ||
                        (fs::exists(path(kBackups[i])) && readFile(path(kBackups[i])) == original))
                << kWorkingFiles[i] << " lost";
        }
        if (anyBackup()) {
            const Outcome refused = mkldgdet("--yes");
            EXPECT_EQ(refused.status, 2) << refused.err;
            EXPECT_TRUE(contains(refused.err, kBackupsMessage)) << refused.err;
            const Outcome restored = mkldgdet("--restore");
            EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
            EXPECT_FALSE(anyBackup());
            for (const char* name : kWorkingFiles)
                EXPECT_EQ(readFile(path(name)), original_[name]) << name << " after --restore";
        } else if (fs::exists(path(kPlacingMark))) {
            // Stopped while the rebuilt file took the old one's place.
            const Outcome finished = mkldgdet("--restore");
            EXPECT_EQ(finished.status, 0) << finished.err;
            EXPECT_FALSE(fs::exists(path(kPlacingMark)));
            EXPECT_TRUE(stateOf(work_) == *expected_) << "the rebuilt file is not whole";
        } else {
            EXPECT_EQ(mkldgdet("--restore").status, 2);
            EXPECT_EQ(shell(kM7data + " verify " + shellWord(work_)).status, 0);
        }
        const Outcome run = mkldgdet("--yes");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(stateOf(work_) == *expected_) << "result differs from an undisturbed run";
    }

    // The status the run showed last: the phase it was in.
    static testutil::ScratchDir* scratch_;
    static State* expected_;
    static std::map<std::string, std::string> original_;
    std::string work_;
};

testutil::ScratchDir* RecoveryTest::scratch_ = nullptr;
State* RecoveryTest::expected_ = nullptr;
std::map<std::string, std::string> RecoveryTest::original_;

// The whole run is one sequence of file operations; killing the process at
// every few of them covers start-up, the lock, each backup copy, the
// rebuild, the restore at the end and the placing of the new file.
TEST_F(RecoveryTest, KilledAtAnyPointLosesNothingAndRestores) {
    std::map<std::string, int> killsPerPhase;
    for (long n = 1;; n += 3) {
        fresh();
        const Outcome killed = mkldgdet("--yes", "MKLDGDET_FAULT=kill:" + std::to_string(n));
        if (killed.status == 0) break;  // the run has fewer operations
        ASSERT_EQ(killed.status, 137) << "kill:" << n << "\n" << killed.err;
        ++killsPerPhase[lastStatus(killed.err)];
        expectRecovers("kill:" + std::to_string(n) + " in " + lastStatus(killed.err));
        if (HasFatalFailure()) return;
    }
    for (const auto& [phase, kills] : killsPerPhase)
        std::cout << "[ figures  ] killed " << kills << " times in: " << phase << "\n";
    EXPECT_GE(killsPerPhase.size(), 6u);  // every phase was reached
}

// The last operations of a run put the rebuilt ledger-detail file in place
// of the old one. A kill or a failure at each of them leaves the old file
// or the new one whole: --restore or the next run finishes the job, and a
// failure says which command does.
TEST_F(RecoveryTest, InterruptedPlacingIsFinishedByRestoreOrTheNextRun) {
    // How many operations (of one kind, or of every kind for "kill") a run
    // makes: the first n at which the seam no longer stops it.
    auto operations = [&](const std::string& kind) {
        long low = 1, high = 4096;
        while (low < high) {
            const long mid = (low + high) / 2;
            fresh();
            const std::string fault =
                kind + ":" + std::to_string(mid) + (kind == "kill" ? "" : ":112");
            if (mkldgdet("--yes", "MKLDGDET_FAULT=" + fault).status == 0)
                high = mid;
            else
                low = mid + 1;
        }
        return low - 1;
    };
    int tried = 0, recovered = 0;
    const State old = stateOf(scratch_->path().string() + "/pristine");
    auto afterwards = [&](const std::string& point, bool byRestore) {
        SCOPED_TRACE(point);
        const bool marked = fs::exists(path(kPlacingMark));
        if (!marked && !fs::exists(path(std::string(kPlacingMark) + ".tmp")))
            return;  // not placing
        ++tried;
        // Before the mark is whole the old file is untouched: there is
        // nothing to finish, and the next run starts afresh.
        const Outcome finish = byRestore ? mkldgdet("--restore") : mkldgdet("--yes");
        EXPECT_EQ(finish.status, marked || !byRestore ? 0 : 2) << finish.err;
        const State now = stateOf(work_);
        const bool whole = !fs::exists(path(kPlacingMark)) && !anyBackup() &&
                           (now == *expected_ || (!marked && byRestore && now == old));
        EXPECT_TRUE(whole);
        if (whole) ++recovered;
    };
    const long all = operations("kill");
    for (long n = all - 12; n <= all; ++n) {
        fresh();
        const Outcome killed = mkldgdet("--yes", "MKLDGDET_FAULT=kill:" + std::to_string(n));
        ASSERT_EQ(killed.status, 137) << n;
        afterwards("kill:" + std::to_string(n), n % 2 == 0);
    }
    for (const char* op : {"open", "write", "flush", "move", "remove"}) {
        const long last = operations(op);
        for (long n = std::max(1L, last - 4); n <= last; ++n) {
            const std::string fault = std::string(op) + ":" + std::to_string(n) + ":112";
            fresh();
            const Outcome failed = mkldgdet("--yes", "MKLDGDET_FAULT=" + fault);
            if (failed.status == 0) continue;  // a failure the run gets past
            EXPECT_EQ(failed.status, 1) << fault;
            if (fs::exists(path(kPlacingMark))) {
                EXPECT_TRUE(contains(failed.err, "run mkldgdet --restore")) << failed.err;
            }
            afterwards(fault, n % 2 == 1);
        }
    }
    std::printf("final placing: %d points tried, %d recovered\n", tried, recovered);
    EXPECT_GT(tried, 0);
    EXPECT_EQ(recovered, tried);
}

// Each file operation the fault seam knows fails at its 1st, 2nd, ... call
// (reads and writes at every fifth call): the run ends in the fatal-error
// path with an error-log entry, and nothing is lost.
TEST_F(RecoveryTest, FailedOperationAtAnyPointLosesNothingAndRestores) {
    struct Sweep {
        const char* op;
        long step;
    } const sweeps[] = {{"open", 1},  {"copy", 1}, {"move", 1}, {"remove", 1},
                        {"flush", 1}, {"read", 5}, {"write", 5}};
    for (const Sweep& s : sweeps) {
        long points = 0;
        long tolerated = 0;
        // A call whose failure the program gets past (an open retried after
        // freeing a handle) must still give the undisturbed result; ten of
        // those in a row mean the run has fewer calls than n.
        for (long n = 1, passed = 0; passed < 10; n += s.step) {
            fresh();
            const std::string fault = std::string(s.op) + ":" + std::to_string(n) + ":112";
            const Outcome failed = mkldgdet("--yes", "MKLDGDET_FAULT=" + fault);
            if (failed.status == 0) {
                ++passed;
                EXPECT_TRUE(stateOf(work_) == *expected_) << fault;
                continue;
            }
            tolerated += passed;
            passed = 0;
            ++points;
            ASSERT_EQ(failed.status, 1) << fault << "\n" << failed.err;
            EXPECT_TRUE(contains(readFile(path("vxerror.log")), "\nError Number: ")) << fault;
            expectRecovers(fault);
            if (HasFatalFailure()) return;
        }
        std::cout << "[ figures  ] " << s.op << ": " << points << " failing calls ended the run, "
                  << tolerated << " were got past\n";
        EXPECT_GT(points, 0) << s.op;
    }
}

// A full disk during the backup copies or the rebuild: every write fails
// from some point on as it would with no room left (one failure ends the
// run, so failing the first write of a phase is the same).
TEST_F(RecoveryTest, NoBackupIsEverPartial) {
    for (long n = 1;; ++n) {
        fresh();
        const Outcome failed =
            mkldgdet("--yes", "MKLDGDET_FAULT=copy:" + std::to_string(n) + ":112");
        if (failed.status == 0) break;
        for (const char* name : kBackups) {
            if (!fs::exists(path(name))) continue;
            const std::string backup = readFile(path(name));
            bool whole = false;
            for (const auto& [file, bytes] : original_) whole = whole || bytes == backup;
            EXPECT_TRUE(whole) << name << " is not a whole copy";
        }
        expectRecovers("copy:" + std::to_string(n));
    }
}

// Ctrl-C, a termination request or a hang-up stop the run at the next point
// between two clients or two copies, the way a fatal error does; the files
// are closed properly, and the run can be restored.
TEST_F(RecoveryTest, InterruptStopsTheRunCleanly) {
    int stopped = 0;
    for (long n = 2; n < 400; n += 9) {
        fresh();
        const Outcome run = mkldgdet("--yes", "MKLDGDET_FAULT=interrupt:" + std::to_string(n));
        if (run.status == 130) {
            // Before Start an interrupt ends the program as it always has.
            EXPECT_FALSE(contains(run.err, "Status: ")) << run.err;
            EXPECT_TRUE(stateOf(work_) == stateOf(scratch_->path().string() + "/pristine"));
            continue;
        }
        if (run.status == 0) {
            // The interrupt came after the last point where the run stops.
            EXPECT_TRUE(stateOf(work_) == *expected_);
            continue;
        }
        ASSERT_EQ(run.status, 1) << n << "\n" << run.err;
        ++stopped;
        EXPECT_TRUE(contains(run.err, "interrupted by SIGINT")) << run.err;
        EXPECT_TRUE(contains(readFile(path("vxerror.log")), "interrupted by SIGINT"));
        const Outcome verify = shell(kM7data + " verify " + shellWord(work_));
        EXPECT_EQ(verify.status, 0) << verify.out;  // every file closed properly
        expectRecovers("interrupt:" + std::to_string(n));
    }
    EXPECT_GT(stopped, 3);
}

// A backup that is damaged is never put back: --restore refuses, naming
// it, and changes nothing.
TEST_F(RecoveryTest, RestoreRefusesADamagedBackup) {
    ASSERT_EQ(mkldgdet("--yes", "MKLDGDET_FAULT=interrupt:100").status, 1);
    std::string backup = readFile(path("m7pymalc.bak"));
    ASSERT_GT(backup.size(), 200u);
    backup[100] = static_cast<char>(backup[100] ^ 0x5a);
    fs::remove(path("m7pymalc.bak"));  // a copy of its own, not another name of the file
    testutil::writeFile(path("m7pymalc.bak"), backup);
    const auto before = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(work_))
            files[e.path().filename().string()] = readFile(e.path().string());
        return files;
    };
    const auto snapshot = before();
    const Outcome refused = mkldgdet("--restore");
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "m7pymalc.bak is damaged")) << refused.err;
    EXPECT_TRUE(before() == snapshot);
}

// Damage of every kind to the ledger-detail file, which the run replaces
// anyway, never stops it; damage to a file the run reads ends in the
// fatal-error path naming that file.
TEST_F(RecoveryTest, DamagedLedgerDetailIsRebuiltDamagedInputIsFatal) {
    // A ledger-detail file left open by a killed run (on one thread, which
    // has begun writing it by the operation chosen).
    auto notClosed = [&](const std::string&) {
        ASSERT_EQ(mkldgdet("--yes --jobs 1", "MKLDGDET_FAULT=kill:210").status, 137);
        ASSERT_TRUE(fs::exists(path("m7ldgnew.dat")));
        fs::rename(path("m7ldgnew.dat"), path("m7ldgdet.dat"));
        fs::rename(path("m7ldgnew.idx"), path("m7ldgdet.idx"));
        ASSERT_EQ(mkldgdet("--restore").status, 0);
    };
    struct Case {
        const char* name;
        std::string base;
        std::function<void(const std::string&)> damage;
        bool fatal;
    } const cases[] = {
        {"flipped header byte", "m7ldgdet", [&](const std::string& b) { flip(b + ".dat", 80); },
         false},
        {"truncated", "m7ldgdet", [&](const std::string& b) { cut(b + ".dat", 40); }, false},
        {"zeroed index page", "m7ldgdet", [&](const std::string& b) { zeroPage(b + ".idx"); },
         false},
        {"index missing", "m7ldgdet", [&](const std::string& b) { fs::remove(path(b + ".idx")); },
         false},
        {"data missing", "m7ldgdet", [&](const std::string& b) { fs::remove(path(b + ".dat")); },
         false},
        {"not closed", "m7ldgdet", notClosed, false},
        {"client header", "m7client", [&](const std::string& b) { flip(b + ".dat", 80); }, true},
        {"receipt allocation", "m7rctalc", [&](const std::string& b) { flip(b + ".dat", 0); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.damage(c.base);
        const Outcome run = mkldgdet("--yes");
        if (c.fatal) {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_TRUE(contains(readFile(path("vxerror.log")), c.base)) << c.base;
            // The damage is in a file that was backed up by a second name:
            // it does not block the way back.
            const Outcome restored = mkldgdet("--restore");
            EXPECT_EQ(restored.status, 0) << restored.err;
            EXPECT_FALSE(anyBackup());
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        if (std::string(c.name) != "zeroed index page") {
            EXPECT_TRUE(contains(run.err, "Your Ledger Detail file is DAMAGED")) << run.err;
        }
        EXPECT_TRUE(stateOf(work_) == *expected_);
    }
}

// Damage to a file the run keeps a backup of is found before the backups
// are made: the run ends naming the file and the command that mends it, no
// backup is left, and after that command the run goes through.
TEST_F(RecoveryTest, DamagedLedgerOrAllocationFileEndsTheRunBeforeTheBackups) {
    struct Damage {
        const char* name;
        std::function<void(const std::string&)> apply;
        bool indexOnly;  // a repair mends it and gives back every record
    };
    const Damage damages[] = {
        {"data header byte", [&](const std::string& b) { flip(b + ".dat", 20); }, false},
        {"data cut in its header", [&](const std::string& b) { cut(b + ".dat", 40); }, false},
        {"data missing", [&](const std::string& b) { fs::remove(path(b + ".dat")); }, false},
        {"index header byte", [&](const std::string& b) { flip(b + ".idx", 40); }, true},
        {"index cut in its first page", [&](const std::string& b) { cut(b + ".idx", 100); }, true},
        {"index empty", [&](const std::string& b) { cut(b + ".idx", 0); }, true},
        {"index page zeroed", [&](const std::string& b) { zeroPage(b + ".idx"); }, true},
        {"index missing", [&](const std::string& b) { fs::remove(path(b + ".idx")); }, true},
    };
    int tried = 0, stuck = 0;
    for (const char* base : {"m7ledger", "m7pymalc"}) {
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(base) + ": " + d.name);
            fresh();
            d.apply(base);
            ++tried;
            const Outcome run = mkldgdet("--yes");
            const bool refused = run.status == 2 && !anyBackup() &&
                                 contains(run.err, std::string(base) + " is damaged") &&
                                 contains(run.err, "m7data repair " + work_ + " " + base);
            EXPECT_TRUE(refused) << run.status << "\n" << run.err;
            // A repair rebuilds an index from its data file; a damaged or
            // missing data file it cannot mend, and the run keeps refusing
            // it, still without leaving anything behind.
            const Outcome repair = shell(kM7data + " repair " + shellWord(work_) + " " + base);
            const Outcome again = mkldgdet("--yes");
            if (d.indexOnly) {
                EXPECT_EQ(repair.status, 0) << repair.err;
                EXPECT_EQ(again.status, 0) << repair.err << again.err;
                EXPECT_TRUE(stateOf(work_) == *expected_);
            } else {
                EXPECT_EQ(again.status, 2) << repair.out << again.err;
            }
            if (!refused || anyBackup() || (d.indexOnly && again.status != 0)) ++stuck;
        }
    }
    std::printf("damaged inputs: %d tried, %d stuck\n", tried, stuck);
    EXPECT_EQ(stuck, 0);
}

// A program that holds the data directory, stopped at a chosen file
// operation in the background, and let go again.
class HeldProgram {
  public:
    HeldProgram(const std::string& command, long atOperation, const std::string& scratch)
        : rcFile_(scratch + "/held.rc") {
        fs::remove(rcFile_);
        const std::string pidFile = scratch + "/held.pid";
        fs::remove(pidFile);
        const std::string script = "echo $$ >" + shellWord(pidFile) +
                                   "; exec env MKLDGDET_FAULT=stop:" + std::to_string(atOperation) +
                                   " " + command;
        const std::string cmd = "(sh -c " + shellWord(script) + " </dev/null >/dev/null 2>" +
                                shellWord(scratch + "/held.err") + "; echo $? >" +
                                shellWord(rcFile_) + ") >/dev/null 2>&1 &";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        for (int i = 0; i < 3000 && pid_ == 0; ++i) {
            const long pid = std::atol(readFile(pidFile).c_str());
            if (pid > 0 && contains(readFile("/proc/" + std::to_string(pid) + "/stat"), ") T "))
                pid_ = pid;
            else
                platform::sleepMillis(10);
        }
    }
    long pid() const { return pid_; }
    // Lets it go on and returns its exit status.
    int finish() {
        EXPECT_EQ(std::system(("kill -CONT " + std::to_string(pid_)).c_str()), 0);
        for (int i = 0; i < 6000 && !fs::exists(rcFile_); ++i) platform::sleepMillis(10);
        platform::sleepMillis(20);
        return std::atoi(readFile(rcFile_).c_str());
    }

  private:
    std::string rcFile_;
    long pid_ = 0;
};

// While one program works on the data (mkldgdet in its backup copies or its
// rebuild, or an m7data command that changes it), any other is refused at
// once, naming the holder; the first finishes undisturbed.
TEST_F(RecoveryTest, SecondProgramIsRefusedWhileTheFirstFinishes) {
    const std::string csv = scratch_->path().string() + "/csv";
    const std::string out = scratch_->path().string() + "/second";
    const std::vector<std::pair<std::string, std::string>> seconds = {
        {"mkldgdet run", e2e::kBin + " --yes -C " + shellWord(work_)},
        {"mkldgdet --restore", e2e::kBin + " --restore -C " + shellWord(work_)},
        {"m7data verify", kM7data + " verify " + shellWord(work_)},
        {"m7data export", kM7data + " export " + shellWord(work_) + " " + shellWord(out)},
        {"m7data import", kM7data + " import " + shellWord(csv) + " " + shellWord(work_)},
    };
    int pairs = 0;
    for (const auto& [phase, at] : {std::pair{"backup copies", 74L}, {"rebuild", 150L}}) {
        for (const auto& [name, command] : seconds) {
            SCOPED_TRACE(std::string(phase) + " / " + name);
            fresh();
            HeldProgram first(e2e::kBin + " --yes -C " + shellWord(work_), at,
                              scratch_->path().string());
            ASSERT_GT(first.pid(), 0);
            const Outcome second = shell(command);
            EXPECT_EQ(second.status, 4) << second.err;
            EXPECT_TRUE(contains(second.err, kInUse)) << second.err;
            EXPECT_TRUE(contains(second.err, "(process " + std::to_string(first.pid()) + ")"))
                << second.err;
            EXPECT_FALSE(contains(second.err, "restore")) << second.err;
            EXPECT_EQ(first.finish(), 0);
            EXPECT_TRUE(stateOf(work_) == *expected_);
            ++pairs;
        }
    }
    // m7data first: a run started meanwhile is refused.
    for (const char* reader : {"verify", "export"}) {
        SCOPED_TRACE(reader);
        fresh();
        const std::string command = kM7data + " " + reader + " " + shellWord(work_) +
                                    (std::string(reader) == "export" ? " " + shellWord(out) : "");
        HeldProgram first(command, 20, scratch_->path().string());
        ASSERT_GT(first.pid(), 0);
        const Outcome run = mkldgdet("--yes");
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_TRUE(contains(run.err, kInUse)) << run.err;
        EXPECT_EQ(first.finish(), 0);
        ++pairs;
    }
    std::cout << "[ figures  ] " << pairs << " pairs of programs tried\n";
}

// Every pair of programs on one directory, the first held half way: the
// second either goes through beside it (two that only read) or is refused
// at once with the in-use status, naming the first's process; the first
// then finishes as if alone.
TEST_F(RecoveryTest, EveryPairOfProgramsBothSucceedOrTheSecondIsRefused) {
    const std::string csv = scratch_->path().string() + "/csv";
    const std::string out = scratch_->path().string() + "/second";
    const std::string empty = scratch_->path().string() + "/empty";
    struct Program {
        const char* name;
        bool readsOnly;
        long holdAt;  // a file operation it makes while it holds the directory
        int alone;    // its exit status on this firm without a second program
        std::function<std::string(const std::string& dir)> command;
    };
    const std::vector<Program> programs = {
        {"run", false, 74, 0,
         [](const std::string& d) { return e2e::kBin + " --yes -C " + shellWord(d); }},
        {"check", false, 40, kExitCheckDiffers,
         [](const std::string& d) { return e2e::kBin + " --check -C " + shellWord(d); }},
        {"restore", false, 8, 0,
         [](const std::string& d) { return e2e::kBin + " --restore -C " + shellWord(d); }},
        {"import", false, 30, 0,
         [&](const std::string& d) {
             return kM7data + " import " + shellWord(csv) + " " + shellWord(d);
         }},
        {"export", true, 20, 0,
         [&](const std::string& d) {
             return kM7data + " export " + shellWord(d) + " " +
                    shellWord(out + "/" + std::to_string(d.size()));
         }},
        {"verify", true, 20, 0,
         [](const std::string& d) { return kM7data + " verify " + shellWord(d); }},
        {"repair", false, 12, 0,
         [](const std::string& d) { return kM7data + " repair " + shellWord(d) + " m7ledger"; }},
    };
    int pairs = 0, clean = 0;
    for (const Program& first : programs) {
        for (const Program& second : programs) {
            SCOPED_TRACE(std::string(first.name) + " then " + second.name);
            fresh();
            fs::remove_all(out);
            fs::create_directories(out);
            // An import works on an empty directory; a restore needs backups.
            std::string dir = work_;
            if (std::string(first.name) == "import") {
                fs::remove_all(empty);
                fs::create_directories(empty);
                dir = empty;
            }
            if (std::string(first.name) == "restore")
                for (size_t i = 0; i < std::size(kBackups); ++i)
                    fs::copy_file(path(kWorkingFiles[i]), path(kBackups[i]));
            HeldProgram held(first.command(dir), first.holdAt, scratch_->path().string());
            ASSERT_GT(held.pid(), 0);
            const Outcome o = shell(second.command(dir));
            const bool together = first.readsOnly && second.readsOnly;
            const std::string holder = "(process " + std::to_string(held.pid()) + ")";
            ++pairs;
            bool ok = together
                          ? o.status == 0
                          : o.status == 4 && contains(o.err, kInUse) && contains(o.err, holder);
            EXPECT_TRUE(ok) << o.status << "\n" << o.err << o.out;
            const int firstStatus = held.finish();
            EXPECT_EQ(firstStatus, first.alone);
            if (ok && firstStatus == first.alone) ++clean;
        }
    }
    std::printf("program pairs: %d tried, %d clean\n", pairs, clean);
    EXPECT_EQ(clean, pairs);
}

}  // namespace
