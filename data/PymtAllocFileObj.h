// The payment allocation file m7pymalc: each ledger entry split into amounts
// per category code (RECORD_TYPE), with the part already applied (AMOUNT_DUE).
#pragma once

#include <cstdint>

#include "data/FileDefObject.h"
#include "data/KeyedFileObj.h"
#include "data/KeyedRecObj.h"

namespace data {

class LedgerFileObj;

inline constexpr const char* kPymtAllocFileName = "m7pymalc";

class PymtAllocRecObj : public KeyedRecObj {
  public:
    explicit PymtAllocRecObj(KeyedFileObj* owner = nullptr);
    static FileDefObject& fileDef();
};

// Key 1: CASE_ID + REFERENCE_NUMBER + RECORD_TYPE, unique.
class PymtAllocFileObj : public KeyedFileObj {
  public:
    PymtAllocFileObj(LedgerFileObj& parent, uint32_t flags = 0);

    // Steps through the allocations of the parent's current ledger record
    // (saved-set slot 0, prefix CASE_ID + REFERENCE_NUMBER) on the current key.
    int stepByLedger(int direction);

    PymtAllocRecObj& record() { return static_cast<PymtAllocRecObj&>(defaultRecord()); }
    LedgerFileObj& parent() const { return parent_; }

  private:
    LedgerFileObj& parent_;
};

}  // namespace data
