// One client's ledger in memory for the rebuild: the entries of the client's
// ledger set in key order (ascending reference number), each with its payment
// allocations in key order. Read once per client; the passes then work here.
//
// The amount-due fields of the entries and allocations are the passes'
// working state: they start as the files hold them and change as payments,
// write-offs and the clean-up are applied. Nothing writes them back: the run
// puts the ledger and payment-allocation files back from their backups at the
// end, so what the passes leave there was never kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "data/ClientIdObj.h"
#include "rebuild/Category.h"

namespace rebuild {

class EngineFiles;

struct AllocRow {
    uint32_t seqNo = 0;
    int category = 0;  // RECORD_TYPE, as stored (may be out of range)
    double amount = 0.0;
    double amountDue = 0.0;
};

struct LedgerRow {
    uint32_t seqNo = 0;
    int32_t refNum = 0;
    LedgerType type = LedgerType::None;
    bool progress = false;  // PROGRESS_SW
    bool reversed = false;  // REVERSED_PYMT
    int32_t statementNumber = 0;
    long date = 0;
    data::ClientIdObj caseId;  // as the entry stores it
    double feeAmtPymtLeft = 0.0;
    double feeAmtDueProgPd = 0.0;
    double expenseAmount = 0.0;
    double expenseAmountDue = 0.0;
    double advanceAmount = 0.0;
    double advanceAmountDue = 0.0;
    double feeTaxAmount = 0.0;
    double feeTaxAmountDue = 0.0;
    double expTaxAmount = 0.0;
    double expTaxAmountDue = 0.0;
    double advTaxAmount = 0.0;
    double advTaxAmountDue = 0.0;
    double finchgAmount = 0.0;
    double finchgAmountDue = 0.0;
    size_t firstAlloc = 0;  // the entry's allocations in ClientLedger::allocs_
    size_t allocCount = 0;
};

class ClientLedger {
  public:
    static constexpr size_t kNoRow = static_cast<size_t>(-1);

    // Reads the ledger set of the files' current client and the client's
    // payment allocations, and makes no entry current. Storage is kept from
    // client to client.
    void load(EngineFiles& files);

    size_t size() const { return count_; }
    LedgerRow& row(size_t i) { return rows_[i]; }
    // The entry with reference number ref, or kNoRow.
    size_t find(int32_t ref) const;
    std::span<AllocRow> allocsOf(const LedgerRow& row) {
        return {allocs_.data() + row.firstAlloc, row.allocCount};
    }

    // The entry the loading operations read (the ledger's current record, as
    // the passes see it).
    void setCurrent(size_t i) { current_ = i; }
    LedgerRow& current() { return rows_[current_]; }
    size_t currentIndex() const { return current_; }

  private:
    std::vector<LedgerRow> rows_;  // the first count_ are this client's
    size_t count_ = 0;
    std::vector<AllocRow> allocs_;
    size_t current_ = kNoRow;
};

}  // namespace rebuild
