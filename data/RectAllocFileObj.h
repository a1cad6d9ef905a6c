// The receipt allocation file m7rctalc: per client and timekeeper, the
// amounts billed and paid.
#pragma once

#include <cstdint>

#include "data/FileDefObject.h"
#include "data/KeyedFileObj.h"
#include "data/KeyedRecObj.h"

namespace data {

class ClientFileObj;

inline constexpr const char* kRectAllocFileName = "m7rctalc";

class RectAllocRecObj : public KeyedRecObj {
  public:
    explicit RectAllocRecObj(KeyedFileObj* owner = nullptr);
    static FileDefObject& fileDef();
};

// Key 1: CASE_ID + RECORD_TYPE (timekeeper), unique.
class RectAllocFileObj : public KeyedFileObj {
  public:
    RectAllocFileObj(ClientFileObj& parent, uint32_t flags = 0);

    // The parent's current client's allocations in timekeeper order
    // (saved-set slot 0, prefix CASE_ID).
    int stepByClient(int direction);

    RectAllocRecObj& record() { return static_cast<RectAllocRecObj&>(defaultRecord()); }
    ClientFileObj& parent() const { return parent_; }

  private:
    ClientFileObj& parent_;
};

}  // namespace data
