/*
 * Describes the receipt allocation layout (a client id, a short record type and thirteen 8-byte
 * month, year and to-date totals, keyed uniquely on the first two) and opens its file tied to a
 * client file. stepByClient walks the records whose key starts with the client id of the parent's
 * current client record.
 */
#include "data/RectAllocFileObj.h"

#include "common/trace.h"
#include "data/ClientFileObj.h"
#include "data/Field.h"

namespace data {

namespace {

// With the fields starting at offset 10, each total is 8 bytes after 13 + 2 bytes of key:
// TD_AMT_PAID, the ninth total, starts at 10 + 15 + 8 × 8 = 89.
const FieldDef kFields[] = {
    {"CASE_ID", kClientId, 13},     {"RECORD_TYPE", kShortInt, 2},
    {"MTD_HRS_BILLED", kNumber, 8}, {"MTD_AMT_BILLED", kMoney, 8},
    {"MTD_AMT_PAID", kMoney, 8},    {"YTD_HRS_BILLED", kNumber, 8},
    {"YTD_AMT_BILLED", kMoney, 8},  {"YTD_AMT_PAID", kMoney, 8},
    {"TD_HRS_BILLED", kNumber, 8},  {"TD_AMT_BILLED", kMoney, 8},
    {"TD_AMT_PAID", kMoney, 8},     {"TD_PAID_LAST_REPORT", kMoney, 8},
    {"MTD_WRITE_OFF", kMoney, 8},   {"YTD_WRITE_OFF", kMoney, 8},
    {"TD_WRITE_OFF", kMoney, 8},    {nullptr, 0, 0},
};

const SetDef kSets[] = {
    {0, {"CASE_ID", "RECORD_TYPE"}},
    {0, {nullptr}},
};

}  // namespace

FileDefObject& RectAllocRecObj::fileDef() {
    static FileDefObject def(kFields, kSets);
    return def;
}

RectAllocRecObj::RectAllocRecObj(KeyedFileObj* owner) : KeyedRecObj(fileDef(), owner) {}

RectAllocFileObj::RectAllocFileObj(ClientFileObj& parent, uint32_t flags)
    : KeyedFileObj(RectAllocRecObj::fileDef()), parent_(parent) {
    MK_TRACE("RectAllocFileObj::RectAllocFileObj");
    setDefaultRecord(std::make_unique<RectAllocRecObj>(this));
    openFile(kRectAllocFileName, flags);
}

int RectAllocFileObj::stepByClient(int direction) {
    MK_TRACE("RectAllocFileObj::stepByClient");
    // Bound to the client layout, not this one, since it reads the parent's client record; built
    // once on first call.
    static const ClientIdField kClientCase(ClientRecObj::fileDef(), "CASE_ID");
    changeSet(0);
    keyBuilder().reset();
    keyBuilder().appendText(kClientCase.text(parent_.record()));
    return stepSet(direction);
}

}  // namespace data
