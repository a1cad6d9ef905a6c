/*
 * Defines the note layout, a 13-byte client id, a one-byte code and up to 10500 bytes of variable
 * text, with one unique key over the first two, and opens the note file on it.
 */
#include "data/NoteFileObj.h"

#include "common/trace.h"

namespace data {

namespace {

const FieldDef kFields[] = {
    {"CASE_ID", kClientId, 13},
    {"RECORD_TYPE", kCharCode, 1},
    {"NOTE_TEXT", kVariableText, 10500},
    {nullptr, 0, 0},
};

const SetDef kSets[] = {
    {0, {"CASE_ID", "RECORD_TYPE"}},
    {0, {nullptr}},
};

}  // namespace

FileDefObject& NoteRecObj::fileDef() {
    // Built once on first use and shared by every note record and note file object.
    static FileDefObject def(kFields, kSets);
    return def;
}

NoteRecObj::NoteRecObj(KeyedFileObj* owner) : KeyedRecObj(fileDef(), owner) {}

NoteFileObj::NoteFileObj(ClientFileObj* parent, uint32_t flags)
    : KeyedFileObj(NoteRecObj::fileDef()), parent_(parent) {
    MK_TRACE("NoteFileObj::NoteFileObj");
    setDefaultRecord(std::make_unique<NoteRecObj>(this));
    openFile(kNoteFileName, flags | kOpenVariableLength);
}

}  // namespace data
