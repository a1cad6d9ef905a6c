// The backups a rebuild run keeps, beside the data files, of the files whose
// rows hold its working state; they are there from the start of a run until
// it puts them back, and stay after a run that failed.
#pragma once

#include <span>

namespace data {

struct RunBackup {
    const char* status;  // the status text shown while it is made
    const char* source;
    const char* backup;
};

// In the order they are made and put back: each data file before its index.
std::span<const RunBackup> runBackups();

// True when any of them is in the current directory.
bool runBackupsExist();

}  // namespace data
