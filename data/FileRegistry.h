// The billing files by base name, with their layouts, for tools that handle
// every file the same way (import, export, verify).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/FileDefObject.h"

namespace data {

struct BillingFileInfo {
    const char* baseName;  // "m7client", ..., "m7arch"
    FileDefObject* def;    // the file type's shared layout
    uint32_t openFlags;    // kOpenVariableLength for m7note and m7arch
    bool inArchivePath;    // m7arch: opened under the settings' ARCHIVE_PATH
};

// In the order m7client, m7note, m7secclt, m7ledger, m7pymalc, m7ldgdet,
// m7rctalc, m7arch.
const std::vector<BillingFileInfo>& billingFiles();
// Null when baseName is not a billing file.
const BillingFileInfo* findBillingFile(const std::string& baseName);

}  // namespace data
