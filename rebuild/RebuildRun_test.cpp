// One whole run over a small firm with clients of both receipt-allocation
// modes: every ledger-detail record and the whole rebuild log are checked,
// on one thread and on two.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "rebuild/engine_testutil.h"
#include "tests/support/TestFirm.h"

namespace rebuild {
namespace {

using testsupport::LedgerDetail;
using testsupport::TestFirm;

class RebuildRun : public ::testing::TestWithParam<int> {};

TEST_P(RebuildRun, FixtureFirm) {
    common::setThrowOnError(true);
    testing::detailLog(true);
    TestFirm firm;

    // ACME, receipts allocated by invoice: a write-off goes before the
    // payment it follows; the payment's non-working part grosses up
    // timekeeper 1; a fee-tax credit covers part of a later statement.
    firm.addClient("ACME", true);
    const uint32_t a1 =
        firm.addLedger("ACME", 1, 'S', {{"FEE_AMT_PYMT_LEFT", 100.0}, {"FEE_TAX_AMOUNT", 10.0}});
    firm.addPymtAlloc("ACME", 1, 1, 100.0);
    const uint32_t a2 = firm.addLedger("ACME", 2, 'P');
    firm.addPymtAlloc("ACME", 2, 1, 60.0);
    firm.addPymtAlloc("ACME", 2, 1000, 20.0);
    firm.addPymtAlloc("ACME", 2, 1024, 10.0);
    const uint32_t a3 = firm.addLedger("ACME", 3, 'W');
    firm.addPymtAlloc("ACME", 3, 1, 30.0);
    const uint32_t a4 = firm.addLedger("ACME", 4, 'S', {{"FEE_TAX_AMOUNT_DUE", 4.0}});
    const uint32_t a5 = firm.addLedger("ACME", 5, 'S', {{"FEE_TAX_AMOUNT", 6.0}});

    // BETA, not by invoice: the payment's categories collapse; fees and
    // expenses are matched as groups against archived credits.
    firm.addClient("BETA", false);
    const uint32_t b1 = firm.addLedger(
        "BETA", 1, 'S',
        {{"STATEMENT_NUMBER", 1LL}, {"DATE", 2460000LL}, {"FEE_AMT_DUE_PROG_PD", 25.0}});
    firm.addArchive("BETA", 1, 2460000, -30.0, {{"REC_TYPE", "F"}, {"TIMEKEEPER", 3LL}});
    const uint32_t b2 = firm.addLedger("BETA", 2, 'S',
                                       {{"STATEMENT_NUMBER", 2LL},
                                        {"DATE", 2460030LL},
                                        {"FEE_AMT_PYMT_LEFT", 40.0},
                                        {"EXPENSE_AMOUNT", 20.0}});
    const uint32_t b2tk4 = firm.addPymtAlloc("BETA", 2, 4, 40.0, 7.0);  // stale due: cleared
    firm.addPymtAlloc("BETA", 2, 1005, 20.0);
    const uint32_t b3 = firm.addLedger("BETA", 3, 'P');
    firm.addPymtAlloc("BETA", 3, 2, 5.0);
    firm.addPymtAlloc("BETA", 3, 1006, 8.0);

    // CASH, by invoice: a payment entirely to non-working fees is split by
    // what the timekeepers are owed.
    firm.addClient("CASH", true);
    const uint32_t c1 = firm.addLedger("CASH", 1, 'S');
    firm.addPymtAlloc("CASH", 1, 2, 100.0);
    firm.addPymtAlloc("CASH", 1, 4, 100.0);
    const uint32_t c2 = firm.addLedger("CASH", 2, 'P');
    firm.addPymtAlloc("CASH", 2, 1001, 50.0);
    firm.addRectAlloc("CASH", 2, 100.0, 40.0);
    firm.addRectAlloc("CASH", 4, 30.0, 10.0);

    // DORM has no ledger.
    firm.addClient("DORM", false, {{"LEDG_REFERENCE_NUM", 0LL}});

    firm.close();
    EXPECT_EQ(testing::runRebuild(GetParam()), 9);
    testing::detailLog(false);

    std::vector<LedgerDetail> expected = {
        {a2, a1, 1, 70.0},   {a2, a1, 1024, 10.0}, {a3, a1, 1, 30.0},
        {a4, a5, 1024, 4.0}, {b1, b2, 1, 30.0},    {b3, b2, 1, 5.0},
        {b3, b2, 1003, 8.0}, {c2, c1, 2, 37.5},    {c2, c1, 4, 12.5},
    };
    std::sort(expected.begin(), expected.end(), [](const LedgerDetail& x, const LedgerDetail& y) {
        return std::tie(x.mainSeqNo, x.applyToSeqNo, x.category) <
               std::tie(y.mainSeqNo, y.applyToSeqNo, y.category);
    });
    EXPECT_EQ(firm.ledgerDetails(), expected);

    EXPECT_EQ(
        TestFirm::maskLogTimes(firm.log()),
        "\n\nRebuild Client Ledger Detail 'Apply Detail' option run at hh:mm XM on mm/dd/yy\r\n"
        "   by user: Blank User  for Client: 0.  thru Client: zzzzzzzzzzzz\n\r\n"
        "Client: ACME, Ledger Pymt Ref: 2, Pymt Left Over: $10.00\r\n"
        "Initial Pymt LeftOverAmt for Client: ACME is: $10.00  Pymt Catch-Up pass called...\r\n"
        " During SECOND Pass... Client: ACME, Ledger Pymt Ref: 2, Pymt Left Over: $10.00\r\n"
        " After SECOND Pass... Client: ACME has Pymt LeftOverAmt of: $10.00\r\n"
        " During THIRD Pass... Client: ACME, Ledger Pymt Ref: 2, Pymt Left Over: $10.00\r\n"
        " After THIRD Pass... Client: ACME has final Pymt LeftOverAmt of: $10.00\r\n"
        "Client: ACME, Ledger Ref: 5, RecType: 1024  Excess debit of: $2.00\r\n"
        "Client: BETA, Ledger Ref: 2, Fees (not R/A by inv),  Excess debit of: $10.00\r\n"
        "Client: BETA, Ledger Ref: 2, Exps (not R/A by inv),  Excess debit of: $12.00\r\n"
        "Client: BETA has left over Fees debits of: $10.00   Catch-Up pass called...\r\n"
        " After Catch-Up pass, Client: BETA had $5.00 in Left Over Fees Debits.\r\n"
        "Client: BETA has left over Exps debits of: $12.00   Catch-Up pass called...\r\n"
        " After Catch-Up pass, Client: BETA had $12.00 in Left Over Exps Debits.\r\n"
        "Client: CASH, Ledger Ref: 1, RecType: 2  Excess debit of: $62.50\r\n"
        "Client: CASH, Ledger Ref: 1, RecType: 4  Excess debit of: $87.50\r\n"
        "9 Ledger Detail Records Created\r\n");

    // The passes work on the due fields in memory: the ledger and the
    // allocations keep what they held.
    EXPECT_EQ(firm.readAmount("m7ledger", a1, "FEE_AMT_DUE_PROG_PD"), 0.0);
    EXPECT_EQ(firm.readAmount("m7ledger", a1, "FEE_TAX_AMOUNT_DUE"), 0.0);
    EXPECT_EQ(firm.readAmount("m7ledger", b2, "FEE_AMT_DUE_PROG_PD"), 0.0);
    EXPECT_EQ(firm.readAmount("m7ledger", b2, "EXPENSE_AMOUNT_DUE"), 0.0);
    EXPECT_EQ(firm.readAmount("m7pymalc", b2tk4, "AMOUNT_DUE"), 7.0);
}

// A record the ledger-detail file already holds is added to, not made again,
// and is not counted as created (on one thread whatever the jobs).
TEST_P(RebuildRun, ARecordAlreadyInTheFileIsAddedTo) {
    common::setThrowOnError(true);
    TestFirm firm;
    firm.addClient("ACME", true);
    const uint32_t stmt = firm.addLedger("ACME", 1, 'S');
    firm.addPymtAlloc("ACME", 1, 1, 100.0);
    firm.addPymtAlloc("ACME", 1, 2, 50.0);
    const uint32_t pymt = firm.addLedger("ACME", 2, 'P');
    firm.addPymtAlloc("ACME", 2, 1, 70.0);
    firm.addPymtAlloc("ACME", 2, 2, 20.0);
    firm.addRecord("m7ldgdet", {{"MAIN_SEQNO", static_cast<long long>(pymt)},
                                {"APPLYTO_SEQNO", static_cast<long long>(stmt)},
                                {"RECORD_TYPE", 2LL},
                                {"AMOUNT", 5.0}});
    firm.close();
    EXPECT_EQ(testing::runRebuild(GetParam()), 1);
    EXPECT_EQ(firm.ledgerDetails(),
              (std::vector<LedgerDetail>{{pymt, stmt, 1, 70.0}, {pymt, stmt, 2, 25.0}}));
}

INSTANTIATE_TEST_SUITE_P(Jobs, RebuildRun, ::testing::Values(1, 2));

}  // namespace
}  // namespace rebuild
