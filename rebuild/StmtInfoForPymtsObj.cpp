#include "rebuild/StmtInfoForPymtsObj.h"

#include "common/textutil.h"
#include "common/trace.h"
#include "rebuild/EngineFiles.h"
#include "rebuild/fields.h"

namespace rebuild {

void StmtInfoForPymtsObj::load(EngineFiles& files, LedgerType infoType) {
    MK_TRACE("StmtInfoForPymtsObj::load");
    const LedgerFields& lf = LedgerFields::get();
    const PymtAllocFields& pf = PymtAllocFields::get();
    data::LedgerRecObj& stmt = files.ledger().record();

    present.clear(billed, applied);
    feesBilled = feesDue = expensesBilled = expensesDue = advancesBilled = advancesDue = 0.0;

    const long stmtRef = lf.referenceNumber.get(stmt);
    files.forEachUsableAlloc(stmtRef, [&](const data::PymtAllocRecObj& rec, int c) {
        present.add(c);
        billed[c] += pf.amount.get(rec);
        applied[c] += pf.amountDue.get(rec);
    });

    const bool progress = lf.progressSw.get(stmt);
    // Without allocation by invoice a payment sees all fees as one category,
    // all expenses as 1003 and all advances as 1013.
    if (!files.raByInvoice() && infoType == LedgerType::Payment) {
        for (int c : present.range(kFirstCategory, kLastAdvance)) billed[c] = applied[c] = 0.0;
        if (!progress) {
            present.add(kFirstCategory);
            billed[kFirstCategory] = lf.feeAmtPymtLeft.get(stmt);
            applied[kFirstCategory] = lf.feeAmtDueProgPd.get(stmt);
        }
        present.add(kFirstExpense);
        present.add(kFirstAdvance);
        billed[kFirstExpense] = lf.expenseAmount.get(stmt);
        applied[kFirstExpense] = lf.expenseAmountDue.get(stmt);
        billed[kFirstAdvance] = lf.advanceAmount.get(stmt);
        applied[kFirstAdvance] = lf.advanceAmountDue.get(stmt);
    }

    for (int c = kFinanceCharge; c <= kAdvanceTax; ++c) present.add(c);
    billed[kFeeTax] = lf.feeTaxAmount.get(stmt);
    applied[kFeeTax] = lf.feeTaxAmountDue.get(stmt);
    billed[kFinanceCharge] = lf.finchgAmount.get(stmt);
    applied[kFinanceCharge] = lf.finchgAmountDue.get(stmt);
    billed[kExpenseTax] = lf.expTaxAmount.get(stmt);
    applied[kExpenseTax] = lf.expTaxAmountDue.get(stmt);
    billed[kAdvanceTax] = lf.advTaxAmount.get(stmt);
    applied[kAdvanceTax] = lf.advTaxAmountDue.get(stmt);

    if (!progress) {
        feesBilled = lf.feeAmtPymtLeft.get(stmt);
        feesDue = lf.feeAmtDueProgPd.get(stmt);
    }
    expensesBilled = lf.expenseAmount.get(stmt);
    expensesDue = lf.expenseAmountDue.get(stmt);
    advancesBilled = lf.advanceAmount.get(stmt);
    advancesDue = lf.advanceAmountDue.get(stmt);
}

}  // namespace rebuild
