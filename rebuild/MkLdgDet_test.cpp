/*
 * Tests the ledger-detail rebuild. Each test builds one firm's clients, statements, payments,
 * write-offs and allocations in a TestFirm, closes it, and runs MkLdgDet over a client range. It
 * then checks the detail records written, the working ledger the run left in memory, and the
 * rebuild log's lines. MkLdgDetProbe reaches into MkLdgDet to run a single pass on one statement
 * and to read the working rows of the last client. The progress tests swap in a clock that always
 * shows an interval elapsed and a hook that records each report with its thread.
 */
#include "rebuild/MkLdgDet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "rebuild/PymtWrtOffInfoObj.h"
#include "rebuild/StmtInfoForPymtsObj.h"
#include "rebuild/engine_testutil.h"
#include "rebuild/progress.h"
#include "tests/support/TestFirm.h"

namespace rebuild {

// Runs one step of the engine on a statement, with the files open as a run
// has them.
class MkLdgDetProbe {
  public:
    using Pass = MkLdgDet::Pass;
    // Applies info to statement stmtRef of caseId in the given pass.
    static long applyToStatement(const std::string& caseId, int32_t stmtRef,
                                 PymtWrtOffInfoObj& info, Pass pass) {
        MkLdgDet det;
        det.files_ = std::make_unique<EngineFiles>(data::kLedgerDetailFileName);
        // The statement is found by stmtRef both in the files and in the loaded ledger, so the
        // entry stmt.load reads is the one the pass works on.
        testing::positionOn(*det.files_, caseId, stmtRef);
        MkLdgDet::ClientJob& job = *det.job_;
        job.ledger.attach(&det.files_->log(), &det.files_->warned());
        job.ledger.load(*det.files_);
        job.ledger.setCurrent(job.ledger.find(stmtRef));
        StmtInfoForPymtsObj stmt;
        stmt.load(job.ledger, info.type);
        det.applyToCurrStmt(info, stmt, pass);
        // The job is finished before files_ is released; the caller reads the detail records from
        // the firm afterwards, and created_ is read after both.
        det.finishClient(job);
        det.files_.reset();
        return det.created_;
    }
    // The working state the run left of the last client it rebuilt: the
    // ledger entry and the payment allocation with these serial numbers.
    static const LedgerRow& workingEntry(MkLdgDet& det, uint32_t seqNo) {
        // A linear scan of the job's ledger by serial number. A missing row throws, so a test
        // fails instead of reading some other row.
        ClientLedger& book = det.job_->ledger;
        for (size_t i = 0; i < book.size(); ++i)
            if (book.row(i).seqNo == seqNo) return book.row(i);
        throw std::runtime_error("no working entry " + std::to_string(seqNo));
    }
    static const AllocRow& workingAlloc(MkLdgDet& det, uint32_t seqNo) {
        ClientLedger& book = det.job_->ledger;
        // Allocations are searched entry by entry, each through that entry's own list.
        for (size_t i = 0; i < book.size(); ++i)
            for (const AllocRow& a : book.allocsOf(book.row(i)))
                if (a.seqNo == seqNo) return a;
        throw std::runtime_error("no working allocation " + std::to_string(seqNo));
    }
};

namespace {

using testsupport::LedgerDetail;
using testsupport::TestFirm;

// SetUp makes errors throw and turns detail logging on; TearDown turns it off again so it does not
// carry into the next test.
class MkLdgDetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        common::setThrowOnError(true);
        testing::detailLog(true);
    }
    void TearDown() override { testing::detailLog(false); }

    long run() {
        // The firm's files are closed before the run opens them, and the range from lowest to
        // highest takes in every client.
        firm.close();
        return det.entryPoint(data::ClientIdObj::lowest(), data::ClientIdObj::highest());
    }
    const LedgerRow& entry(uint32_t seqNo) { return MkLdgDetProbe::workingEntry(det, seqNo); }
    double allocDue(uint32_t seqNo) { return MkLdgDetProbe::workingAlloc(det, seqNo).amountDue; }
    // The log's lines after the header and user line, without the count.
    std::string detailLines() {
        const std::string log = firm.log();
        // The user line ends in \n\r\n, so start + 3 is the first detail line. Searching back from
        // size() - 3 skips the final CRLF and finds the one ending the line before the count. With
        // no detail lines, that CRLF is the one at start + 1, so end < start + 3 and the result is
        // empty.
        const size_t start = log.find("\n\r\n");  // end of the user line
        const size_t end = log.rfind("\r\n", log.size() - 3);
        if (start == std::string::npos || end == std::string::npos || end < start + 3) return "";
        return log.substr(start + 3, end + 2 - (start + 3));
    }

    TestFirm firm;
    MkLdgDet det;
};

TEST_F(MkLdgDetTest, WriteOffsAreAppliedBeforePayments) {
    // The statement owes 100 on category 1. The write-off's 30 is applied first, so the payment's
    // 100 finds only 70 still open. That gives two records, which together make up the 100
    // recorded as paid.
    firm.addClient("ACME", true);
    const uint32_t stmt = firm.addLedger("ACME", 1, 'S', {{"FEE_AMT_PYMT_LEFT", 100.0}});
    firm.addPymtAlloc("ACME", 1, 1, 100.0);
    const uint32_t pymt = firm.addLedger("ACME", 2, 'P');
    firm.addPymtAlloc("ACME", 2, 1, 100.0);
    const uint32_t writeOff = firm.addLedger("ACME", 3, 'W');
    firm.addPymtAlloc("ACME", 3, 1, 30.0);
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(firm.ledgerDetails(),
              (std::vector<LedgerDetail>{{pymt, stmt, 1, 70.0}, {writeOff, stmt, 1, 30.0}}));
    EXPECT_EQ(entry(stmt).feeAmtDueProgPd, 100.0);
}

TEST_F(MkLdgDetTest, SecondPassSharesByOpenAmount) {
    firm.addClient("ACME", true);
    const uint32_t stmt = firm.addLedger("ACME", 1, 'S');
    const uint32_t tk1 = firm.addPymtAlloc("ACME", 1, 1, 30.0);
    const uint32_t tk2 = firm.addPymtAlloc("ACME", 1, 2, 10.0);
    const uint32_t pymt = firm.addLedger("ACME", 2, 'P');
    // The payment's 20 finds nothing open on category 5 and is left over. The second pass shares
    // it by what is open: 30/40 of 20 = 15 to timekeeper 1 and 10/40 of 20 = 5 to timekeeper 2,
    // leaving 15 and 5 due.
    firm.addPymtAlloc("ACME", 2, 5, 20.0);  // nothing open for timekeeper 5
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(firm.ledgerDetails(),
              (std::vector<LedgerDetail>{{pymt, stmt, 1, 15.0}, {pymt, stmt, 2, 5.0}}));
    EXPECT_EQ(allocDue(tk1), 15.0);
    EXPECT_EQ(allocDue(tk2), 5.0);
    EXPECT_EQ(entry(stmt).feeAmtDueProgPd, 20.0);
    // Working state only: the files keep what they held.
    EXPECT_EQ(firm.readAmount("m7pymalc", tk1, "AMOUNT_DUE"), 0.0);
    EXPECT_EQ(firm.readAmount("m7ledger", stmt, "FEE_AMT_DUE_PROG_PD"), 0.0);
    EXPECT_EQ(
        detailLines(),
        "Client: ACME, Ledger Pymt Ref: 2, Pymt Left Over: $20.00\r\n"
        "Initial Pymt LeftOverAmt for Client: ACME is: $20.00  Pymt Catch-Up pass called...\r\n"
        " After SECOND Pass... Client: ACME has Pymt LeftOverAmt of: $0.00\r\n"
        "Client: ACME, Ledger Ref: 1, RecType: 1  Excess debit of: $15.00\r\n"
        "Client: ACME, Ledger Ref: 1, RecType: 2  Excess debit of: $5.00\r\n");
}

TEST_F(MkLdgDetTest, ThirdPassFillsCategoriesInOrder) {
    firm.addClient("ACME", true);
    const uint32_t stmt = firm.addLedger("ACME", 1, 'S');
    firm.addPymtAlloc("ACME", 1, 1, 30.0);
    firm.addPymtAlloc("ACME", 1, 2, 10.0);
    const uint32_t pymt = firm.addLedger("ACME", 2, 'P');
    firm.close();
    PymtWrtOffInfoObj info;
    info.init();
    info.ledgerPos = pymt;
    info.refNum = 2;
    info.clientId = data::ClientIdObj("ACME");
    info.nonWorking = info.leftOver = 35.0;
    // Only the third pass runs, on statement 1 with 35 left over. Category 1 takes all 30 it owes
    // before category 2 gets the remaining 5, so both leftOver and nonWorking end at 0.
    EXPECT_EQ(MkLdgDetProbe::applyToStatement("ACME", 1, info, MkLdgDetProbe::Pass::Third), 2);
    EXPECT_EQ(firm.ledgerDetails(),
              (std::vector<LedgerDetail>{{pymt, stmt, 1, 30.0}, {pymt, stmt, 2, 5.0}}));
    EXPECT_EQ(info.leftOver, 0.0);
    EXPECT_EQ(info.nonWorking, 0.0);
}

TEST_F(MkLdgDetTest, ALastSingleCentGoesWithTheCurrentShare) {
    firm.addClient("ACME", true);
    const uint32_t stmt = firm.addLedger("ACME", 1, 'S');
    firm.addPymtAlloc("ACME", 1, 1, 10.0);
    firm.addPymtAlloc("ACME", 1, 2, 10.0);
    const uint32_t pymt = firm.addLedger("ACME", 2, 'P');
    firm.addPymtAlloc("ACME", 2, 5, 0.03);
    // The 0.03 has nothing open on category 5. The statement owes equal amounts on categories 1
    // and 2, yet only one record is expected: the whole 0.03 on category 1.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(firm.ledgerDetails(), (std::vector<LedgerDetail>{{pymt, stmt, 1, 0.03}}));
}

TEST_F(MkLdgDetTest, RepeatedApplicationAccumulatesInOneRecord) {
    firm.addClient("ACME", true);
    const uint32_t stmt = firm.addLedger("ACME", 1, 'S');
    firm.addPymtAlloc("ACME", 1, 1, 50.0);
    const uint32_t pymt = firm.addLedger("ACME", 2, 'P');
    firm.addPymtAlloc("ACME", 2, 1, 20.0);  // first pass
    firm.addPymtAlloc("ACME", 2, 9, 30.0);  // spread in the SECOND pass
    // The 30 on category 9 finds nothing open there, so the second pass places it on category 1,
    // the only one still owed. It joins the first pass's 20 in a single 50 record, and the log
    // counts one record.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(firm.ledgerDetails(), (std::vector<LedgerDetail>{{pymt, stmt, 1, 50.0}}));
    EXPECT_NE(firm.log().find("\r\n1 Ledger Detail Records Created\r\n"), std::string::npos);
}

// Two sums that the rules write term by term; grouping them differently moves
// the last bits of the result, and at a half cent the printed cent. The
// expected values are the doubles of the written order.
TEST_F(MkLdgDetTest, PaymentLeftOverAddsCategoriesInOrderThenNonWorking) {
    // 0.000005 + 0.000005 + 0.000005 + 40.00 is 40.000015 as a double; the
    // non-working amount first gives 40.000015000000005. The catch-up pass
    // stores the whole left-over against the statement.
    firm.addClient("ACME", true);
    const uint32_t stmt = firm.addLedger("ACME", 1, 'S');
    firm.addPymtAlloc("ACME", 1, 1, 50.0);
    const uint32_t pymt = firm.addLedger("ACME", 2, 'P');
    for (int16_t c : {3, 4, 5}) firm.addPymtAlloc("ACME", 2, c, 0.000005);
    firm.addPymtAlloc("ACME", 2, 1000, 40.0);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(firm.ledgerDetails(), (std::vector<LedgerDetail>{{pymt, stmt, 1, 40.000015}}));
}

TEST_F(MkLdgDetTest, WriteOffLeftOverAddsFinanceChargeAndTaxesOneByOne) {
    // Allocations 21.005 + 287.43 + 263.04, then the finance charge and taxes
    // 0, 43.73, 12.243, 0 one at a time: 627.4480000000001. After the take of
    // 201.803 that is just above 425.645 and prints "$425.65"; a subtotal of
    // the taxes first gives 627.448 and "$425.64".
    firm.addClient("ACME", true);
    const uint32_t stmt = firm.addLedger("ACME", 1, 'S');
    // The statement owes 201.803 on category 2, which is all the write-off can place. The rest of
    // its left-over shows only in the log line.
    firm.addPymtAlloc("ACME", 1, 2, 201.803);
    const uint32_t writeOff =
        firm.addLedger("ACME", 2, 'W', {{"FEE_TAX_AMOUNT", 43.73}, {"EXP_TAX_AMOUNT", 12.243}});
    firm.addPymtAlloc("ACME", 2, 1, 21.005);
    firm.addPymtAlloc("ACME", 2, 2, 287.43);
    firm.addPymtAlloc("ACME", 2, 1003, 263.04);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(firm.ledgerDetails(), (std::vector<LedgerDetail>{{writeOff, stmt, 2, 201.803}}));
    const std::string lines = detailLines();
    // Only the first detail line is checked: the one that prints the write-off's left-over.
    EXPECT_EQ(lines.substr(0, lines.find("\r\n")),
              "Client: ACME, Ledger WriteOff Ref: 2, WriteOff Left Over: $425.65");
}

TEST_F(MkLdgDetTest, ReversedWriteOffAppliesNothing) {
    firm.addClient("ACME", true);
    firm.addLedger("ACME", 1, 'S');
    firm.addPymtAlloc("ACME", 1, 1, 100.0);
    // A reversed write-off is loaded with no amounts, so its 30 allocation never reaches the
    // statement and no record is made.
    firm.addLedger("ACME", 2, 'W', {{"REVERSED_PYMT", 1LL}});
    firm.addPymtAlloc("ACME", 2, 1, 30.0);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(firm.ledgerDetails().empty());
}

TEST_F(MkLdgDetTest, FeeTaxCreditCoversALaterDebit) {
    struct Case {
        double debit;
        double applied;
        const char* excessLine;
    };
    // s1 carries a fee tax credit of 5 and s2 a fee tax debit. A debit of 3 is covered in full
    // with nothing logged; a debit of 7 takes only the 5 and logs the 2 it lacks. Either way, one
    // category 1024 record goes from s1 to s2.
    const Case cases[] = {
        {3.0, 3.0, ""},
        {7.0, 5.0, "Client: ACME, Ledger Ref: 2, RecType: 1024  Excess debit of: $2.00\r\n"},
    };
    for (const Case& c : cases) {
        // Each case uses its own TestFirm and runs through testing::runRebuild instead of the
        // fixture's det.
        TestFirm own;
        own.addClient("ACME", true);
        const uint32_t s1 = own.addLedger("ACME", 1, 'S', {{"FEE_TAX_AMOUNT_DUE", 5.0}});
        const uint32_t s2 = own.addLedger("ACME", 2, 'S', {{"FEE_TAX_AMOUNT", c.debit}});
        own.close();
        EXPECT_EQ(testing::runRebuild(), 1);
        EXPECT_EQ(own.ledgerDetails(), (std::vector<LedgerDetail>{{s1, s2, 1024, c.applied}}));
        const std::string log = own.log();
        // The log is checked from just past the user line to its end.
        const std::string afterUser = log.substr(log.find("\n\r\n") + 3);
        EXPECT_EQ(afterUser, std::string(c.excessLine) + "1 Ledger Detail Records Created\r\n");
    }
}

TEST_F(MkLdgDetTest, WithoutAllocationByInvoiceFeesMatchAsAGroup) {
    // Receipts are not allocated by invoice, so fees are matched as one group and the 40 allocated
    // to timekeeper 4 is recorded on category 1.
    firm.addClient("ACME", false);
    const uint32_t s1 = firm.addLedger(
        "ACME", 1, 'S',
        {{"STATEMENT_NUMBER", 1LL}, {"DATE", 2460000LL}, {"FEE_AMT_DUE_PROG_PD", 25.0}});
    firm.addArchive("ACME", 1, 2460000, -30.0, {{"REC_TYPE", "F"}, {"TIMEKEEPER", 3LL}});
    const uint32_t s2 = firm.addLedger(
        "ACME", 2, 'S',
        {{"STATEMENT_NUMBER", 2LL}, {"DATE", 2460030LL}, {"FEE_AMT_PYMT_LEFT", 40.0}});
    firm.addPymtAlloc("ACME", 2, 4, 40.0);
    EXPECT_EQ(run(), 1);
    // s1's archived fee credit of 30 is what gets applied. The log first shows 15 of s2's 40 as
    // excess debit, and 40 - 30 = 10 is still unplaced after the catch-up pass.
    EXPECT_EQ(firm.ledgerDetails(), (std::vector<LedgerDetail>{{s1, s2, 1, 30.0}}));
    EXPECT_EQ(detailLines(),
              "Client: ACME, Ledger Ref: 2, Fees (not R/A by inv),  Excess debit of: $15.00\r\n"
              "Client: ACME has left over Fees debits of: $15.00   Catch-Up pass called...\r\n"
              " After Catch-Up pass, Client: ACME had $10.00 in Left Over Fees Debits.\r\n");
}

TEST_F(MkLdgDetTest, LedgerCreditBeyondArchivedCreditIsReported) {
    firm.addClient("ACME", true);
    const uint32_t s1 =
        firm.addLedger("ACME", 1, 'S', {{"STATEMENT_NUMBER", 1LL}, {"DATE", 2460000LL}});
    // The ledger shows a credit of 20 for timekeeper 3 but the archive only 5. The 12 on s2 is
    // still applied, and the shortfall is reported in the log.
    firm.addPymtAlloc("ACME", 1, 3, 0.0, 20.0);  // a ledger credit of 20 for timekeeper 3
    firm.addArchive("ACME", 1, 2460000, -5.0, {{"REC_TYPE", "F"}, {"TIMEKEEPER", 3LL}});
    const uint32_t s2 = firm.addLedger("ACME", 2, 'S');
    firm.addPymtAlloc("ACME", 2, 3, 12.0);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(firm.ledgerDetails(), (std::vector<LedgerDetail>{{s1, s2, 3, 12.0}}));
    EXPECT_EQ(detailLines(),
              "Archive Credit < Ledger Credit - Client: ACME, Ledger Ref: 2, RecType: 3\r\n");
}

TEST_F(MkLdgDetTest, WithoutDetailOptionOnlyForcedLinesAreLogged) {
    // Detail lines are turned off for this test only.
    testing::detailLog(false);
    firm.addClient("ACME", true);
    const uint32_t stmt = firm.addLedger("ACME", 1, 'S');
    firm.addPymtAlloc("ACME", 1, 1, 10.0);
    firm.addPymtAlloc("ACME", 1, 2000, 4.0);  // outside the categories
    const uint32_t pymt = firm.addLedger("ACME", 2, 'P');
    firm.addPymtAlloc("ACME", 2, -1, 3.0);  // outside the categories
    firm.addPymtAlloc("ACME", 2, 1, 25.0);  // 15 left over: a detail line only
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(firm.ledgerDetails(), (std::vector<LedgerDetail>{{pymt, stmt, 1, 10.0}}));
    // Only the header, the user line, the two range warnings and the count remain; the 15
    // left-over line is dropped. maskLogTimes puts fixed text in place of the time and date.
    EXPECT_EQ(
        TestFirm::maskLogTimes(firm.log()),
        "\n\nRebuild Client Ledger Detail 'Apply Detail' option run at hh:mm XM on mm/dd/yy\r\n"
        "   by user: Blank User  for Client: 0.  thru Client: zzzzzzzzzzzz\n\r\n"
        "WARNING: Allocation category out of range skipped (PymAlc) Client: ACME, Ledger Ref: 2, "
        "RecType: -1\r\n"
        "WARNING: Allocation category out of range skipped (PymAlc) Client: ACME, Ledger Ref: 1, "
        "RecType: 2000\r\n"
        "1 Ledger Detail Records Created\r\n");
}

TEST_F(MkLdgDetTest, ARangeWithoutClientsWritesOnlyTheFrame) {
    firm.addClient("ACME", true);
    firm.addClient("ZED", true);
    firm.addLedger("ACME", 1, 'S', {{"FEE_TAX_AMOUNT_DUE", 5.0}});
    firm.addLedger("ACME", 2, 'S', {{"FEE_TAX_AMOUNT", 3.0}});
    firm.close();
    // A fresh engine, since the fixture's run() always covers every client.
    MkLdgDet det;
    // Neither ACME nor ZED falls between M and N, so the fee-tax pair that would make a record is
    // not touched. The log holds only the header, the user line with the range, and a count of 0.
    EXPECT_EQ(det.entryPoint(data::ClientIdObj("M"), data::ClientIdObj("N")), 0);
    EXPECT_TRUE(firm.ledgerDetails().empty());
    const std::string log = TestFirm::maskLogTimes(firm.log());
    EXPECT_EQ(log.substr(log.find("   by user")),
              "   by user: Blank User  for Client: M  thru Client: N\n\r\n"
              "0 Ledger Detail Records Created\r\n");
}

// A clock that moves past the progress interval at every reading: each
// reading gives a report.
uint32_t g_fakeNow = 0;
uint32_t fakeClock() {
    return g_fakeNow += MkLdgDet::kProgressIntervalMs + 1;
}

struct Report {
    long done;
    long total;
    long created;
    std::thread::id thread;
};
std::vector<Report> g_reports;
// Records each report with the thread that made it; the client id is not kept.
void recordReport(long done, long total, long created, const data::ClientIdObj&) {
    g_reports.push_back({done, total, created, std::this_thread::get_id()});
}

// On a firm whose clients have many ledger entries most readings of the
// clock fall inside a client. Every report that falls due there still
// carries the client's position, so the display moves at each interval.
class ProgressTest : public MkLdgDetTest {
  protected:
    static constexpr int kClients = 6;
    void SetUp() override {
        MkLdgDetTest::SetUp();
        // Six clients, none allocating receipts by invoice, each with four statement-and-payment
        // pairs on refs 1/2, 3/4, 5/6 and 7/8. Every payment of 10 covers its statement's 10, so
        // each client yields four records.
        for (int c = 0; c < kClients; ++c) {
            const std::string id = "C" + std::to_string(c);
            firm.addClient(id, false);
            for (int32_t ref = 1; ref <= 8; ref += 2) {
                firm.addLedger(id, ref, 'S', {{"FEE_AMT_PYMT_LEFT", 10.0}});
                firm.addPymtAlloc(id, ref, 1, 10.0);
                firm.addLedger(id, ref + 1, 'P');
                firm.addPymtAlloc(id, ref + 1, 1, 10.0);
            }
        }
    }
};

TEST_F(ProgressTest, EveryReportThatFallsDueCarriesThePosition) {
    g_reports.clear();
    setProgressHook(&recordReport);
    det.setClock(&fakeClock);
    run();
    setProgressHook(nullptr);

    // More reports than clients shows that reports also fall due inside a client. Each report must
    // show done of at least 1, never below the one before, and the last must reach kClients.
    ASSERT_GT(g_reports.size(), static_cast<size_t>(kClients));
    long last = 0;
    for (const Report& r : g_reports) {
        EXPECT_EQ(r.total, kClients);
        EXPECT_GE(r.done, std::max(last, 1L));
        last = r.done;
    }
    EXPECT_EQ(last, kClients);
}

// With two jobs the passes report nothing from their thread: every report
// comes from the calling thread, in client order, and counts only the
// records of clients already written.
TEST_F(ProgressTest, WithTwoJobsReportsComeFromTheCallingThreadInOrder) {
    g_reports.clear();
    setProgressHook(&recordReport);
    det.setClock(&fakeClock);
    det.setJobs(2);
    // Four records for each of the six clients, 24 in all.
    EXPECT_EQ(run(), 4 * kClients);
    setProgressHook(nullptr);

    ASSERT_FALSE(g_reports.empty());
    Report last{0, 0, 0, {}};
    for (const Report& r : g_reports) {
        // Every report comes from the test's own thread.
        EXPECT_EQ(r.thread, std::this_thread::get_id());
        EXPECT_EQ(r.total, kClients);
        EXPECT_GE(r.done, std::max(last.done, 1L));
        EXPECT_GE(r.created, last.created);
        // created counts only clients already written. With done = 3, at most the 4 × 2 = 8
        // records of the first two clients can be counted.
        EXPECT_LE(r.created, 4 * (r.done - 1));
        last = r;
    }
}

}  // namespace
}  // namespace rebuild
