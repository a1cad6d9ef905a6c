/*
 * Tests StmtInfoForCreditsObj::load. Each test builds a small firm, closes it, positions
 * EngineFiles on one statement and loads it. It then compares the non-zero debits, ledger credits
 * and archive credits, the group balances and the log. The cases cover duplicate progress
 * statements, archived fee credits on a progress statement, collapsed categories without
 * allocation by invoice, and kept timekeepers and cost types, with out-of-range codes, by invoice.
 */
#include "rebuild/StmtInfoForCreditsObj.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "rebuild/engine_testutil.h"
#include "tests/support/TestFirm.h"

namespace rebuild {
namespace {

using testsupport::TestFirm;

constexpr long kDay = 2460000;  // a statement date (day number)

using Amounts = std::map<int, double>;

// Scans every category, so a stray amount anywhere shows up in the size check.
Amounts nonZero(const CategoryArray& a) {
    Amounts out;
    for (int c = kFirstCategory; c <= kLastCategory; ++c)
        if (a[c] != 0.0) out[c] = a[c];
    return out;
}

// Non-fatal checks let one call report every wrong category; the count guard keeps at() from
// throwing on a missing one.
void expectAmounts(const CategoryArray& got, const Amounts& want, const char* what) {
    const Amounts have = nonZero(got);
    EXPECT_EQ(have.size(), want.size()) << what;
    for (auto [c, v] : want) {
        EXPECT_TRUE(have.count(c)) << what << " category " << c;
        if (have.count(c)) {
            EXPECT_EQ(have.at(c), v) << what << " category " << c;
        }
    }
}

class StmtCreditsLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        common::setThrowOnError(true);
        testing::detailLog(false);
    }

    // Loads statement ref as the credit walk does; also reports the
    // reference number of the current entry afterwards.
    static StmtInfoForCreditsObj load(TestFirm& firm, const std::string& caseId, int32_t ref,
                                      int32_t* currentRef = nullptr) {
        firm.close();
        EngineFiles files;
        testing::positionOn(files, caseId, ref);
        StmtInfoForCreditsObj info;
        info.load(files.clientLedger());
        // Read after the load, to show where the ledger is left positioned.
        if (currentRef) *currentRef = files.clientLedger().current().refNum;
        return info;
    }
};

// Only a later statement with the same number 7 and date, past the payment at ref 2, makes
// statement 1 a duplicate. Its fee tax 5 against 8 due gives -3 at 1024 in every case. A duplicate
// loads nothing else; otherwise the timekeeper 4 allocation, the archived expense credit and the
// expense balance of 50 load too.
TEST_F(StmtCreditsLoadTest, DuplicateProgressStatementLoadsOnlyItsFeeTax) {
    struct Case {
        const char* name;
        int32_t nextNumber;
        long nextDate;
        bool duplicate;
    };
    const Case cases[] = {
        {"same number and date", 7, kDay, true},
        {"same number, other date", 7, kDay + 1, false},
        {"other number, same date", 8, kDay, false},
    };
    for (const Case& c : cases) {
        TestFirm firm;
        firm.addClient("ACME", true);
        const uint32_t seq = firm.addLedger("ACME", 1, 'S',
                                            {{"PROGRESS_SW", 1LL},
                                             {"STATEMENT_NUMBER", 7LL},
                                             {"DATE", static_cast<long long>(kDay)},
                                             {"FEE_TAX_AMOUNT", 5.0},
                                             {"FEE_TAX_AMOUNT_DUE", 8.0},
                                             {"EXPENSE_AMOUNT", 50.0},
                                             {"FEE_AMT_PYMT_LEFT", 70.0}});
        firm.addPymtAlloc("ACME", 1, 4, 40.0);
        firm.addArchive("ACME", 7, kDay, -12.0, {{"REC_TYPE", "C"}, {"EXPENSE_ADVANCE", "E"}});
        firm.addLedger("ACME", 2, 'P');  // not a statement: passed over
        firm.addLedger("ACME", 3, 'S',
                       {{"STATEMENT_NUMBER", static_cast<long long>(c.nextNumber)},
                        {"DATE", static_cast<long long>(c.nextDate)}});
        int32_t currentRef = 0;
        const StmtInfoForCreditsObj info = load(firm, "ACME", 1, &currentRef);
        EXPECT_EQ(info.refNum, 1) << c.name;
        EXPECT_EQ(info.ledgerPos, seq) << c.name;
        EXPECT_EQ(currentRef, 1) << c.name << ": the walk goes on from the statement";
        expectAmounts(info.ledgerCredit, {{1024, -3.0}}, c.name);
        if (c.duplicate) {
            expectAmounts(info.debit, {}, c.name);
            expectAmounts(info.archiveCredit, {}, c.name);
            EXPECT_EQ(info.expenseBalance, 0.0) << c.name;
        } else {
            expectAmounts(info.debit, {{4, 40.0}}, c.name);
            expectAmounts(info.archiveCredit, {{1003, -12.0}}, c.name);
            EXPECT_EQ(info.expenseBalance, 50.0) << c.name;
        }
        EXPECT_EQ(info.feeBalance, 0.0) << c.name << ": a progress statement has no fee balance";
    }
}

// Each of the two archived fee credits is dropped with one warning, so the warning appears exactly
// twice; the tcode type 9 line still counts as finance charge.
TEST_F(StmtCreditsLoadTest, ProgressStatementDropsArchivedFeeCreditsWithAWarningEach) {
    TestFirm firm;
    firm.addClient("ACME", true);
    firm.addLedger(
        "ACME", 3, 'S',
        {{"PROGRESS_SW", 1LL}, {"STATEMENT_NUMBER", 7LL}, {"DATE", static_cast<long long>(kDay)}});
    firm.addArchive("ACME", 7, kDay, -10.0, {{"REC_TYPE", "F"}, {"TIMEKEEPER", 2LL}});
    firm.addArchive("ACME", 7, kDay, -4.0, {{"REC_TYPE", "F"}, {"TIMEKEEPER", 3LL}});
    firm.addArchive("ACME", 7, kDay, -1.5, {{"REC_TYPE", "F"}, {"TCODE_TYPE", 9LL}});
    const StmtInfoForCreditsObj info = load(firm, "ACME", 3);
    expectAmounts(info.archiveCredit, {{1023, -1.5}}, "archive");
    const std::string warning =
        "WARNING: Duplicate Stmt Num/Date for Client: ACME, Ledger Ref: 3\r\n";
    const std::string log = firm.log();
    const size_t first = log.find(warning);
    ASSERT_NE(first, std::string::npos) << log;
    const size_t second = log.find(warning, first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_EQ(log.find(warning, second + 1), std::string::npos) << log;
}

// Timekeepers 4 and 12 collapse into 1 (10 + 5), 1005 into 1003 and 1017 into 1013, while 1001
// stays; overpaid timekeeper 5 gives nothing. Fee tax 1 against 3 due is still a ledger credit of
// -2. Archived fee, expense, advance and tcode type 9 lines go to 1, 1003, 1013 and 1023.
TEST_F(StmtCreditsLoadTest, WithoutAllocationByInvoiceCategoriesCollapseIntoGroups) {
    TestFirm firm;
    firm.addClient("ACME", false);
    firm.addLedger("ACME", 1, 'S',
                   {{"STATEMENT_NUMBER", 7LL},
                    {"DATE", static_cast<long long>(kDay)},
                    {"FEE_AMT_PYMT_LEFT", 40.0},
                    {"FEE_AMT_DUE_PROG_PD", 15.0},
                    {"EXPENSE_AMOUNT", 3.0},
                    {"ADVANCE_AMOUNT", 2.0},
                    {"ADVANCE_AMOUNT_DUE", 5.0},
                    {"FINCHG_AMOUNT", 1.0},
                    {"FEE_TAX_AMOUNT", 1.0},
                    {"FEE_TAX_AMOUNT_DUE", 3.0},
                    {"EXP_TAX_AMOUNT", 0.5}});
    firm.addPymtAlloc("ACME", 1, 4, 10.0);
    firm.addPymtAlloc("ACME", 1, 5, 1.0, 4.0);  // overpaid: no ledger credit for this client
    firm.addPymtAlloc("ACME", 1, 12, 5.0);
    firm.addPymtAlloc("ACME", 1, 1001, 2.5);  // non-working: stays
    firm.addPymtAlloc("ACME", 1, 1005, 3.0);
    firm.addPymtAlloc("ACME", 1, 1017, 2.0);
    auto line = [&](double amount, const testsupport::FieldSet& fields, long date = kDay) {
        firm.addArchive("ACME", 7, date, amount, fields);
    };
    line(-6.0, {{"REC_TYPE", "F"}, {"TIMEKEEPER", 9LL}});
    line(-2.0, {{"REC_TYPE", "C"}, {"EXPENSE_ADVANCE", "E"}, {"CATEGORY_COST_TYPE", 4LL}});
    line(-1.0, {{"REC_TYPE", "C"}, {"EXPENSE_ADVANCE", "A"}, {"CATEGORY_COST_TYPE", 3LL}});
    line(-0.5, {{"REC_TYPE", "F"}, {"TCODE_TYPE", 9LL}});
    line(-9.0, {{"REC_TYPE", "F"}, {"TIMEKEEPER", 9LL}}, kDay + 1);  // another statement
    line(9.0, {{"REC_TYPE", "F"}, {"TIMEKEEPER", 9LL}});             // not a credit
    line(-9.0, {{"REC_TYPE", "F"}, {"TCODE_TYPE", 3LL}});            // not a billed line
    firm.addArchive("BETA", 7, kDay, -9.0, {{"REC_TYPE", "F"}});     // another client
    const StmtInfoForCreditsObj info = load(firm, "ACME", 1);
    expectAmounts(info.debit,
                  {{1, 15.0}, {1001, 2.5}, {1003, 3.0}, {1013, 2.0}, {1023, 1.0}, {1025, 0.5}},
                  "debit");
    expectAmounts(info.ledgerCredit, {{1024, -2.0}}, "ledger credit");
    expectAmounts(info.archiveCredit, {{1, -6.0}, {1003, -2.0}, {1013, -1.0}, {1023, -0.5}},
                  "archive credit");
    // 40 left less 15 due; the advance balance is 2 less 5 due.
    EXPECT_EQ(info.feeBalance, 25.0);
    EXPECT_EQ(info.expenseBalance, 3.0);
    EXPECT_EQ(info.advanceBalance, -3.0);
    EXPECT_EQ(info.finChgBalance, 1.0);
}

// By invoice, overpaid timekeeper 4 (1 less 4) is a ledger credit of -3 and archived fee credits
// keep timekeeper 9. Cost types add to the group start: expense 4 to 1007, advance 3 to 1016.
// Timekeeper 1000 and cost type 10 are out of range, so each is skipped with a warning.
TEST_F(StmtCreditsLoadTest, ByInvoiceKeepsTimekeepersAndCostTypesAndSkipsBadCodes) {
    TestFirm firm;
    firm.addClient("ACME", true);
    firm.addLedger("ACME", 1, 'S',
                   {{"STATEMENT_NUMBER", 7LL}, {"DATE", static_cast<long long>(kDay)}});
    firm.addPymtAlloc("ACME", 1, 4, 1.0, 4.0);  // overpaid: a ledger credit
    firm.addPymtAlloc("ACME", 1, 12, 5.0);
    auto line = [&](double amount, const testsupport::FieldSet& fields) {
        return firm.addArchive("ACME", 7, kDay, amount, fields);
    };
    line(-6.0, {{"REC_TYPE", "F"}, {"TIMEKEEPER", 9LL}});
    line(-2.0, {{"REC_TYPE", "C"}, {"EXPENSE_ADVANCE", "E"}, {"CATEGORY_COST_TYPE", 4LL}});
    line(-1.0, {{"REC_TYPE", "C"}, {"EXPENSE_ADVANCE", "A"}, {"CATEGORY_COST_TYPE", 3LL}});
    line(-7.0, {{"REC_TYPE", "F"}, {"TIMEKEEPER", 1000LL}});
    line(-8.0, {{"REC_TYPE", "C"}, {"EXPENSE_ADVANCE", "E"}, {"CATEGORY_COST_TYPE", 10LL}});
    const StmtInfoForCreditsObj info = load(firm, "ACME", 1);
    expectAmounts(info.debit, {{12, 5.0}}, "debit");
    expectAmounts(info.ledgerCredit, {{4, -3.0}}, "ledger credit");
    expectAmounts(info.archiveCredit, {{9, -6.0}, {1007, -2.0}, {1016, -1.0}}, "archive credit");
    const std::string log = firm.log();
    EXPECT_NE(
        log.find("WARNING: Archive timekeeper out of range skipped Client: ACME, Ledger Ref: 1, "
                 "Timekeeper: 1000\r\n"),
        std::string::npos)
        << log;
    EXPECT_NE(
        log.find("WARNING: Archive cost type out of range skipped Client: ACME, Ledger Ref: 1, "
                 "Cost Type: 10\r\n"),
        std::string::npos)
        << log;
}

}  // namespace
}  // namespace rebuild
