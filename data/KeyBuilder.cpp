/*
 * Builds a key in a zeroed buffer sized to the layout's longest key, segment by segment, for the
 * key chosen with attach. Each append uses up the whole length of its segment, however long the
 * data is, so the cursor always lands on a segment boundary. takeSegment aborts the program when
 * the key has no further segment or when the buffer would overflow.
 */
#include "data/KeyBuilder.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace data {

KeyBuilder::KeyBuilder(const FileDefObject& def)
    : def_(def), buf_(static_cast<size_t>(std::max(def.longestKeyLength(), 1)), 0) {}

void KeyBuilder::attach(int key) {
    key_ = key;
}

void KeyBuilder::reset() {
    std::fill(buf_.begin(), buf_.end(), 0);
    cursor_ = 0;
    segment_ = 1;
}

size_t KeyBuilder::takeSegment() {
    int len = def_.segmentLength(key_, segment_);
    if (len == 0)
        layoutError("key builder: key " + std::to_string(key_) + " has no segment " +
                    std::to_string(segment_));
    if (cursor_ + static_cast<size_t>(len) > buf_.size())
        layoutError("key builder: key longer than its buffer");
    return static_cast<size_t>(len);
}

void KeyBuilder::appendText(std::string_view text) {
    size_t len = takeSegment();
    // Copies up to the first NUL or the segment length. For example, "AB" into a 5-byte segment
    // leaves A, B and three zero bytes from reset, and the cursor moves 5.
    size_t n = strnlen(text.data(), std::min(text.size(), len));
    std::memcpy(buf_.data() + cursor_, text.data(), n);
    cursor_ += len;
    ++segment_;
}

void KeyBuilder::appendBytes(const void* bytes, size_t n) {
    size_t len = takeSegment();
    // Longer input is cut to the segment, and shorter input leaves the zeros behind it. Integers
    // are copied in host byte order.
    std::memcpy(buf_.data() + cursor_, bytes, std::min(n, len));
    cursor_ += len;
    ++segment_;
}

void KeyBuilder::appendLong(int32_t value) {
    appendBytes(&value, sizeof value);
}

void KeyBuilder::appendShort(int16_t value) {
    appendBytes(&value, sizeof value);
}

}  // namespace data
