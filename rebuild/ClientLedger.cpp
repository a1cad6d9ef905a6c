#include "rebuild/ClientLedger.h"

#include <algorithm>

#include "common/trace.h"
#include "rebuild/EngineFiles.h"
#include "rebuild/fields.h"

namespace rebuild {

void ClientLedger::load(EngineFiles& files) {
    MK_TRACE("ClientLedger::load");
    const LedgerFields& lf = LedgerFields::get();
    const PymtAllocFields& pf = PymtAllocFields::get();
    count_ = 0;
    allocs_.clear();
    current_ = kNoRow;

    data::LedgerFileObj& ledger = files.ledger();
    files.selectClientLedgerSet();
    for (int more = ledger.stepSet(data::kStepFirst); more;
         more = ledger.stepSet(data::kStepNext)) {
        if (count_ == rows_.size()) rows_.emplace_back();
        LedgerRow& r = rows_[count_++];
        const data::LedgerRecObj& rec = ledger.record();
        r.seqNo = rec.seqNo();
        r.refNum = lf.referenceNumber.get(rec);
        r.type = lf.typeOf(rec);
        r.progress = lf.progressSw.get(rec);
        r.reversed = lf.reversedPymt.get(rec);
        r.statementNumber = lf.statementNumber.get(rec);
        r.date = lf.date.getNum(rec);
        r.caseId = lf.caseId.get(rec);
        r.feeAmtPymtLeft = lf.feeAmtPymtLeft.get(rec);
        r.feeAmtDueProgPd = lf.feeAmtDueProgPd.get(rec);
        r.expenseAmount = lf.expenseAmount.get(rec);
        r.expenseAmountDue = lf.expenseAmountDue.get(rec);
        r.advanceAmount = lf.advanceAmount.get(rec);
        r.advanceAmountDue = lf.advanceAmountDue.get(rec);
        r.feeTaxAmount = lf.feeTaxAmount.get(rec);
        r.feeTaxAmountDue = lf.feeTaxAmountDue.get(rec);
        r.expTaxAmount = lf.expTaxAmount.get(rec);
        r.expTaxAmountDue = lf.expTaxAmountDue.get(rec);
        r.advTaxAmount = lf.advTaxAmount.get(rec);
        r.advTaxAmountDue = lf.advTaxAmountDue.get(rec);
        r.finchgAmount = lf.finchgAmount.get(rec);
        r.finchgAmountDue = lf.finchgAmountDue.get(rec);
        r.firstAlloc = 0;
        r.allocCount = 0;
    }

    // The client's allocations in one walk on key 1 (CASE_ID +
    // REFERENCE_NUMBER + RECORD_TYPE): the allocations of an entry are the
    // run of its reference number, in the order the entry's own walk would
    // give them. Entries and allocations both ascend by reference number.
    data::PymtAllocFileObj& allocs = files.pymtAlloc();
    allocs.changeSet(0);
    allocs.keyBuilder().reset();
    allocs.keyBuilder().appendText(files.clientCaseId());
    size_t i = 0;
    for (int more = count_ > 0 ? allocs.stepSet(data::kStepFirst) : 0; more;
         more = allocs.stepSet(data::kStepNext)) {
        const data::PymtAllocRecObj& rec = allocs.record();
        const int32_t ref = pf.referenceNumber.get(rec);
        while (i < count_ && rows_[i].refNum < ref) ++i;
        if (i == count_) break;                // beyond the last entry
        if (rows_[i].refNum != ref) continue;  // no entry has this reference
        LedgerRow& r = rows_[i];
        if (r.allocCount == 0) r.firstAlloc = allocs_.size();
        ++r.allocCount;
        allocs_.push_back(
            {rec.seqNo(), pf.recordType.get(rec), pf.amount.get(rec), pf.amountDue.get(rec)});
    }
}

size_t ClientLedger::find(int32_t ref) const {
    const auto end = rows_.begin() + static_cast<std::ptrdiff_t>(count_);
    const auto it = std::lower_bound(rows_.begin(), end, ref,
                                     [](const LedgerRow& r, int32_t v) { return r.refNum < v; });
    return it != end && it->refNum == ref ? static_cast<size_t>(it - rows_.begin()) : kNoRow;
}

}  // namespace rebuild
