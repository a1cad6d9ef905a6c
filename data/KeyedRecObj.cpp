/*
 * Holds a keyed record's fixed buffer plus an optional variable-length copy in varBuf_, whose
 * first length() bytes repeat the fixed part and whose remainder is the text. variableText
 * refreshes that copy from the owning file's current record on every call. The exception is the
 * one call right after setVariableText or keepBufferOnce, so that text just set survives a single
 * read. The sequence number lives in place in the fixed buffer at kSequenceNoOffset.
 */
#include "data/KeyedRecObj.h"

#include <algorithm>
#include <cstring>

#include "data/KeyedFileObj.h"

namespace data {

KeyedRecObj::KeyedRecObj(const FileDefObject& def, KeyedFileObj* owner)
    : MainRecObj(def), owner_(owner) {}

KeyedRecObj::KeyedRecObj(const KeyedRecObj& other) = default;

// Copies the base record and the variable-text state; owner_ and scratch_ stay as they were in the
// target.
KeyedRecObj& KeyedRecObj::operator=(const KeyedRecObj& other) {
    if (this != &other) {
        MainRecObj::operator=(other);
        varBuf_ = other.varBuf_;
        varLen_ = other.varLen_;
        keepOnce_ = other.keepOnce_;
    }
    return *this;
}

KeyedRecObj::~KeyedRecObj() = default;

uint32_t KeyedRecObj::seqNo() const {
    uint32_t n;
    // memcpy reads the four bytes without needing an aligned address; the value is in host byte
    // order.
    std::memcpy(&n, buffer() + kSequenceNoOffset, sizeof n);
    return n;
}

void KeyedRecObj::setSeqNo(uint32_t n) {
    std::memcpy(buffer() + kSequenceNoOffset, &n, sizeof n);
}

std::string KeyedRecObj::variableText() {
    const size_t fixed = length();
    // The kept buffer serves exactly one read; the next call goes back to the owner.
    if (keepOnce_) {
        keepOnce_ = false;
    } else if (owner_ == nullptr || !owner_->hasCurrentRecord()) {
        varBuf_.clear();
        varLen_ = 0;
    } else {
        owner_->getVariableField(*this);
    }
    // A variable record no longer than the fixed part has no text, e.g. fixed 100 and varLen_ 100
    // gives "".
    if (varLen_ <= fixed) return std::string();
    const char* text = reinterpret_cast<const char*>(varBuf_.data()) + fixed;
    // strnlen stops at the first NUL in the tail, e.g. fixed 100 and varLen_ 105 gives at most 5
    // characters.
    return std::string(text, strnlen(text, varLen_ - fixed));
}

void KeyedRecObj::setVariableText(std::string_view text) {
    const size_t fixed = length();
    // Without a layout the limit is 0, so any text is dropped and only the fixed part is kept.
    const size_t maxText = layout() ? layout()->variableTextLength() : 0;
    const size_t n = std::min(text.size(), maxText);
    // One extra zero byte after the text keeps the tail NUL-terminated.
    varBuf_.assign(fixed + n + 1, 0);
    std::memcpy(varBuf_.data(), buffer(), fixed);
    std::memcpy(varBuf_.data() + fixed, text.data(), n);
    varLen_ = fixed + n;
    keepOnce_ = true;
}

const uint8_t* KeyedRecObj::asciiToEncrypt(const char* text, size_t length) {
    // At least one byte, so the returned pointer is usable even for length 0.
    scratch_.assign(std::max<size_t>(length, 1), 0);
    bool ended = false;
    for (size_t i = 0; i < length; ++i) {
        // The mask wraps modulo 256: i = 0 gives 0x10, i = 240 gives 0.
        uint8_t mask = static_cast<uint8_t>((0x10 + i) % 256);
        if (!ended && text[i] == '\0') ended = true;
        scratch_[i] = ended ? mask : static_cast<uint8_t>(mask ^ static_cast<uint8_t>(text[i]));
    }
    return scratch_.data();
}

}  // namespace data
