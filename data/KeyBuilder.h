// Builds a key in record layout, one segment after the other, for the current
// key of a keyed file: each append fills the current segment and moves on to
// the next. A text shorter than its segment leaves NUL bytes behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/FileDefObject.h"

namespace data {

class KeyBuilder {
  public:
    explicit KeyBuilder(const FileDefObject& def);

    // Lays later appends out for key `key`; the contents stay until reset().
    void attach(int key);
    // Cursor to the start, buffer zeroed, segment counter 1.
    void reset();

    void appendText(std::string_view text);
    void appendLong(int32_t value);
    void appendShort(int16_t value);
    void appendBytes(const void* bytes, size_t n);

    const uint8_t* data() const { return buf_.data(); }
    // Bytes appended so far (the prefix length of a set).
    size_t length() const { return cursor_; }
    int key() const { return key_; }

  private:
    // Length of the current segment; aborts past the key's last segment.
    size_t takeSegment();

    const FileDefObject& def_;
    std::vector<uint8_t> buf_;
    size_t cursor_ = 0;
    int segment_ = 1;
    int key_ = 1;
};

}  // namespace data
