// The run procedure end to end: mkldgdet runs without a terminal (with
// --yes, or taking every default answer) over fixture firms, and the data
// directory is checked afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "tests/e2e_util.h"

namespace {

using e2e::contains;
using e2e::lastStatus;
using testutil::readFile;
using testutil::writeFile;

constexpr const char* kNoFaultSeam = "MKLDGDET_FAULT needs a build with MK_FAULT_INJECTION=ON";

const char* const kWorkingFiles[] = {"m7ledger.dat", "m7ledger.idx", "m7pymalc.dat",
                                     "m7pymalc.idx"};
const char* const kBackups[] = {"m7ledger.bak", "m7ldgidx.bak", "m7pymalc.bak", "m7pymidx.bak"};

const std::string kBackupsExistText =
    "Error: The M7LEDGER.BAK or M7PYMALC.BAK files already exist.  \nThis program may have been "
    "previously run and did not complete.  \nYou must 1) restore the MERL data files; and 2) "
    "either delete \nor rename the M7LEDGER.BAK and M7PYMALC.BAK files before you \ncan "
    "successfully run this program.\n\n"
    "To restore: run mkldgdet --restore in this directory; it checks the backups and puts "
    "them back.\n"
    "Help: see \"Recovery after a failed run\" in the mkldgdet README.\n";

// The sample firm, with its (empty) ledger-detail file already created so
// that "nothing touched" compares every file of the directory.
class RunTest : public e2e::FirmTest {
  protected:
    void SetUp() override {
        FirmTest::SetUp();
        addSampleData();
    }
    void addSampleData() {
        e2e::addSampleClients(firm());
        firm().ledgerDetails();
        firm().close();
    }
    // Starts over with a new sample firm.
    void freshFirm() {
        FirmTest::TearDown();
        FirmTest::SetUp();
        addSampleData();
    }

    std::map<std::string, std::string> workingFiles() const {
        std::map<std::string, std::string> files;
        for (const char* name : kWorkingFiles) files[name] = fingerprint(readFile(path(name)));
        return files;
    }
    std::vector<std::string> backupsPresent() const {
        std::vector<std::string> present;
        for (const char* name : kBackups)
            if (std::filesystem::exists(path(name))) present.push_back(name);
        return present;
    }
    // The status texts the run showed, in order.
    std::vector<std::string> statuses() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Status: ", 0) == 0) lines.push_back(line.substr(8));
        return lines;
    }
    // What the administrator is told to do after a failed run.
    void restoreFromBackups() { EXPECT_EQ(run("--restore"), 0) << out << err; }
};

TEST_F(RunTest, CompletedRunRestoresTheWorkingFilesAndReportsItsCount) {
    const auto before = workingFiles();
    ASSERT_EQ(run("--yes"), 0) << err;
    const std::string count = std::to_string(e2e::kSampleRecords);

    EXPECT_EQ(workingFiles(), before);
    EXPECT_TRUE(backupsPresent().empty());
    EXPECT_EQ(firm().ledgerDetails().size(), static_cast<size_t>(e2e::kSampleRecords));
    EXPECT_TRUE(std::filesystem::exists(path("rebldLdg.log")));

    const std::vector<std::string> expected = {
        "Copying m7ledger.dat...",
        "Copying m7ledger.idx...",
        "Copying m7pymalc.dat...",
        "Copying m7pymalc.idx...",
        "Processing Payments, WriteOffs and Credits...",
        "Restoring Files...",
        count + " Ledger Detail Records Created",
    };
    EXPECT_EQ(statuses(), expected) << err;
    EXPECT_TRUE(contains(err, "Progress: 100%")) << err;
    EXPECT_TRUE(contains(
        err, "[mkldgdet]\nProgram Finished - " + count + " Ledger Detail Records Created\n"))
        << err;
    // The ledger-detail file was empty: no question.
    EXPECT_FALSE(contains(err, "You ALREADY have a Ledger Detail file.")) << err;
    EXPECT_EQ(out, "");
}

TEST_F(RunTest, ExistingLedgerDetailIsReplacedAfterTheQuestion) {
    firm().addRecord(
        "m7ldgdet",
        {{"MAIN_SEQNO", 99LL}, {"APPLYTO_SEQNO", 98LL}, {"RECORD_TYPE", 1LL}, {"AMOUNT", 5.0}});
    ASSERT_EQ(run("--yes"), 0) << err;
    EXPECT_TRUE(contains(err,
                         "[WARNING!]\nYou ALREADY have a Ledger Detail file.\nIf you continue you "
                         "will LOSE your current Ledger Detail Information.\nDo you want to "
                         "continue?\n-> Yes (--yes)\n"))
        << err;
    const auto details = firm().ledgerDetails();
    EXPECT_EQ(details.size(), static_cast<size_t>(e2e::kSampleRecords));
    for (const auto& d : details) EXPECT_NE(d.mainSeqNo, 99u);
}

// The files a run replaces or puts back keep the firm's mode and group (and
// owner, when the run is the superuser's), whatever the administrator's
// umask; the error log, made new, follows the umask.
TEST_F(RunTest, ReplacedAndRestoredFilesKeepTheFirmsPermissions) {
    firm().addRecord(
        "m7ldgdet",
        {{"MAIN_SEQNO", 99LL}, {"APPLYTO_SEQNO", 98LL}, {"RECORD_TYPE", 1LL}, {"AMOUNT", 5.0}});
    firm().close();
    const bool root = runProgram("/bin/sh", "-c 'test $(id -u) = 0'") == 0;
    const std::string owner = root ? "1:1" : "";  // daemon, where the tests run as root
    const std::vector<std::string> names = {"m7ldgdet.dat", "m7ldgdet.idx", "m7ledger.dat",
                                            "m7pymalc.idx"};
    std::string files;
    for (const std::string& n : names) files += " " + e2e::shellWord(path(n));
    const std::string setUp = "chmod 0664" + files + (root ? "; chown " + owner + files : "");
    ASSERT_EQ(runProgram("/bin/sh", "-c " + e2e::shellWord(setUp)), 0) << err;
    auto modes = [&] {
        runProgram("/bin/sh", "-c " + e2e::shellWord("stat -c '%n %a %u:%g'" + files));
        return out;
    };
    const std::string before = modes();
    // A completed run, and a failed one put back by --restore.
    ASSERT_EQ(run("--yes", "umask 077;"), 0) << err;
    EXPECT_EQ(modes(), before);
    ASSERT_EQ(run("--yes", "umask 077; MKLDGDET_FAULT=interrupt:100"), 1) << err;
    ASSERT_EQ(run("--restore", "umask 077;"), 0) << err;
    EXPECT_EQ(modes(), before);
    EXPECT_TRUE(contains(before, " 664 ")) << before;
}

// Runs refused before any backup: the directory is left exactly as it was.
TEST_F(RunTest, RefusedRunsTouchNothing) {
    struct Case {
        const char* name;
        std::string args;
        std::string env;
        const char* leftOver;  // a backup of an earlier run, or null
        std::string shown;
    } const cases[] = {
        {"warning declined", "", "", nullptr,
         "Do you wish to continue?\n-> No (the default answer; run with --yes to answer Yes)\n"},
        {"no free space", "--yes", "MKLDGDET_FAULT=space:0", nullptr,
         "[mkldgdet] Error:\nYou do not have enough free disk space to run this program.\n"},
        {"ledger backup left", "--yes", "", "m7ledger.bak", "[mkldgdet]\n" + kBackupsExistText},
        {"allocation backup left", "--yes", "", "m7pymalc.bak", "[mkldgdet]\n" + kBackupsExistText},
        // Any of the four backups marks a run that did not finish.
        {"ledger index backup left", "--yes", "", "m7ldgidx.bak",
         "[mkldgdet]\n" + kBackupsExistText},
        {"allocation index backup left", "--yes", "", "m7pymidx.bak",
         "[mkldgdet]\n" + kBackupsExistText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.env.empty() && !platform::fault::environmentSeamBuiltIn()) continue;
        if (c.leftOver) writeFile(path(c.leftOver), "left by an earlier run");
        const auto before = snapshot();
        EXPECT_EQ(run(c.args, c.env), 2);
        EXPECT_TRUE(contains(err, c.shown)) << err;
        EXPECT_TRUE(statuses().empty()) << err;
        EXPECT_EQ(snapshot(), before);
        if (c.leftOver) std::filesystem::remove(path(c.leftOver));
    }
}

// The free space must cover the ledger pair once, the allocation pair
// twice, and a new ledger-detail file as large as the present one.
TEST_F(RunTest, FreeSpaceCheckCountsTheAllocationFilesTwice) {
    if (!platform::fault::environmentSeamBuiltIn()) GTEST_SKIP() << kNoFaultSeam;
    const auto sizeOf = [&](const char* name) {
        return static_cast<long long>(std::filesystem::file_size(path(name)));
    };
    const long long required = sizeOf("m7ledger.dat") + sizeOf("m7ledger.idx") +
                               2 * (sizeOf("m7pymalc.dat") + sizeOf("m7pymalc.idx")) +
                               sizeOf("m7ldgdet.dat") + sizeOf("m7ldgdet.idx");
    EXPECT_EQ(run("--yes", "MKLDGDET_FAULT=space:" + std::to_string(required - 1)), 2);
    EXPECT_TRUE(contains(err, "You do not have enough free disk space")) << err;
    EXPECT_EQ(run("--yes", "MKLDGDET_FAULT=space:" + std::to_string(required)), 0) << err;
}

// A failure anywhere in the run ends in the fatal-error path: exit 1, an
// error-log entry, and the backups left in place, which refuse the next
// run until the administrator has restored the files.
TEST_F(RunTest, FailedRunLeavesTheBackupsAndBlocksTheNextRun) {
    if (!platform::fault::environmentSeamBuiltIn()) GTEST_SKIP() << kNoFaultSeam;
    struct Case {
        std::string op;
        long nth;           // 0: search for the first call whose failure is raised in
                            // function while the status text is phase ("": any)
        std::string phase;  // for nth 0
        std::string errorNumber;
        std::string function;  // first line of the traceback
        std::string calledFrom;
    } const cases[] = {
        // the second backup: one backup made, one not
        {"copy", 2, "", "1160-0-112", "vxBackupFile", "MainDlg::onStart"},
        // a write of the ledger-detail file, in the middle of the rebuild
        // (the records of the first client with any are being added)
        {"write", 0, "", "1340-0-24-112", "KeyedFileObj::addRecord", "MkLdgDet::writeDetails"},
        // putting the first backup back, which drops the backup's name where
        // it is a second name of the file
        {"remove", 0, "Restoring Files...", "1150-0-112", "vxremove", "MainDlg::onStart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // Every attempt starts from a fresh firm. Searching for the failing
        // call keeps the case independent of how many calls of the kind the
        // engine makes before it.
        std::string log;
        std::string traceback;
        std::map<std::string, std::string> original;
        for (long n = c.nth > 0 ? c.nth : 1; n <= 1000; ++n) {
            freshFirm();
            original = workingFiles();
            const std::string fault = c.op + ":" + std::to_string(n) + ":112";
            ASSERT_EQ(run("--yes", "MKLDGDET_FAULT=" + fault), 1) << fault << "\n" << err;
            log = readFile(path("vxerror.log"));
            traceback = log.substr(log.find("Traceback Path:\n") + 16);
            if (c.nth > 0 || (traceback.rfind(c.function + "\n", 0) == 0 &&
                              (c.phase.empty() || lastStatus(err) == c.phase)))
                break;
        }
        EXPECT_TRUE(contains(err, "[mkldgdet Fatal Error]")) << err;
        EXPECT_TRUE(contains(log, "\nError Number: " + c.errorNumber + "\n")) << log;
        EXPECT_EQ(traceback.rfind(c.function + "\n", 0), 0u) << traceback;
        EXPECT_TRUE(contains(traceback, c.calledFrom + "\n")) << traceback;
        EXPECT_TRUE(contains(traceback,
                             "MainDlg::onStart\nMainDlg::doModal\n"
                             "MkLdgDetApp::InitInstance\n\n"))
            << traceback;
        EXPECT_TRUE(std::filesystem::exists(path("m7ledger.bak")));
        if (c.op == "write") {
            // The rebuild works on the due fields in memory: a run that stops
            // in the middle leaves the ledger and allocation files as they were.
            EXPECT_EQ(workingFiles(), original);
        }

        const auto afterFailure = snapshot();
        EXPECT_EQ(run("--yes"), 2);
        EXPECT_TRUE(contains(err, kBackupsExistText)) << err;
        EXPECT_EQ(snapshot(), afterFailure);

        restoreFromBackups();
        EXPECT_EQ(workingFiles(), original);
        EXPECT_EQ(run("--yes"), 0) << err;
        EXPECT_EQ(workingFiles(), original);
    }
}

// A firm with nothing but its settings file.
class EmptyFirmTest : public e2e::FirmTest {};

// The ledger and allocation files do not exist yet: nothing is backed up,
// and the files the rebuild creates under those names are removed again, so
// the run ends as cleanly as any other.
TEST_F(EmptyFirmTest, RunWithoutLedgerOrAllocationFilesReportsNoRecords) {
    ASSERT_EQ(run("--yes"), 0) << err;
    EXPECT_TRUE(contains(err, "Status: 0 Ledger Detail Records Created\n")) << err;
    EXPECT_TRUE(contains(err, "Program Finished - 0 Ledger Detail Records Created\n")) << err;
    for (const char* name : kWorkingFiles) EXPECT_FALSE(std::filesystem::exists(path(name)));
    for (const char* name : kBackups) EXPECT_FALSE(std::filesystem::exists(path(name)));
}

TEST_F(EmptyFirmTest, SettingsProblemsEndTheProgramBeforeTheWarning) {
    const std::string settings = readFile(path("m7custom.dat"));
    const std::string notFound = "[mkldgdet]\nMRCUSTOM.DAT not found!\n";
    const std::string wrongVersion =
        "[mkldgdet]\nMERL version 9 will only operate with data that has been converted to "
        "version 9 format.  Conversion program(s) must be run before continuing.\n";
    struct Case {
        const char* name;
        std::string contents;  // of m7custom.dat; "-" = no such file
        std::string shown;
    } const cases[] = {
        {"missing", "-", notFound},
        {"empty", "", notFound},
        {"wrong signature", "MERL80" + settings.substr(6), wrongVersion + notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path("m7custom.dat"));
        if (c.contents != "-") writeFile(path("m7custom.dat"), c.contents);
        const auto before = snapshot();
        EXPECT_EQ(run("--yes"), 2);
        EXPECT_EQ(err, c.shown);
        EXPECT_EQ(snapshot(), before);
    }
}

}  // namespace
