/*
 * Defines the ledger-detail layout: four user fields of 18 bytes in all, plus its two key sets. A
 * single lazily built FileDefObject is shared by the record and file classes. The file opens with
 * a LedgerDetailRecObj as its default record.
 */
#include "data/LedgerDetailFileObj.h"

#include "common/trace.h"

namespace data {

namespace {

// The entry with a null name ends the table.
const FieldDef kFields[] = {
    {"MAIN_SEQNO", kLongInt, 4},
    {"APPLYTO_SEQNO", kLongInt, 4},
    {"RECORD_TYPE", kShortInt, 2},
    {"AMOUNT", kMoney, 8},
    {nullptr, 0, 0},
};

const SetDef kSets[] = {
    {0, {"MAIN_SEQNO", "APPLYTO_SEQNO", "RECORD_TYPE"}},
    {1, {"APPLYTO_SEQNO"}},
    {0, {nullptr}},
};

}  // namespace

FileDefObject& LedgerDetailRecObj::fileDef() {
    // Built on first call and shared by every record and file of this layout.
    static FileDefObject def(kFields, kSets);
    return def;
}

LedgerDetailRecObj::LedgerDetailRecObj(KeyedFileObj* owner) : KeyedRecObj(fileDef(), owner) {}

LedgerDetailFileObj::LedgerDetailFileObj(uint32_t flags)
    : LedgerDetailFileObj(kLedgerDetailFileName, flags) {}

LedgerDetailFileObj::LedgerDetailFileObj(const std::string& name, uint32_t flags)
    : KeyedFileObj(LedgerDetailRecObj::fileDef()) {
    MK_TRACE("LedgerDetailFileObj::LedgerDetailFileObj");
    // The default record's owner is this file, so its variable text is read from this file's
    // current record.
    setDefaultRecord(std::make_unique<LedgerDetailRecObj>(this));
    openFile(name, flags);
}

}  // namespace data
