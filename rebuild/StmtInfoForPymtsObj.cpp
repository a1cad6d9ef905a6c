/*
 * Fills one statement's per-category billed and applied amounts, and its group totals, from the
 * ledger's current row and the payment allocations made against it. load resets everything and
 * sums the allocation rows by category. When the client is not allocated by invoice and a payment
 * is applied, it then puts the statement's own group amounts in place of the fee, expense and
 * advance categories. Last it sets the tax and finance-charge amounts. The ledger must already
 * stand on the statement, because current() is read first.
 */
#include "rebuild/StmtInfoForPymtsObj.h"

#include "common/textutil.h"
#include "common/trace.h"
#include "rebuild/ClientLedger.h"

namespace rebuild {

void StmtInfoForPymtsObj::load(ClientLedger& book, LedgerType infoType) {
    MK_TRACE("StmtInfoForPymtsObj::load");
    const LedgerRow& stmt = book.current();

    // The reset is needed because the same object is reloaded for each statement, and the sums
    // below add to whatever is there.
    present.clear(billed, applied);
    feesBilled = feesDue = expensesBilled = expensesDue = advancesBilled = advancesDue = 0.0;

    // The amounts add up: two allocation rows of one category, say 60.0 and 20.0, give that
    // category 80.0 billed.
    book.forEachUsableAlloc(stmt.refNum, [&](const AllocRow& alloc, int c) {
        present.add(c);
        billed[c] += alloc.amount;
        applied[c] += alloc.amountDue;
    });

    const bool progress = stmt.progress;
    // Without allocation by invoice a payment sees all fees as one category,
    // all expenses as 1003 and all advances as 1013.
    if (!book.raByInvoice() && infoType == LedgerType::Payment) {
        // Only the categories the allocations filled are zeroed, so allocation sums are not mixed
        // with the statement totals set next.
        for (int c : present.range(kFirstCategory, kLastAdvance)) billed[c] = applied[c] = 0.0;
        // On a progress statement no fee category is added, and feesBilled and feesDue stay 0.0.
        if (!progress) {
            present.add(kFirstCategory);
            billed[kFirstCategory] = stmt.feeAmtPymtLeft;
            applied[kFirstCategory] = stmt.feeAmtDueProgPd;
        }
        present.add(kFirstExpense);
        present.add(kFirstAdvance);
        billed[kFirstExpense] = stmt.expenseAmount;
        applied[kFirstExpense] = stmt.expenseAmountDue;
        billed[kFirstAdvance] = stmt.advanceAmount;
        applied[kFirstAdvance] = stmt.advanceAmountDue;
    }

    for (int c = kFinanceCharge; c <= kAdvanceTax; ++c) present.add(c);
    billed[kFeeTax] = stmt.feeTaxAmount;
    applied[kFeeTax] = stmt.feeTaxAmountDue;
    billed[kFinanceCharge] = stmt.finchgAmount;
    applied[kFinanceCharge] = stmt.finchgAmountDue;
    billed[kExpenseTax] = stmt.expTaxAmount;
    applied[kExpenseTax] = stmt.expTaxAmountDue;
    billed[kAdvanceTax] = stmt.advTaxAmount;
    applied[kAdvanceTax] = stmt.advTaxAmountDue;

    if (!progress) {
        feesBilled = stmt.feeAmtPymtLeft;
        feesDue = stmt.feeAmtDueProgPd;
    }
    expensesBilled = stmt.expenseAmount;
    expensesDue = stmt.expenseAmountDue;
    advancesBilled = stmt.advanceAmount;
    advancesDue = stmt.advanceAmountDue;
}

}  // namespace rebuild
