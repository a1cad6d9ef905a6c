/*
 * Keeps a fixed table of the ledger and payment allocation data and index files, each with the
 * backup name a run copies it to, and reports whether any backup is present.
 */
#include "data/RunBackups.h"

#include "data/vxfile.h"

namespace data {

namespace {

constexpr RunBackup kRunBackups[] = {
    {"Copying m7ledger.dat...", "m7ledger.dat", "m7ledger.bak"},
    {"Copying m7ledger.idx...", "m7ledger.idx", "m7ldgidx.bak"},
    {"Copying m7pymalc.dat...", "m7pymalc.dat", "m7pymalc.bak"},
    {"Copying m7pymalc.idx...", "m7pymalc.idx", "m7pymidx.bak"},
};

}  // namespace

std::span<const RunBackup> runBackups() {
    return kRunBackups;
}

bool runBackupsExist() {
    for (const RunBackup& b : kRunBackups)
        if (fileExists(b.backup)) return true;
    return false;
}

}  // namespace data
