/*
 * Describes the flat task record, which has no keys, and opens it as a flat data file whose
 * constructor is also given the task lock file.
 */
#include "data/TaskFileObj.h"

namespace data {

namespace {

const FieldDef kFields[] = {
    {"SYSTEM_NO", kShortInt, 2},
    {"ACTIVE_SW", kSwitch, 1},
    {"USER_ID", kFixedText, 9},
    {"USER_NAME", kFixedText, 31},
    {"TASK_DESCRIPTION", kFixedText, 66},
    {"TASK_ID", kLongInt, 4},
    {"MULT_SINGLE_EXCL", kCharCode, 1},
    {"READ_WRITE", kCharCode, 1},
    {"FAST_MODE", kSwitch, 1},
    {"MERL_EXCLUSIVE", kSwitch, 1},
    // Exclusive-use flags of three companion applications.
    {"COMPANION1_EXCL", kSwitch, 1},
    {"COMPANION2_EXCL", kSwitch, 1},
    {"COMPANION3_EXCL", kSwitch, 1},
    {"LOGIN_NUM", kLongInt, 4},
    {nullptr, 0, 0},
};

}  // namespace

const FileDefObject& TaskRecObj::fileDef() {
    // Passing no set table gives the layout no keys; the field widths add to 124 bytes with no
    // prefix, so LOGIN_NUM, the last field, lands at 120.
    static const FileDefObject def(kFields, nullptr);
    return def;
}

TaskRecObj::TaskRecObj() : MainRecObj(fileDef()) {}

TaskFileObj::TaskFileObj(uint32_t flags)
    : DataFileObj(kFileName, flags, std::make_unique<TaskRecObj>(), kTaskLockFile) {}

}  // namespace data
