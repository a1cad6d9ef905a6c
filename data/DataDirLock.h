// The lock that mkldgdet and every m7data command take on the data
// directory before they read or change it, so that two programs never work
// on the same data at once.
#pragma once

#include <string>

#include "platform/file.h"

namespace data {

// The lock file in the data directory; it exists while a program holds it.
inline constexpr const char* kDataDirLockName = "m7inuse.lck";

// Takes the lock on dir ("" = the current directory), shared for programs
// that only read. Returns true when it is held (for the life of lock, or of
// the process). False, with *refusal saying why and *exitStatus the status
// the program ends with, when another program holds it (common::kExitInUse,
// "... in use by another program (process N) ...") or when a name the
// programs make in dir (madeNames) is a symbolic link or a special file
// (common::kExitRefused), which is then left alone. Any other failure goes to
// the error handler, naming the lock file.
bool lockDataDirectory(platform::DirectoryLock& lock, const std::string& dir, bool shared,
                       std::string* refusal, int* exitStatus);

}  // namespace data
