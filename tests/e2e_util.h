// Helpers of the end-to-end tests: the programs under test, a fixture firm
// in a scratch directory, and a runner without a terminal.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/testutil.h"
#include "tests/support/TestFirm.h"

namespace e2e {

inline const std::string kBin = MKLDGDET_BIN;
inline const std::string kM7Data = M7DATA_BIN;

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A shell word for text.
inline std::string shellWord(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command without a terminal; its standard output and error
// go to out.txt and err.txt in dir. Returns its exit status (-1 when it did
// not exit).
inline int shell(const std::string& command, const std::string& dir) {
    const std::string cmd = command + " </dev/null >" + shellWord(dir + "/out.txt") + " 2>" +
                            shellWord(dir + "/err.txt");
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The last status text a run wrote to standard error ("start-up" when none).
inline std::string lastStatus(const std::string& err) {
    const size_t at = err.rfind("Status: ");
    if (at == std::string::npos) return "start-up";
    return err.substr(at + 8, err.find('\n', at) - at - 8);
}

// Clients whose rebuild creates kSampleRecords ledger-detail records: a
// payment, a write-off and a fee-tax credit (allocated by invoice), and a
// payment to non-working fees split by what the timekeepers are owed.
inline constexpr long kSampleRecords = 6;
inline void addSampleClients(testsupport::TestFirm& firm) {
    firm.addClient("ACME", true);
    firm.addLedger("ACME", 1, 'S', {{"FEE_AMT_PYMT_LEFT", 100.0}, {"FEE_TAX_AMOUNT", 10.0}});
    firm.addPymtAlloc("ACME", 1, 1, 100.0);
    firm.addLedger("ACME", 2, 'P');
    firm.addPymtAlloc("ACME", 2, 1, 60.0);
    firm.addPymtAlloc("ACME", 2, 1000, 20.0);
    firm.addPymtAlloc("ACME", 2, 1024, 10.0);
    firm.addLedger("ACME", 3, 'W');
    firm.addPymtAlloc("ACME", 3, 1, 30.0);
    firm.addLedger("ACME", 4, 'S', {{"FEE_TAX_AMOUNT_DUE", 4.0}});
    firm.addLedger("ACME", 5, 'S', {{"FEE_TAX_AMOUNT", 6.0}});

    firm.addClient("CASH", true);
    firm.addLedger("CASH", 1, 'S');
    firm.addPymtAlloc("CASH", 1, 2, 100.0);
    firm.addPymtAlloc("CASH", 1, 4, 100.0);
    firm.addLedger("CASH", 2, 'P');
    firm.addPymtAlloc("CASH", 2, 1001, 50.0);
    firm.addRectAlloc("CASH", 2, 100.0, 40.0);
    firm.addRectAlloc("CASH", 4, 30.0, 10.0);
}

// Every test gets a fresh firm directory holding a settings file (the
// program's working directory, given with -C). Data is added by the test;
// the firm's files are closed before the program runs.
class FirmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        firm_ = std::make_unique<testsupport::TestFirm>();
        dir_ = firm_->dir().string();
    }
    void TearDown() override { firm_.reset(); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    testsupport::TestFirm& firm() { return *firm_; }

    // Every file of the directory with its size and a hash of its contents
    // (readable when a comparison fails), but the files the tests
    // themselves write there.
    std::map<std::string, std::string> snapshot() const { return snapshotOf(dir_); }
    // The same for any directory, its subdirectories included.
    static std::map<std::string, std::string> snapshotOf(const std::string& dir) {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            const std::string name = entry.path().filename().string();
            if (name.rfind("e2e.", 0) == 0 || name.rfind("tmux.", 0) == 0) continue;
            files[std::filesystem::relative(entry.path(), dir).string()] =
                fingerprint(testutil::readFile(entry.path().string()));
        }
        return files;
    }
    static std::string fingerprint(const std::string& contents) {
        return std::to_string(contents.size()) + " bytes, hash " +
               std::to_string(std::hash<std::string>{}(contents));
    }

    // Runs mkldgdet in the firm directory without a terminal (standard input
    // from /dev/null); env is put before the command ("NAME=value ...").
    // Returns the exit status; out and err hold what it wrote.
    int run(const std::string& args, const std::string& env = "") {
        return runCommandLine("-C " + shellWord(dir_) + " " + args, env);
    }
    // The same with the whole command line given.
    int runCommandLine(const std::string& args, const std::string& env = "") {
        return runProgram(kBin, args, env);
    }
    // The same for any program (mkldgdet or m7data).
    int runProgram(const std::string& program, const std::string& args,
                   const std::string& env = "") {
        firm_->close();
        const std::string cmd = env + (env.empty() ? "" : " ") + shellWord(program) + " " + args +
                                " </dev/null >" + shellWord(path("e2e.out")) + " 2>" +
                                shellWord(path("e2e.err")) + "; echo $? >" +
                                shellWord(path("e2e.rc"));
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        out = testutil::readFile(path("e2e.out"));
        err = testutil::readFile(path("e2e.err"));
        return std::atoi(testutil::readFile(path("e2e.rc")).c_str());
    }

    std::unique_ptr<testsupport::TestFirm> firm_;
    std::string dir_;
    std::string out;
    std::string err;
};

}  // namespace e2e
