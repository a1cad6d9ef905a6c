// A record buffer laid out by its file type's FileDefObject: a zero-filled
// byte buffer of the fixed record length. Flat files use it as it is; keyed
// records derive from it (KeyedRecObj).
#pragma once

#include <cstdint>
#include <vector>

#include "data/FileDefObject.h"

namespace data {

class MainRecObj {
  public:
    // Flat record of `def`'s fixed length.
    explicit MainRecObj(const FileDefObject& def);
    // A bare buffer of `length` bytes without field table (text lines).
    explicit MainRecObj(uint32_t length);
    MainRecObj(const MainRecObj&) = default;
    MainRecObj& operator=(const MainRecObj& other);
    virtual ~MainRecObj();

    // Hooks run by MainFileObj after reading and before writing.
    virtual void afterRead() {}
    virtual void beforeWrite() {}
    // A flat record whose first byte is '*' counts as deleted.
    virtual bool isDeleted() const;
    // Zero-fills the buffer.
    virtual void initializeRecord();

    // The layout; null for a bare buffer.
    const FileDefObject* layout() const { return def_; }
    uint8_t* buffer() { return buf_.data(); }
    const uint8_t* buffer() const { return buf_.data(); }
    uint32_t length() const { return static_cast<uint32_t>(buf_.size()); }

  private:
    const FileDefObject* def_ = nullptr;
    std::vector<uint8_t> buf_;
};

}  // namespace data
