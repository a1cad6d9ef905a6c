// The record of a keyed file: the fixed buffer (system prefix, then the
// user fields) and, for files with variable-length records, the text that
// follows the fixed part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/MainRecObj.h"

namespace data {

class KeyedFileObj;

class KeyedRecObj : public MainRecObj {
  public:
    // owner: the file whose current record the variable text is read from
    // (null for records of fixed-length files or free-standing records).
    explicit KeyedRecObj(const FileDefObject& def, KeyedFileObj* owner = nullptr);
    KeyedRecObj(const KeyedRecObj& other);
    KeyedRecObj& operator=(const KeyedRecObj& other);
    ~KeyedRecObj() override;

    // Keyed records have no '*' convention.
    bool isDeleted() const override { return false; }

    // The record's serial number (_SEQUENCE_NO).
    uint32_t seqNo() const;
    // Sets it, for an add that keeps a given number (addRecordKeepSeqNo).
    void setSeqNo(uint32_t n);

    // Variable text: read from the owner's current record on each call
    // (unless keepBufferOnce() was called just before); empty when the record
    // has no owner or the owner has no current record.
    std::string variableText();
    // Sets the text that addRecord/updateRecord store after the fixed part
    // (at most the field's declared length) and keeps it for the next read.
    void setVariableText(std::string_view text);
    void keepBufferOnce() { keepOnce_ = true; }
    // Forgets the variable text held for the record (another record became
    // current in the buffer).
    void dropVariableText() {
        varLen_ = 0;
        keepOnce_ = false;
    }
    KeyedFileObj* owner() const { return owner_; }

    // The whole variable record (fixed part then text) and its length.
    std::vector<uint8_t>& variableBuffer() { return varBuf_; }
    size_t variableRecordLength() const { return varLen_; }
    void setVariableRecordLength(size_t n) { varLen_ = n; }

    // Scrambles text over exactly `length` bytes into the scratch buffer and
    // returns it: byte i is (0x10 + i) xor the text byte until the first NUL,
    // then (0x10 + i) alone.
    const uint8_t* asciiToEncrypt(const char* text, size_t length);

  private:
    KeyedFileObj* owner_ = nullptr;
    std::vector<uint8_t> varBuf_;
    size_t varLen_ = 0;
    bool keepOnce_ = false;
    std::vector<uint8_t> scratch_;
};

}  // namespace data
