/*
 * Fills a StmtInfoForCreditsObj from the client ledger's current entry, a statement. load resets
 * every field, then either takes only the fee tax of a duplicate progress statement or does a full
 * load. The full load walks the usable payment allocations, adds the record's finance charge and
 * tax differences, sets the group balances and reads the archived credit lines. Without allocation
 * by invoice, categories are collapsed.
 */
#include "rebuild/StmtInfoForCreditsObj.h"

#include "common/money.h"
#include "common/textutil.h"
#include "common/trace.h"
#include "rebuild/ClientLedger.h"

namespace rebuild {

using common::isNegative;
using common::isPositive;

double* StmtInfoForCreditsObj::groupBalanceOf(int c) {
    switch (groupOf(c)) {
        case CategoryGroup::Fees:
            return &feeBalance;
        case CategoryGroup::Expenses:
            return &expenseBalance;
        case CategoryGroup::Advances:
            return &advanceBalance;
        case CategoryGroup::FinanceCharge:
            return &finChgBalance;
        default:
            return nullptr;
    }
}

// A fee tax of 5 with 8 due gives d = -3, a ledger credit at that category.
void StmtInfoForCreditsObj::addDifference(int c, double amount, double due) {
    const double d = amount - due;
    if (isNegative(d) || isPositive(d)) present.add(c);
    if (isNegative(d)) ledgerCredit[c] += d;
    if (isPositive(d)) debit[c] += d;
}

void StmtInfoForCreditsObj::load(ClientLedger& book) {
    MK_TRACE("StmtInfoForCreditsObj::load");
    // Cleared first so nothing of a statement loaded before survives, the early return included.
    present.clear(ledgerCredit, debit, archiveCredit);
    feeBalance = expenseBalance = advanceBalance = finChgBalance = 0.0;
    refNum = 0;
    ledgerPos = 0;

    const LedgerRow& stmt = book.current();
    if (stmt.progress && book.isDuplicateProgressStmt(book.currentIndex())) {
        refNum = stmt.refNum;
        ledgerPos = stmt.seqNo;
        addDifference(kFeeTax, stmt.feeTaxAmount, stmt.feeTaxAmountDue);
        return;
    }

    const bool byInvoice = book.raByInvoice();
    // Every usable allocation marks its category present, even with nothing owing. A negative
    // difference, an overpayment, becomes ledger credit only for clients allocated by invoice.
    book.forEachUsableAlloc(stmt.refNum, [&](const AllocRow& alloc, int c) {
        if (!byInvoice) c = collapsedCategory(c);
        const double d = alloc.amount - alloc.amountDue;
        present.add(c);
        if (byInvoice && isNegative(d)) ledgerCredit[c] += d;
        if (isPositive(d)) debit[c] += d;
    });

    addDifference(kFinanceCharge, stmt.finchgAmount, stmt.finchgAmountDue);
    addDifference(kFeeTax, stmt.feeTaxAmount, stmt.feeTaxAmountDue);
    addDifference(kExpenseTax, stmt.expTaxAmount, stmt.expTaxAmountDue);
    addDifference(kAdvanceTax, stmt.advTaxAmount, stmt.advTaxAmountDue);

    // A progress statement keeps a fee balance of zero. E.g. 40 left less 15 due gives 25, and an
    // advance of 2 less 5 due gives -3, in credit.
    if (!stmt.progress) feeBalance = stmt.feeAmtPymtLeft - stmt.feeAmtDueProgPd;
    expenseBalance = stmt.expenseAmount - stmt.expenseAmountDue;
    advanceBalance = stmt.advanceAmount - stmt.advanceAmountDue;
    finChgBalance = stmt.finchgAmount - stmt.finchgAmountDue;

    loadArchiveCredits(book);

    refNum = stmt.refNum;
    ledgerPos = stmt.seqNo;
}

void StmtInfoForCreditsObj::loadArchiveCredits(ClientLedger& book) {
    const LedgerRow& stmt = book.current();
    const bool byInvoice = book.raByInvoice();
    const bool progress = stmt.progress;
    const long stmtDate = stmt.date;
    const long stmtRef = stmt.refNum;

    for (const ArchLine& line : book.archOf(stmt)) {
        const double amount = line.amount;
        // Only credits of this statement count; the same number on another
        // date is another statement.
        if (line.statementDate != stmtDate || !isNegative(amount)) continue;

        // Only tcode types 0 and 5 map fee and cost lines; any other line stays at 0 unless tcode
        // type 9 makes it finance charge.
        const int tcodeType = line.tcodeType;
        const bool ordinary = tcodeType == 0 || tcodeType == 5;
        const char recType = line.recType;
        int c = 0;
        if (recType == 'F' && ordinary) {
            c = kFirstCategory;
            if (byInvoice) {
                c = line.timekeeper;
                if (!isTimekeeper(c)) {
                    book.warnBadRecord(
                        WarnedFile::Arch, line.seqNo,
                        common::fmt("WARNING: Archive timekeeper out of range skipped Client: %s, "
                                    "Ledger Ref: %ld, Timekeeper: %d",
                                    book.caseId().c_str(), stmtRef, c));
                    continue;
                }
            }
        }
        if (recType == 'C' && ordinary) {
            const char kind = line.expenseAdvance;
            if (kind == 'E' || kind == 'A') {
                const int costType = line.costType;
                if (byInvoice && (costType < 0 || costType > kLastCostType)) {
                    book.warnBadRecord(
                        WarnedFile::Arch, line.seqNo,
                        common::fmt("WARNING: Archive cost type out of range skipped Client: %s, "
                                    "Ledger Ref: %ld, Cost Type: %d",
                                    book.caseId().c_str(), stmtRef, costType));
                    continue;
                }
                // E.g. an expense of cost type 4 goes to 1007 by invoice and 1003 otherwise; an
                // advance of cost type 3 to 1016 or 1013.
                c = (kind == 'E' ? kFirstExpense : kFirstAdvance) + (byInvoice ? costType : 0);
            }
        }
        if (tcodeType == 9) c = kFinanceCharge;
        // A fee credit of a progress statement is never counted.
        if (progress && isTimekeeper(c)) {
            // Logged once for each such line, so two fee credits give two warnings.
            book.logLine(
                true,
                common::fmt("WARNING: Duplicate Stmt Num/Date for Client: %s, Ledger Ref: %ld",
                            book.caseId().c_str(), stmtRef));
            c = 0;
        }
        if (c != 0) {
            present.add(c);
            archiveCredit[c] += amount;
        }
    }
}

}  // namespace rebuild
