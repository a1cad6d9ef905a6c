// The directory lock, on top of the primitive file calls, so it is the same
// code on every operating system.
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/open_files.h"
#include "platform/system.h"

namespace platform {
namespace {

constexpr int kLockConflict = kErrLockViolation;
// The byte that is locked lies past the process id text: where locks are
// mandatory, a locked byte cannot be read through another handle, and a
// refused program must still read the holder's id.
constexpr uint64_t kLockByte = 64;
// A holder removes the file while others may have it open; they notice
// (isSameFile) and try the new file. More than a few rounds means something
// keeps replacing the file.
constexpr int kAttempts = 16;

std::vector<DirectoryLock*>& heldLocks() {
    static std::vector<DirectoryLock*> locks;
    return locks;
}

bool isReadOnlyRefusal(int error) {
    return error == kErrAccessDenied || error == kErrWriteProtect;
}

// A reader of a directory it may not write opens an existing lock file for
// reading; when there is none, no program holds the directory and, unable to
// create the file, the reader goes on without it: the engine's own shared
// lock on each file it opens still keeps a writer out.
Handle openForReader(const std::string& path, bool* noLockFile) {
    const Handle h = openFile(path, Access::Read, Disposition::OpenExisting);
    *noLockFile = h == kInvalidHandle && lastError() == kErrFileNotFound;
    return h;
}

// The lock file's name from the directory the process is in now: a holder may
// change directory before it lets go and removes the file.
std::string anchored(const std::string& path) {
    const bool absolute =
        !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
    return absolute ? path : currentDirectory() + "/" + path;
}

long readPid(Handle h) {
    char text[24] = {};
    const int64_t n = readAt(h, 0, text, sizeof text - 1);
    long pid = 0;
    for (int64_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pid = pid * 10 + (text[i] - '0');
    return pid;
}

bool writePid(Handle h) {
    const std::string text = std::to_string(processId()) + "\n";
    return truncateFile(h, 0) &&
           writeAt(h, 0, text.data(), text.size()) == static_cast<int64_t>(text.size());
}

}  // namespace

DirectoryLock::~DirectoryLock() {
    release();
}

DirectoryLock::Result DirectoryLock::acquire(const std::string& dir, const std::string& name,
                                             Mode mode) {
    release();
    holderPid_ = 0;
    const std::string path = anchored(dir.empty() ? name : dir + "/" + name);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Handle h = openFile(path, Access::ReadWrite, Disposition::OpenAlways);
        if (h == kInvalidHandle && mode == Mode::Shared && isReadOnlyRefusal(lastError())) {
            bool noLockFile = false;
            h = openForReader(path, &noLockFile);
            if (noLockFile) return Result::Held;
        }
        if (h == kInvalidHandle) return Result::Failed;
        const bool locked =
            mode == Mode::Shared ? lockRangeShared(h, kLockByte, 1) : lockRange(h, kLockByte, 1);
        const int error = lastError();
        if (!locked) {
            if (error == kLockConflict) holderPid_ = readPid(h);
            closeFile(h);
            setLastError(error);
            return error == kLockConflict ? Result::InUse : Result::Failed;
        }
        if (!isSameFile(h, path)) {
            closeFile(h);  // the holder before removed it; lock the file there now
            continue;
        }
        // A shared holder records its id too, so that a writer it keeps out
        // can name it; where it may not write, the writer is told no id.
        if (mode == Mode::Shared) {
            const int shared = lastError();
            (void)writePid(h);
            setLastError(shared);
        } else if (!writePid(h)) {
            const int writeError = lastError();
            removeFile(path);  // held exclusively: nobody else has it
            closeFile(h);
            setLastError(writeError);
            return Result::Failed;
        }
        detail::keepOpenAtExit(h);
        handle_ = h;
        path_ = path;
        heldLocks().push_back(this);
        return Result::Held;
    }
    setLastError(kLockConflict);
    return Result::InUse;
}

void DirectoryLock::release() {
    if (handle_ == kInvalidHandle) return;
    // Only a holder that can make its lock exclusive is the last one; the
    // others leave the file to it. A file left behind (a failed remove, two
    // readers letting go at once) is harmless: the next holder reuses it.
    // The lock is let go before it is taken again, as not every system turns
    // a lock a handle holds into another kind.
    unlockRange(handle_, kLockByte, 1);
    if (lockRange(handle_, kLockByte, 1))
        removeLockedFile(handle_, path_);
    else
        closeFile(handle_);
    handle_ = kInvalidHandle;
    auto& locks = heldLocks();
    std::erase(locks, this);
}

void releaseDirectoryLocks() {
    auto& locks = heldLocks();
    while (!locks.empty()) locks.back()->release();
}

}  // namespace platform
