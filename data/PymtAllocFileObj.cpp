/*
 * Describes the payment allocation layout (a client id, a reference number, a short record type
 * and three 8-byte money amounts, keyed uniquely on the first three) and opens its file tied to a
 * ledger file. stepByLedger walks the allocations of the parent's current ledger record by
 * building the leading two segments of that key from the ledger record's own fields.
 */
#include "data/PymtAllocFileObj.h"

#include "common/trace.h"
#include "data/Field.h"
#include "data/LedgerFileObj.h"

namespace data {

namespace {

const FieldDef kFields[] = {
    {"CASE_ID", kClientId, 13},
    {"REFERENCE_NUMBER", kLongInt, 4},
    {"RECORD_TYPE", kShortInt, 2},
    {"AMOUNT", kMoney, 8},
    {"AMOUNT_DUE", kMoney, 8},
    {"TEMP_AMOUNT_DUE", kMoney, 8},
    {nullptr, 0, 0},
};

const SetDef kSets[] = {
    {0, {"CASE_ID", "REFERENCE_NUMBER", "RECORD_TYPE"}},
    {0, {nullptr}},
};

}  // namespace

FileDefObject& PymtAllocRecObj::fileDef() {
    static FileDefObject def(kFields, kSets);
    return def;
}

PymtAllocRecObj::PymtAllocRecObj(KeyedFileObj* owner) : KeyedRecObj(fileDef(), owner) {}

PymtAllocFileObj::PymtAllocFileObj(LedgerFileObj& parent, uint32_t flags)
    : KeyedFileObj(PymtAllocRecObj::fileDef()), parent_(parent) {
    MK_TRACE("PymtAllocFileObj::PymtAllocFileObj");
    setDefaultRecord(std::make_unique<PymtAllocRecObj>(this));
    openFile(kPymtAllocFileName, flags);
}

int PymtAllocFileObj::stepByLedger(int direction) {
    MK_TRACE("PymtAllocFileObj::stepByLedger");
    // These accessors are bound to the ledger layout, not this one, because they read the parent's
    // current ledger record; being static, they are built once.
    static const ClientIdField kLedgerCase(LedgerRecObj::fileDef(), "CASE_ID");
    static const LongField kLedgerRef(LedgerRecObj::fileDef(), "REFERENCE_NUMBER");
    const LedgerRecObj& ledger = parent_.record();
    changeSet(0);
    keyBuilder().reset();
    keyBuilder().appendText(kLedgerCase.text(ledger));
    keyBuilder().appendLong(kLedgerRef.get(ledger));
    return stepSet(direction);
}

}  // namespace data
