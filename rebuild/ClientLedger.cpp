/*
 * Loads one client's ledger into memory. The ledger entries go into reusable rows, then come the
 * payment allocations matched to entries by reference number, the archived lines of statements,
 * and, when needed, the receipt allocations. Rows, allocations and archive lines sit in flat
 * arrays, and each row records where its allocation and archive runs begin and how long they are.
 * Log lines go straight to log_ when it is set; otherwise kept_ holds them until writeLog copies
 * them out.
 */
#include "rebuild/ClientLedger.h"

#include <algorithm>

#include "common/textutil.h"
#include "common/trace.h"
#include "rebuild/EngineFiles.h"
#include "rebuild/ModSeqAsciiFileObj.h"
#include "rebuild/fields.h"

namespace rebuild {

void ClientLedger::load(EngineFiles& files) {
    MK_TRACE("ClientLedger::load");
    const LedgerFields& lf = LedgerFields::get();
    const PymtAllocFields& pf = PymtAllocFields::get();
    const ClientFields& cf = ClientFields::get();
    // rows_ is not cleared: count_ marks how many rows are live, so slots past count_ keep stale
    // data from an earlier load.
    count_ = 0;
    allocs_.clear();
    arch_.clear();
    receipts_.clear();
    current_ = kNoRow;

    const data::ClientRecObj& client = files.client().record();
    caseId_ = cf.caseId.text(client);
    clientId_ = cf.caseId.get(client);
    raByInvoice_ = cf.raByInvoice.get(client);
    hasLedgerRef_ = cf.ledgReferenceNum.get(client) != 0;

    data::LedgerFileObj& ledger = files.ledger();
    files.selectClientLedgerSet();
    bool payments = false;
    for (int more = ledger.stepSet(data::kStepFirst); more;
         more = ledger.stepSet(data::kStepNext)) {
        // A row is appended only when every existing slot is in use; the code below overwrites
        // each field, including the run starts and counts.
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
        r.firstArch = 0;
        r.archCount = 0;
        if (r.type == LedgerType::Payment) payments = true;
    }

    // The client's allocations in one walk on key 1 (CASE_ID +
    // REFERENCE_NUMBER + RECORD_TYPE): the allocations of an entry are the
    // run of its reference number, in the order the entry's own walk would
    // give them. Entries and allocations both ascend by reference number.
    data::PymtAllocFileObj& allocs = files.pymtAlloc();
    allocs.changeSet(0);
    allocs.keyBuilder().reset();
    allocs.keyBuilder().appendText(caseId_);
    size_t i = 0;
    // With no entries the walk is skipped, so allocs_ stays empty.
    for (int more = count_ > 0 ? allocs.stepSet(data::kStepFirst) : 0; more;
         more = allocs.stepSet(data::kStepNext)) {
        const data::PymtAllocRecObj& rec = allocs.record();
        const int32_t ref = pf.referenceNumber.get(rec);
        while (i < count_ && rows_[i].refNum < ref) ++i;
        if (i == count_) break;                // beyond the last entry
        if (rows_[i].refNum != ref) continue;  // no entry has this reference
        LedgerRow& r = rows_[i];
        // Allocations for one reference arrive together, so the first one fixes the row's start in
        // allocs_ and the rest follow contiguously.
        if (r.allocCount == 0) r.firstAlloc = allocs_.size();
        ++r.allocCount;
        allocs_.push_back(
            {rec.seqNo(), pf.recordType.get(rec), pf.amount.get(rec), pf.amountDue.get(rec)});
    }

    // The credit phase reads the archived lines of every statement but a
    // progress statement that another with its number and date follows.
    for (size_t k = 0; k < count_; ++k) {
        LedgerRow& r = rows_[k];
        if (r.type == LedgerType::Statement && !(r.progress && isDuplicateProgressStmt(k)))
            loadArchive(files, r);
    }
    // Only a payment of a client that allocates receipts by invoice can need
    // what the timekeepers are owed.
    if (raByInvoice_ && payments) loadReceipts(files);
}

void ClientLedger::loadArchive(EngineFiles& files, LedgerRow& stmt) {
    const ArchFields& af = ArchFields::get();
    // Key 2 of the archive: BILL_STMT_NUMBER + CASE_ID.
    data::ArchFileObj& arch = files.arch();
    arch.keyBuilder().reset();
    arch.keyBuilder().appendLong(stmt.statementNumber);
    arch.keyBuilder().appendText(stmt.caseId.text());
    // arch_ is shared by all statements; one walk appends each statement's lines, so they form a
    // single contiguous run.
    stmt.firstArch = arch_.size();
    for (int more = arch.stepSet(data::kStepFirst); more; more = arch.stepSet(data::kStepNext)) {
        const data::ArchRecObj& line = arch.record();
        ArchLine& a = arch_.emplace_back();
        a.seqNo = line.seqNo();
        a.recType = af.recType.get(line);
        a.expenseAdvance = af.expenseAdvance.get(line);
        a.timekeeper = af.timekeeper.get(line);
        a.tcodeType = af.tcodeType.get(line);
        a.costType = af.categoryCostType.get(line);
        a.statementDate = af.statementDate.getNum(line);
        a.amount = af.amount.get(line);
    }
    stmt.archCount = arch_.size() - stmt.firstArch;
}

void ClientLedger::loadReceipts(EngineFiles& files) {
    const RectAllocFields& rf = RectAllocFields::get();
    data::RectAllocFileObj& receipts = files.rectAlloc();
    receipts.resetPosition();
    for (int more = receipts.stepByClient(data::kStepFirst); more;
         more = receipts.stepByClient(data::kStepNext)) {
        const data::RectAllocRecObj& rec = receipts.record();
        receipts_.push_back(
            {rec.seqNo(), rf.recordType.get(rec), rf.tdAmtBilled.get(rec), rf.tdAmtPaid.get(rec)});
    }
}

size_t ClientLedger::find(int32_t ref) const {
    const auto end = rows_.begin() + static_cast<std::ptrdiff_t>(count_);
    const auto it = std::lower_bound(rows_.begin(), end, ref,
                                     [](const LedgerRow& r, int32_t v) { return r.refNum < v; });
    // kNoRow means no live row carries ref; rows past count_ are never searched.
    return it != end && it->refNum == ref ? static_cast<size_t>(it - rows_.begin()) : kNoRow;
}

bool ClientLedger::isDuplicateProgressStmt(size_t i) const {
    const LedgerRow& stmt = rows_[i];
    // Rows that are not statements are skipped, and the first later statement alone decides the
    // result, so a matching statement further on is ignored.
    for (size_t k = i + 1; k < count_; ++k) {
        const LedgerRow& next = rows_[k];
        if (next.type != LedgerType::Statement) continue;
        return next.statementNumber == stmt.statementNumber && next.date == stmt.date;
    }
    return false;
}

void ClientLedger::logLine(bool always, std::string text) {
    if (log_)
        log_->writeLine(always, text);
    else
        kept_.emplace_back(always, std::move(text));
}

void ClientLedger::writeLog(ModSeqAsciiFileObj& log) {
    // Lines are copied out in the order they were logged, and kept_ is emptied so that a later
    // call does not write them again.
    for (const auto& [always, text] : kept_) log.writeLine(always, text);
    kept_.clear();
}

void ClientLedger::warnBadRecord(WarnedFile file, uint32_t seqNo, std::string text) {
    // The .second of insert is false when this file and sequence number were already recorded, so
    // each bad record warns at most once while warned_ holds it.
    if (!warned_->insert({file, seqNo}).second) return;
    logLine(true, std::move(text));
}

bool ClientLedger::allocCategoryUsable(const AllocRow& alloc, long ledgerRef) {
    // A valid category needs no warning; otherwise the record is reported and false tells the
    // caller to skip it.
    if (isValidCategory(alloc.category)) return true;
    warnBadRecord(WarnedFile::PymtAlloc, alloc.seqNo,
                  common::fmt("WARNING: Allocation category out of range skipped (PymAlc) Client: "
                              "%s, Ledger Ref: %ld, RecType: %d",
                              caseId_.c_str(), ledgerRef, alloc.category));
    return false;
}

}  // namespace rebuild
