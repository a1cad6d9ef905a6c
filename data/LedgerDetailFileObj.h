// The ledger detail file m7ldgdet: one record per (paying entry, statement,
// category code) with the amount applied; what the rebuild produces.
#pragma once

#include <cstdint>
#include <string>

#include "data/FileDefObject.h"
#include "data/KeyedFileObj.h"
#include "data/KeyedRecObj.h"

namespace data {

inline constexpr const char* kLedgerDetailFileName = "m7ldgdet";

class LedgerDetailRecObj : public KeyedRecObj {
  public:
    explicit LedgerDetailRecObj(KeyedFileObj* owner = nullptr);
    static FileDefObject& fileDef();
};

// Keys: 1 MAIN_SEQNO + APPLYTO_SEQNO + RECORD_TYPE, unique; 2 APPLYTO_SEQNO,
// duplicates.
class LedgerDetailFileObj : public KeyedFileObj {
  public:
    explicit LedgerDetailFileObj(uint32_t flags = 0);
    // The same layout under another base name (a file being built to
    // replace m7ldgdet).
    LedgerDetailFileObj(const std::string& name, uint32_t flags);
    LedgerDetailRecObj& record() { return static_cast<LedgerDetailRecObj&>(defaultRecord()); }
};

}  // namespace data
