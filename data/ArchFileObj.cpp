/*
 * Defines the archive record's field layout and its six keys, and opens the archive file under the
 * settings' archive path. The layout is one function-local static shared by every ArchRecObj and
 * ArchFileObj, so the field and key tables are turned into a FileDefObject once, on first use.
 */
#include "data/ArchFileObj.h"

#include "common/trace.h"
#include "data/Settings.h"

namespace data {

namespace {

// The entry with a null name ends the table; fields are found by these exact name strings.
const FieldDef kFields[] = {
    {"CASE_ID", kClientId, 13},
    {"REC_TYPE", kCharCode, 1},
    {"REF_NUM", kLongInt, 4},
    {"TIMEKEEPER", kShortInt, 2},
    {"DATE", kDate, 4},
    {"BILL_CODE", kShortInt, 2},
    {"RATE_CODE", kShortInt, 2},
    {"TCODE", kShortInt, 2},
    {"TCODE_TYPE", kShortInt, 2},
    {"AMOUNT", kMoney, 8},
    {"HOLD", kCharCode, 1},
    {"SALES_TAX", kShortInt, 2},
    {"SOURCE", kCharCode, 1},
    {"PHASE_TASK", kFixedText, 5},
    {"ACTIVITY", kFixedText, 5},
    {"EXPENSE_ADVANCE", kCharCode, 1},
    {"STATEMENT_NUMBER", kLongInt, 4},
    {"RATE", kNumber, 8},
    {"ORIGINAL_AMT", kMoney, 8},
    {"HOURS", kNumber, 8},
    {"CATEGORY_COST_TYPE", kShortInt, 2},
    {"BILL_STMT_NUMBER", kLongInt, 4},
    {"STATEMENT_DATE", kDate, 4},
    {"COURTESY_DISCOUNT", kMoney, 8},
    {"DESCRIPTION", kVariableText, 5000},
    {nullptr, 0, 0},
};

// The leading 1 on each key is the flag the header reads as allowing duplicates; the null entry
// ends the list.
const SetDef kSets[] = {
    {1, {"CASE_ID", "REC_TYPE"}},
    {1, {"BILL_STMT_NUMBER", "CASE_ID"}},
    {1, {"REC_TYPE", "TIMEKEEPER", "DATE"}},
    {1, {"CASE_ID", "REC_TYPE", "PHASE_TASK"}},
    {1, {"DATE"}},
    {1, {"STATEMENT_DATE"}},
    {0, {nullptr}},
};

}  // namespace

FileDefObject& ArchRecObj::fileDef() {
    static FileDefObject def(kFields, kSets);
    return def;
}

ArchRecObj::ArchRecObj(KeyedFileObj* owner) : KeyedRecObj(fileDef(), owner) {}

std::string ArchFileObj::archiveFileName(const std::string& path) {
    // Plain concatenation: for the result to name a file inside the directory, archivePath() must
    // already end in a separator.
    return path + kArchFileName;
}

ArchFileObj::ArchFileObj(uint32_t flags) : KeyedFileObj(ArchRecObj::fileDef()) {
    MK_TRACE("ArchFileObj::ArchFileObj");
    setDefaultRecord(std::make_unique<ArchRecObj>(this));
    openFile(archiveFileName(archivePath()), flags | kOpenVariableLength);
}

}  // namespace data
