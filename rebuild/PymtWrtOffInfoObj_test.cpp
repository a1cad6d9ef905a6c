/*
 * Tests distributePennies and PymtWrtOffInfoObj::load, which builds the per-category amounts of
 * one payment or write-off ledger entry from its payment allocations. Each load test builds a
 * small firm, closes it, positions EngineFiles on one ledger entry and loads it. It then checks
 * the category amounts, the non-working remainder, the left-over total and the log. The cases
 * cover allocation by invoice and not, the gross-up of non-working amounts, receipt-allocation
 * shares, write-off taxes, reversed entries, sub-cent amounts and out-of-range codes.
 */
#include "rebuild/PymtWrtOffInfoObj.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "rebuild/engine_testutil.h"
#include "tests/support/TestFirm.h"

namespace rebuild {
namespace {

using testsupport::TestFirm;

// Traced from the cases: cents go one at a time in ascending timekeeper order and start again from
// the lowest after 999, so {5, 999} with 0.03 gives 5 two cents and 999 one. Zero slots are passed
// over, negative ones take a cent towards zero, and a slot brought to zero is passed over after
// that. With no slot eligible, or a negative remainder, the remainder comes back unchanged.
TEST(DistributePennies, RoundRobinOverTimekeepersThatHoldAnAmount) {
    struct Case {
        const char* name;
        std::map<int, double> before;
        double remaining;
        std::map<int, double> after;
        double left;
    };
    const Case cases[] = {
        {"ascending from 1",
         {{1, 10}, {2, 10}, {3, 10}},
         0.02,
         {{1, 10.01}, {2, 10.01}, {3, 10}},
         0},
        {"wraps after 999", {{5, 1}, {999, 1}}, 0.03, {{5, 1.02}, {999, 1.01}}, 0},
        {"skips zero amounts", {{1, 0}, {2, 1}}, 0.02, {{1, 0}, {2, 1.02}}, 0},
        {"negative amounts take pennies", {{3, -1}}, 0.01, {{3, -0.99}}, 0},
        {"an amount brought to zero drops out", {{1, -0.01}, {2, 1}}, 0.03, {{1, 0}, {2, 1.02}}, 0},
        {"nobody eligible keeps the rest", {}, 0.05, {}, 0.05},
        {"negative remainder untouched", {{1, 1}}, -0.02, {{1, 1}}, -0.02},
    };
    for (const Case& c : cases) {
        CategoryArray amounts{};
        for (auto [i, v] : c.before) amounts[i] = v;
        const double left = distributePennies(amounts, c.remaining);
        // What is left after taking 0.01 at a time carries the noise of the
        // subtractions (0.01 has no exact double); the rule only cares for cents.
        EXPECT_NEAR(left, c.left, 1e-9) << c.name;
        // Every timekeeper slot is checked, so a cent landing on a slot the case does not list
        // fails it.
        for (int i = kFirstCategory; i <= kLastTimekeeper; ++i) {
            const auto it = c.after.find(i);
            EXPECT_EQ(amounts[i], it == c.after.end() ? 0.0 : it->second)
                << c.name << " timekeeper " << i;
        }
    }
}

class PymtWrtOffLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        common::setThrowOnError(true);
        testing::detailLog(false);
    }

    // Loads ledger entry ref of client caseId as the first pass does.
    static PymtWrtOffInfoObj load(TestFirm& firm, const std::string& caseId, int32_t ref) {
        firm.close();
        EngineFiles files;
        testing::positionOn(files, caseId, ref);
        PymtWrtOffInfoObj info;
        info.load(files.clientLedger());
        return info;
    }

    // The category amounts that are not 0.
    static std::map<int, double> nonZero(const PymtWrtOffInfoObj& info) {
        std::map<int, double> out;
        for (int c = kFirstCategory; c <= kLastCategory; ++c)
            if (info.amounts[c] != 0.0) out[c] = info.amounts[c];
        return out;
    }

    // The size check comes first because the loop alone would not notice extra non-zero
    // categories.
    static void expectAmounts(const PymtWrtOffInfoObj& info, const std::map<int, double>& want) {
        const std::map<int, double> got = nonZero(info);
        ASSERT_EQ(got.size(), want.size());
        for (auto [c, v] : want) {
            ASSERT_TRUE(got.count(c)) << "category " << c;
            EXPECT_EQ(got.at(c), v) << "category " << c;
        }
    }
};

// Timekeepers 3 and 7 hold 60 and 20 of the 80 working, so the 20 of code 1000 is spread by those
// shares as 15 and 5, giving 75 and 25 with nothing left non-working; leftOver is the whole 100.
TEST_F(PymtWrtOffLoadTest, ByInvoicePaymentGrossesUpWorkingTimekeepers) {
    TestFirm firm;
    firm.addClient("ACME", true);
    const uint32_t seq = firm.addLedger("ACME", 5, 'P');
    firm.addPymtAlloc("ACME", 5, 3, 60.0);
    firm.addPymtAlloc("ACME", 5, 7, 20.0);
    firm.addPymtAlloc("ACME", 5, 1000, 20.0);
    const PymtWrtOffInfoObj info = load(firm, "ACME", 5);
    EXPECT_EQ(info.type, LedgerType::Payment);
    EXPECT_EQ(info.ledgerPos, seq);
    EXPECT_EQ(info.refNum, 5);
    EXPECT_EQ(info.clientId.text(), "ACME");
    expectAmounts(info, {{3, 75.0}, {7, 25.0}});
    EXPECT_EQ(info.nonWorking, 0.0);
    EXPECT_EQ(info.leftOver, 100.0);
}

// A third of 0.10 is 0.0333, kept as 0.03 each, and the one cent left goes to the lowest
// timekeeper first: 10.04, 10.03, 10.03.
TEST_F(PymtWrtOffLoadTest, LeftoverCentsGoOneAtATimeInTimekeeperOrder) {
    TestFirm firm;
    firm.addClient("ACME", true);
    firm.addLedger("ACME", 1, 'P');
    for (int16_t tk : {1, 2, 3}) firm.addPymtAlloc("ACME", 1, tk, 10.0);
    firm.addPymtAlloc("ACME", 1, 1000, 0.10);
    const PymtWrtOffInfoObj info = load(firm, "ACME", 1);
    expectAmounts(info, {{1, 10.04}, {2, 10.03}, {3, 10.03}});
    EXPECT_NEAR(info.nonWorking, 0.0, 1e-9);  // the noise of ten subtractions of 0.01
}

// Not by invoice, timekeeper 5 and code 1001 both end in category 1 (10 + 5) and expense code 1004
// in 1003, so nothing is left to gross up.
TEST_F(PymtWrtOffLoadTest, PaymentWithoutAllocationByInvoiceCollapsesCategories) {
    TestFirm firm;
    firm.addClient("ACME", false);
    firm.addLedger("ACME", 1, 'P');
    firm.addPymtAlloc("ACME", 1, 5, 10.0);
    firm.addPymtAlloc("ACME", 1, 1001, 5.0);
    firm.addPymtAlloc("ACME", 1, 1004, 7.0);
    const PymtWrtOffInfoObj info = load(firm, "ACME", 1);
    expectAmounts(info, {{1, 15.0}, {1003, 7.0}});
    EXPECT_EQ(info.nonWorking, 0.0);
    EXPECT_EQ(info.leftOver, 22.0);
}

// A write-off leaves code 1001 in nonWorking instead of spreading it, and the record's finance
// charge and three taxes land in 1023 to 1026; leftOver 26 is 10 + 6 + 1 + 2 + 3 + 4.
TEST_F(PymtWrtOffLoadTest, WriteOffTakesFinanceChargeAndTaxesFromItsLedgerRecord) {
    TestFirm firm;
    firm.addClient("ACME", false);
    firm.addLedger("ACME", 1, 'W',
                   {{"FINCHG_AMOUNT", 1.0},
                    {"FEE_TAX_AMOUNT", 2.0},
                    {"EXP_TAX_AMOUNT", 3.0},
                    {"ADV_TAX_AMOUNT", 4.0}});
    firm.addPymtAlloc("ACME", 1, 5, 10.0);    // never collapsed for a write-off
    firm.addPymtAlloc("ACME", 1, 1001, 6.0);  // non-working
    const PymtWrtOffInfoObj info = load(firm, "ACME", 1);
    expectAmounts(info, {{5, 10.0}, {1023, 1.0}, {1024, 2.0}, {1025, 3.0}, {1026, 4.0}});
    EXPECT_EQ(info.nonWorking, 6.0);
    EXPECT_EQ(info.leftOver, 26.0);
}

TEST_F(PymtWrtOffLoadTest, WriteOffLeftOverIsTheSumInTheOrderItIsWritten) {
    // Each allocation, then the finance charge and the three taxes one at a
    // time: 627.4480000000001, where a subtotal of the taxes gives 627.448.
    TestFirm firm;
    firm.addClient("ACME", true);
    firm.addLedger("ACME", 1, 'W', {{"FEE_TAX_AMOUNT", 43.73}, {"EXP_TAX_AMOUNT", 12.243}});
    firm.addPymtAlloc("ACME", 1, 1, 21.005);
    firm.addPymtAlloc("ACME", 1, 2, 287.43);
    firm.addPymtAlloc("ACME", 1, 1003, 263.04);
    EXPECT_EQ(load(firm, "ACME", 1).leftOver, 627.4480000000001);
}

// Type, position, reference and client are still reported, but the fee tax and the allocation give
// no amounts and leftOver stays zero.
TEST_F(PymtWrtOffLoadTest, ReversedWriteOffCarriesNoAmounts) {
    TestFirm firm;
    firm.addClient("ACME", true);
    const uint32_t seq =
        firm.addLedger("ACME", 4, 'W', {{"REVERSED_PYMT", 1LL}, {"FEE_TAX_AMOUNT", 2.0}});
    firm.addPymtAlloc("ACME", 4, 1, 30.0);
    const PymtWrtOffInfoObj info = load(firm, "ACME", 4);
    EXPECT_EQ(info.type, LedgerType::WriteOff);
    EXPECT_EQ(info.ledgerPos, seq);
    EXPECT_EQ(info.refNum, 4);
    EXPECT_EQ(info.clientId.text(), "ACME");
    expectAmounts(info, {});
    EXPECT_EQ(info.leftOver, 0.0);
}

// Only non-working fees are paid, so the 100 is split by what the receipt allocations show as
// owed, amount less paid: 200 for timekeeper 2 and 50 for 4 give 80 and 20. The overpaid
// timekeeper 6 and code 1500, not a timekeeper, get no share.
TEST_F(PymtWrtOffLoadTest, AllNonWorkingFeesFollowTheReceiptAllocations) {
    TestFirm firm;
    firm.addClient("ACME", true);
    firm.addLedger("ACME", 1, 'P');
    firm.addPymtAlloc("ACME", 1, 1001, 100.0);
    firm.addRectAlloc("ACME", 2, 300.0, 100.0);  // owed 200
    firm.addRectAlloc("ACME", 4, 100.0, 50.0);   // owed 50
    firm.addRectAlloc("ACME", 6, 10.0, 20.0);    // overpaid: no share
    firm.addRectAlloc("ACME", 1500, 90.0, 0.0);  // not a timekeeper
    const PymtWrtOffInfoObj info = load(firm, "ACME", 1);
    expectAmounts(info, {{2, 80.0}, {4, 20.0}});
    EXPECT_EQ(info.nonWorking, 0.0);
    EXPECT_EQ(info.leftOver, 100.0);
    EXPECT_EQ(firm.log().find("WARNING"), std::string::npos);
}

// Each case leaves no working timekeeper to take the fees and expects its own log line. With
// nothing owed (5 less 5) nonWorking ends at zero; with working amounts below the tolerance the 50
// stays in nonWorking. The timekeeper amounts stay as allocated in both.
TEST_F(PymtWrtOffLoadTest, WarningsWhenNoWorkingTimekeeperCanTakeTheFees) {
    struct Case {
        const char* name;
        std::map<int16_t, double> allocs;
        bool owed;  // the client owes timekeeper 2 something
        const char* warning;
        double nonWorking;
    };
    const Case cases[] = {
        {"nothing owed by receipt allocation",
         {{1000, 50.0}},
         false,
         "WARNING: No Pymt Amount Allocated to Working Timekeepers! (Receipt Alloc) Client: "
         "ACME\r\n",
         0.0},
        {"working amounts all below the tolerance",
         {{3, 0.000008}, {4, 0.000008}, {1000, 50.0}},
         true,
         "WARNING: No Pymt Amount Allocated to Working Timekeepers! (PymAlc) Client: ACME, Ledger "
         "Ref: 1\r\n",
         50.0},
    };
    for (const Case& c : cases) {
        TestFirm firm;
        firm.addClient("ACME", true);
        firm.addLedger("ACME", 1, 'P');
        for (auto [tk, amount] : c.allocs) firm.addPymtAlloc("ACME", 1, tk, amount);
        // Timekeeper 2 owes 5 on receipt allocation when owed is set, and nothing otherwise.
        firm.addRectAlloc("ACME", 2, c.owed ? 10.0 : 5.0, 5.0);
        const PymtWrtOffInfoObj info = load(firm, "ACME", 1);
        EXPECT_NE(firm.log().find(c.warning), std::string::npos) << c.name << "\n" << firm.log();
        EXPECT_EQ(info.nonWorking, c.nonWorking) << c.name;
        for (int tk = kFirstCategory; tk <= kLastTimekeeper; ++tk)
            EXPECT_EQ(info.amounts[tk], c.allocs.count(tk) ? c.allocs.at(tk) : 0.0) << c.name;
    }
}

// Amounts that round to nothing leave no timekeeper to take a penny; the
// load must end and keep what it could not place for the catch-up passes.
TEST_F(PymtWrtOffLoadTest, PenniesThatNobodyCanTakeStayNonWorking) {
    // In the first case timekeeper 1's 0.00002 joins the 0.002 in nonWorking, 0.00202 in all. In
    // the second, each half of 0.003 rounds to no cent.
    struct Case {
        const char* name;
        std::map<int16_t, double> allocs;
        double nonWorking;
    };
    const Case cases[] = {
        {"gross-up rounds to zero", {{1, 0.00002}, {1000, 0.002}}, 0.00202},
        {"receipt shares round to zero", {{1000, 0.003}}, 0.003},
    };
    for (const Case& c : cases) {
        TestFirm firm;
        firm.addClient("ACME", true);
        firm.addLedger("ACME", 1, 'P');
        for (auto [tk, amount] : c.allocs) firm.addPymtAlloc("ACME", 1, tk, amount);
        firm.addRectAlloc("ACME", 1, 100.0, 0.0);
        firm.addRectAlloc("ACME", 2, 100.0, 0.0);
        const PymtWrtOffInfoObj info = load(firm, "ACME", 1);
        EXPECT_EQ(info.nonWorking, c.nonWorking) << c.name;
        EXPECT_EQ(info.amounts[1], 0.0) << c.name;
        EXPECT_EQ(info.amounts[2], 0.0) << c.name;
    }
}

// Codes -2 and 0, below the first category, and 1500, above the last, are dropped, so only
// timekeeper 1's 10 counts.
TEST_F(PymtWrtOffLoadTest, AllocationCodesOutsideTheArraysAreSkippedAndReportedOnce) {
    TestFirm firm;
    firm.addClient("ACME", true);
    firm.addLedger("ACME", 9, 'P');
    firm.addPymtAlloc("ACME", 9, -2, 7.0);
    firm.addPymtAlloc("ACME", 9, 0, 3.0);
    firm.addPymtAlloc("ACME", 9, 1, 10.0);
    firm.addPymtAlloc("ACME", 9, 1500, 5.0);
    firm.close();
    {
        EngineFiles files;
        testing::positionOn(files, "ACME", 9);
        PymtWrtOffInfoObj info;
        info.load(files.clientLedger());
        // Amounts and leftOver after two loads equal those of one, so load starts afresh each
        // time.
        info.load(files.clientLedger());  // the same records again: no second report
        expectAmounts(info, {{1, 10.0}});
        EXPECT_EQ(info.leftOver, 10.0);
    }
    const std::string log = firm.log();
    // Each bad code must be logged exactly once, though both loads met it.
    for (int code : {-2, 0, 1500}) {
        const std::string line =
            "WARNING: Allocation category out of range skipped (PymAlc) Client: ACME, "
            "Ledger Ref: 9, RecType: " +
            std::to_string(code) + "\r\n";
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << line << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "reported twice: " << line;
    }
}

}  // namespace
}  // namespace rebuild
