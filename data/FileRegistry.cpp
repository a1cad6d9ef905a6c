/*
 * Keeps the eight billing files in one list, built on the first call as a function-local static,
 * each with its type's shared layout, open flags and archive-path flag. findBillingFile walks that
 * list in order for an exact base-name match.
 */
#include "data/FileRegistry.h"

#include "data/ArchFileObj.h"
#include "data/ClientFileObj.h"
#include "data/KeyedFileObj.h"
#include "data/LedgerDetailFileObj.h"
#include "data/LedgerFileObj.h"
#include "data/NoteFileObj.h"
#include "data/PymtAllocFileObj.h"
#include "data/RectAllocFileObj.h"
#include "data/SecClntFileObj.h"

namespace data {

const std::vector<BillingFileInfo>& billingFiles() {
    static const std::vector<BillingFileInfo> files = {
        {kClientFileName, &ClientRecObj::fileDef(), 0, false},
        {kNoteFileName, &NoteRecObj::fileDef(), kOpenVariableLength, false},
        {kSecClntFileName, &SecClntRecObj::fileDef(), 0, false},
        {kLedgerFileName, &LedgerRecObj::fileDef(), 0, false},
        {kPymtAllocFileName, &PymtAllocRecObj::fileDef(), 0, false},
        {kLedgerDetailFileName, &LedgerDetailRecObj::fileDef(), 0, false},
        {kRectAllocFileName, &RectAllocRecObj::fileDef(), 0, false},
        {kArchFileName, &ArchRecObj::fileDef(), kOpenVariableLength, true},
    };
    return files;
}

const BillingFileInfo* findBillingFile(const std::string& baseName) {
    // The comparison is exact and case-sensitive, and the pointer returned points into the static
    // list, so it stays valid for the whole program.
    for (const BillingFileInfo& f : billingFiles())
        if (baseName == f.baseName) return &f;
    return nullptr;
}

}  // namespace data
