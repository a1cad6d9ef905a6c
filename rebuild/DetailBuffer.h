// The ledger-detail records one client's rebuild posts, kept in memory until
// the client is done and then written in the order they were first posted.
// Postings to the same (paying entry, statement, category) add up in one
// record, so they are found again by that key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rebuild/Category.h"

namespace rebuild {

struct PendingDetail {
    uint32_t mainSeqNo = 0;
    uint32_t applyToSeqNo = 0;
    CategoryCode category = 0;
    double amount = 0.0;
    uint32_t storedSeqNo = 0;  // a record the file held before the run, or 0
};

class DetailBuffer {
  public:
    // The record with this key, or null.
    PendingDetail* find(uint32_t mainSeqNo, uint32_t applyToSeqNo, CategoryCode category);
    // Appends d, whose key is not held yet.
    void insert(const PendingDetail& d);
    std::span<const PendingDetail> inOrder() const { return details_; }
    // Empties the buffer; its storage is kept for the next client.
    void clear();

  private:
    size_t slotOf(uint32_t mainSeqNo, uint32_t applyToSeqNo, CategoryCode category) const;
    void rehash(size_t slots);

    std::vector<PendingDetail> details_;
    // Open addressing: index + 1 into details_, 0 for a free slot; the size
    // is a power of two and at least twice the number of records.
    std::vector<uint32_t> slots_;
};

}  // namespace rebuild
