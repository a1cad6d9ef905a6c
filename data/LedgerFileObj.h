// The client ledger file m7ledger: statements ('S'), payments ('P'),
// write-offs ('W') and other entries with their amounts and amounts due.
#pragma once

#include <cstdint>

#include "data/FileDefObject.h"
#include "data/KeyedFileObj.h"
#include "data/KeyedRecObj.h"

namespace data {

class ClientFileObj;

inline constexpr const char* kLedgerFileName = "m7ledger";

class LedgerRecObj : public KeyedRecObj {
  public:
    explicit LedgerRecObj(KeyedFileObj* owner = nullptr);
    LedgerRecObj(const LedgerRecObj& other) = default;
    // Copies every byte after the system prefix; the target keeps its own
    // _DELETE_FLAG, _SEQUENCE_NO and _VXI_INTERNAL.
    LedgerRecObj& operator=(const LedgerRecObj& other);
    static FileDefObject& fileDef();
};

// Keys: 1 CASE_ID + REFERENCE_NUMBER, unique; 2 CASE_ID + RECORD_TYPE +
// STATEMENT_NUMBER, duplicates; 3 STATEMENT_NUMBER + RECORD_TYPE +
// REFERENCE_NUMBER, duplicates.
class LedgerFileObj : public KeyedFileObj {
  public:
    LedgerFileObj(ClientFileObj& parent, uint32_t flags = 0);

    // Steps through the ledger records of the parent's current client in the
    // order of the current key (saved-set slot 0, prefix CASE_ID). 0 without
    // touching the file when the client's LEDG_REFERENCE_NUM is 0.
    int stepByClient(int direction);

    LedgerRecObj& record() { return static_cast<LedgerRecObj&>(defaultRecord()); }
    ClientFileObj& parent() const { return parent_; }

  private:
    ClientFileObj& parent_;
};

}  // namespace data
