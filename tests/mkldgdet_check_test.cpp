// mkldgdet --check: a dry run that compares the present ledger-detail file
// with a rebuild and changes nothing in the data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/testutil.h"
#include "platform/fault.h"
#include "tests/e2e_util.h"

namespace {

using e2e::contains;

class CheckTest : public e2e::FirmTest {
  protected:
    // The sample firm after a completed run: its ledger-detail file is the
    // rebuild's.
    void rebuiltFirm() {
        e2e::addSampleClients(firm());
        ASSERT_EQ(run("--yes"), 0) << err;
    }
    // The check's summary line for one group.
    static std::string group(const std::string& label, long records) {
        std::string line = "  " + label + ":";
        line.resize(26, ' ');
        return line + std::to_string(records) + " records";
    }
    bool scratchLeft() const {
        for (const auto& e : std::filesystem::directory_iterator(path("")))
            if (e.path().filename().string().starts_with("mkldgdet-check")) return true;
        return false;
    }
};

TEST_F(CheckTest, AfterARunThePresentFileIsTheRebuiltOne) {
    rebuiltFirm();
    const auto before = snapshot();
    EXPECT_EQ(run("--check"), 0) << err;
    EXPECT_TRUE(contains(out, group("the same", e2e::kSampleRecords))) << out;
    EXPECT_TRUE(contains(out, group("different amount", 0))) << out;
    EXPECT_TRUE(contains(out, "clients affected:       0\n")) << out;
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(scratchLeft());
}

// A numeric firm stores its ids right-aligned; a range is written as the
// ids read ("1003.2"), judged by the firm's rules, and must hold a client.
TEST_F(CheckTest, ClientRangeIsTakenInTheFirmsOwnForm) {
    const std::string data = path("sample");
    ASSERT_EQ(runProgram(e2e::kM7Data, "import " + e2e::shellWord(MK_SOURCE_DIR "/sample") + " " +
                                           e2e::shellWord(data)),
              0)
        << err;
    const std::string dir = "-C " + e2e::shellWord(data) + " --check --clients ";
    // No ledger-detail file yet: every record of the two clients differs.
    EXPECT_EQ(runCommandLine(dir + "1003.2..1006.3"), 3) << err;
    EXPECT_TRUE(contains(out, "clients affected:       2\n")) << out;
    EXPECT_EQ(runCommandLine(dir + "'      1003.2..1006.3'"), 3) << err;
    EXPECT_TRUE(contains(out, "clients affected:       2\n")) << out;
    const struct {
        const char* range;
        const char* says;
    } refused[] = {
        {"1006.3..1003.2", "comes after"},
        {"ACME..ZZZ", "\"ACME\" is not a client id of this firm"},
        {"1003.23..1006.3", "more than 1 digits after the '.'"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(runCommandLine(dir + r.range), 2) << r.range;
        EXPECT_TRUE(contains(err, r.says)) << err;
        EXPECT_TRUE(contains(err, "Nothing was checked.")) << err;
    }
    EXPECT_FALSE(std::filesystem::exists(data + "/mkldgdet-check.tmp"));
}

TEST_F(CheckTest, DifferencesAreCountedAndListedByClientAndKey) {
    rebuiltFirm();
    // A record no rebuild makes (its paying entry does not exist), and a
    // client whose payment the present file does not hold yet.
    firm().addRecord(
        "m7ldgdet",
        {{"MAIN_SEQNO", 99LL}, {"APPLYTO_SEQNO", 98LL}, {"RECORD_TYPE", 1LL}, {"AMOUNT", 5.0}});
    firm().addClient("ZED", true);
    const uint32_t stmt = firm().addLedger("ZED", 1, 'S');
    firm().addPymtAlloc("ZED", 1, 1, 40.0);
    const uint32_t pymt = firm().addLedger("ZED", 2, 'P');
    firm().addPymtAlloc("ZED", 2, 1, 25.0);
    firm().close();
    const auto before = snapshot();

    EXPECT_EQ(run("--check --report -"), 3) << err;
    EXPECT_EQ(out,
              "CASE_ID,MAIN_SEQNO,MAIN_RECORD_TYPE,APPLYTO_SEQNO,RECORD_TYPE,PRESENT_AMOUNT,"
              "REBUILT_AMOUNT,DIFFERENCE\r\n"
              ",99,,98,1,5,,-5\r\n"
              "ZED," +
                  std::to_string(pymt) + ",P," + std::to_string(stmt) + ",1,,25,25\r\n");
    EXPECT_TRUE(contains(err, group("the same", e2e::kSampleRecords))) << err;
    EXPECT_TRUE(contains(err, group("only in the present", 1) + ", $5.00")) << err;
    EXPECT_TRUE(contains(err, group("only in the rebuilt", 1) + ", $25.00")) << err;
    EXPECT_TRUE(contains(err, "clients affected:       2\n")) << err;
    EXPECT_EQ(snapshot(), before);

    // A range of clients leaves the others out; the report goes to a file.
    EXPECT_EQ(run("--check --clients=ACME..CASH --report " + e2e::shellWord(path("e2e.csv"))), 0)
        << err;
    EXPECT_TRUE(std::filesystem::exists(path("e2e.csv")));
    EXPECT_EQ(run("--check --clients ZED..ZED"), 3) << err;
    EXPECT_TRUE(contains(out, group("only in the rebuilt", 1))) << out;
    EXPECT_TRUE(contains(out, group("only in the present", 0))) << out;
}

TEST_F(CheckTest, AMissingOrDamagedPresentFileIsReportedNotFatal) {
    struct Case {
        const char* name;
        void (*harm)(const std::string& dir);
        const char* note;
    } const cases[] = {
        {"missing",
         [](const std::string& dir) {
             std::filesystem::remove(dir + "/m7ldgdet.dat");
             std::filesystem::remove(dir + "/m7ldgdet.idx");
         },
         "there is no present file"},
        {"index missing",
         [](const std::string& dir) { std::filesystem::remove(dir + "/m7ldgdet.idx"); },
         "the present file is damaged"},
        {"flipped header byte",
         [](const std::string& dir) {
             std::fstream f(dir + "/m7ldgdet.dat", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(20);
             f.put('\x7f');
         },
         "the present file is damaged"},
    };
    rebuiltFirm();
    const std::string dat = testutil::readFile(path("m7ldgdet.dat"));
    const std::string idx = testutil::readFile(path("m7ldgdet.idx"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::writeFile(path("m7ldgdet.dat"), dat);
        testutil::writeFile(path("m7ldgdet.idx"), idx);
        c.harm(dir_);
        const auto before = snapshot();
        EXPECT_EQ(run("--check"), 3) << err;
        EXPECT_TRUE(contains(out, c.note)) << out;
        EXPECT_TRUE(contains(out, group("only in the rebuilt", e2e::kSampleRecords))) << out;
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(scratchLeft());
    }
}

TEST_F(CheckTest, RefusedWhileBackupsOfAFailedRunAreThere) {
    rebuiltFirm();
    std::ofstream(path("m7pymidx.bak")) << "left by a run";
    const auto before = snapshot();
    EXPECT_EQ(run("--check"), 2);
    EXPECT_TRUE(contains(err, "mkldgdet --restore")) << err;
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CheckTest, AFailedCheckLeavesNothingBehind) {
    if (!platform::fault::environmentSeamBuiltIn()) GTEST_SKIP() << "needs the fault seam";
    rebuiltFirm();
    auto before = snapshot();
    // Every write of the check until one gets through: the first ones fail
    // in the scratch folder's rebuild.
    for (int n = 1; n <= 3; ++n) {
        const int status = run("--check", "MKLDGDET_FAULT=write:" + std::to_string(n) + ":112");
        ASSERT_EQ(status, 1) << err;
        EXPECT_FALSE(scratchLeft());
        auto after = snapshot();
        after.erase("vxerror.log");
        before.erase("vxerror.log");
        EXPECT_EQ(after, before);
    }
    // Interrupted (as by Ctrl-C) in the middle of its rebuild.
    ASSERT_EQ(run("--check", "MKLDGDET_FAULT=interrupt:20"), 1) << err;
    EXPECT_TRUE(contains(err, "interrupted")) << err;
    EXPECT_FALSE(scratchLeft());
    auto after = snapshot();
    after.erase("vxerror.log");
    EXPECT_EQ(after, before);

    EXPECT_EQ(run("--check --report"), 2);  // a usage error
    EXPECT_TRUE(contains(err, "'--report' requires an argument")) << err;
    EXPECT_EQ(run("--report x.csv"), 2);
    EXPECT_TRUE(contains(err, "go with '--check'")) << err;
}

}  // namespace
