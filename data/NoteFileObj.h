// The client note file m7note: variable-length records, the note text
// (NOTE_TEXT, at most 10500 bytes) after a 24-byte fixed part.
#pragma once

#include <cstdint>

#include "data/FileDefObject.h"
#include "data/KeyedFileObj.h"
#include "data/KeyedRecObj.h"

namespace data {

class ClientFileObj;

inline constexpr const char* kNoteFileName = "m7note";

class NoteRecObj : public KeyedRecObj {
  public:
    explicit NoteRecObj(KeyedFileObj* owner = nullptr);
    static FileDefObject& fileDef();
};

// Key 1: CASE_ID + RECORD_TYPE, unique.
class NoteFileObj : public KeyedFileObj {
  public:
    // kOpenVariableLength is added to flags.
    NoteFileObj(ClientFileObj* parent, uint32_t flags = 0);
    NoteRecObj& record() { return static_cast<NoteRecObj&>(defaultRecord()); }
    ClientFileObj* parent() const { return parent_; }

  private:
    ClientFileObj* parent_;
};

}  // namespace data
