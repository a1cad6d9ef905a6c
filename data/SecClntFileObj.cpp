/*
 * Defines the secondary client layout, a 13-byte client id and a 9-byte user id forming one unique
 * key, and opens that file with the caller's flags.
 */
#include "data/SecClntFileObj.h"

#include "common/trace.h"

namespace data {

namespace {

const FieldDef kFields[] = {
    {"CASE_ID", kClientId, 13},
    {"USER_ID", kFixedText, 9},
    {nullptr, 0, 0},
};

const SetDef kSets[] = {
    {0, {"CASE_ID", "USER_ID"}},
    {0, {nullptr}},
};

}  // namespace

FileDefObject& SecClntRecObj::fileDef() {
    static FileDefObject def(kFields, kSets);
    return def;
}

SecClntRecObj::SecClntRecObj(KeyedFileObj* owner) : KeyedRecObj(fileDef(), owner) {}

SecClntFileObj::SecClntFileObj(uint32_t flags) : KeyedFileObj(SecClntRecObj::fileDef()) {
    MK_TRACE("SecClntFileObj::SecClntFileObj");
    setDefaultRecord(std::make_unique<SecClntRecObj>(this));
    openFile(kSecClntFileName, flags);
}

}  // namespace data
