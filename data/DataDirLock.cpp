/*
 * Refuses to lock when a name the programs create in the directory is planted, and otherwise takes
 * the lock file shared or exclusive. A lock held elsewhere becomes a refusal message and an exit
 * status, and every other failure is reported through the error handler under the lock file's
 * path.
 */
#include "data/DataDirLock.h"

#include "common/error.h"
#include "common/trace.h"
#include "data/MadeNames.h"

namespace data {

bool lockDataDirectory(platform::DirectoryLock& lock, const std::string& dir, bool shared,
                       std::string* refusal, int* exitStatus) {
    MK_TRACE("lockDataDirectory");
    // The planted-name check runs before acquire, so nothing is created in a directory that holds
    // such a name.
    if (const std::string planted = firstPlantedName(dir, madeNames()); !planted.empty()) {
        *refusal = common::plantedNameRefusal(planted);
        *exitStatus = common::kExitRefused;
        return false;
    }
    using Mode = platform::DirectoryLock::Mode;
    using Result = platform::DirectoryLock::Result;
    const Result result =
        lock.acquire(dir, kDataDirLockName, shared ? Mode::Shared : Mode::Exclusive);
    if (result == Result::Held) return true;
    const std::string where = dir.empty() ? "this directory" : dir;
    if (result == Result::InUse) {
        // The holder's process id is named only when the lock reports a positive one.
        const std::string holder =
            lock.holderPid() > 0 ? " (process " + std::to_string(lock.holderPid()) + ")" : "";
        *refusal = "The data in " + where + " is in use by another program" + holder +
                   ". Nothing was changed; try again when it has finished.";
        *exitStatus = common::kExitInUse;
        return false;
    }
    // For the error report, dir "" names "m7inuse.lck" and dir "data" names "data/m7inuse.lck".
    const std::string path = dir.empty() ? kDataDirLockName : dir + "/" + kDataDirLockName;
    common::setCurrentFileName(path);
    common::setSourceFile(__FILE__);
    common::errorHandlerBase(common::err::FILE_LOCK_ERR, 0,
                             "cannot lock the data directory " + where);
}

}  // namespace data
