/*
 * Tests that generateFirm is deterministic and that its output has what the rebuild needs. Two
 * runs with the same seed and client count must give byte-identical files, and another seed must
 * give a different ledger. A generated firm of 60 clients is then read back, one CSV at a time,
 * into rows of column name to value. The test checks record types, allocation categories, both
 * allocation modes, reversed payments, negative archive amounts, a progress entry sharing
 * statement number and date with the next statement, and each client's last ledger reference.
 */
#include "tools/FirmGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "data/testutil.h"
#include "tools/CsvReader.h"
#include "tools/testutil.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

using testing::filesIn;

// Each test gets its own temporary directory, kept in root_ as the base for the generated folders.
class FirmGeneratorTest : public data::testing::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        root_ = dir();
    }
    fs::path root_;
};

// {40, 7} is 40 clients with seed 7, and subCent stays false; folder c differs only by seed 8.
TEST_F(FirmGeneratorTest, SameSeedSameBytesOtherSeedOtherFirm) {
    generateFirm((root_ / "a").string(), {40, 7});
    generateFirm((root_ / "b").string(), {40, 7});
    generateFirm((root_ / "c").string(), {40, 8});
    auto a = filesIn(root_ / "a");
    // Seven files are expected, one for each CSV that generateFirm writes; the whole maps of a and
    // b are compared, names and bytes.
    EXPECT_EQ(a.size(), 7u);
    EXPECT_EQ(a, filesIn(root_ / "b"));
    EXPECT_NE(a["m7ledger.csv"], filesIn(root_ / "c")["m7ledger.csv"]);
}

// Reads one CSV file into rows of column name -> value.
std::vector<std::map<std::string, std::string>> table(const fs::path& p) {
    CsvReader r = CsvReader::open(p.string());
    r.readHeader();
    std::vector<std::map<std::string, std::string>> rows;
    CsvRow row;
    // Fields are matched to header names by position, so each row's map uses the header's column
    // names as keys.
    while (r.next(&row)) {
        std::map<std::string, std::string> m;
        for (size_t i = 0; i < row.fields.size(); ++i) m[r.header()[i]] = row.fields[i];
        rows.push_back(m);
    }
    return rows;
}

TEST_F(FirmGeneratorTest, FirmHoldsWhatTheRebuildWorksOn) {
    GenerateSummary s = generateFirm(root_.string(), {60, 3});
    EXPECT_EQ(s.clients, 60);
    auto ledger = table(root_ / "m7ledger.csv");
    auto clients = table(root_ / "m7client.csv");
    auto allocs = table(root_ / "m7pymalc.csv");
    auto arch = table(root_ / "m7arch.csv");
    EXPECT_EQ(static_cast<long>(ledger.size()), s.ledgerEntries);

    std::set<std::string> types, raModes, categories;
    std::map<std::string, long> lastRef;
    bool duplicateProgress = false, reversed = false, archiveCredit = false;
    for (size_t i = 0; i < ledger.size(); ++i) {
        auto& l = ledger[i];
        types.insert(l["RECORD_TYPE"]);
        // Ledger rows are visited in file order, so each CASE_ID ends up mapped to the reference
        // number of its last row.
        lastRef[l["CASE_ID"]] = std::stol(l["REFERENCE_NUMBER"]);
        if (l["REVERSED_PYMT"] == "1") reversed = true;
        // For a progress row, only the following rows of the same client are scanned, up to the
        // first statement ("S") row; the break stops the scan there, whether or not that statement
        // matches.
        if (l["PROGRESS_SW"] == "1")
            for (size_t j = i + 1; j < ledger.size() && ledger[j]["CASE_ID"] == l["CASE_ID"]; ++j)
                if (ledger[j]["RECORD_TYPE"] == "S") {
                    duplicateProgress |= ledger[j]["STATEMENT_NUMBER"] == l["STATEMENT_NUMBER"] &&
                                         ledger[j]["DATE"] == l["DATE"];
                    break;
                }
    }
    for (auto& c : clients) {
        raModes.insert(c["RA_BY_INVOICE"]);
        // The client's ledger reference is set exactly when it has entries.
        long ref = lastRef.count(c["CASE_ID"]) ? lastRef[c["CASE_ID"]] : 0;
        EXPECT_EQ(std::stol(c["LEDG_REFERENCE_NUM"]), ref) << c["CASE_ID"];
    }
    for (auto& a : allocs) categories.insert(a["RECORD_TYPE"]);
    for (auto& a : arch) archiveCredit |= a["AMOUNT"].starts_with("-");
    EXPECT_TRUE(types.count("S") && types.count("P") && types.count("W"));
    EXPECT_EQ(raModes, (std::set<std::string>{"0", "1"}));
    EXPECT_TRUE(categories.count("1000") && categories.count("1003") && categories.count("1024"));
    EXPECT_TRUE(duplicateProgress);
    EXPECT_TRUE(reversed);
    EXPECT_TRUE(archiveCredit);
    // About 50 ledger entries per client on average.
    EXPECT_GT(s.ledgerEntries, 60 * 25);
    EXPECT_LT(s.ledgerEntries, 60 * 100);
}

}  // namespace
}  // namespace tools
