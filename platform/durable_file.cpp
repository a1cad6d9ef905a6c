// Durable placement of whole files, on top of the primitive file calls, so it
// is the same code on every operating system.
#include <algorithm>
#include <vector>

#include "platform/file.h"
#include "platform/system.h"

namespace platform {

// Both separators count. "/a" gives "/" so the root stays a directory, and "a/b/c" gives "a/b".
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return "";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

// The rename comes first, and flushing the directory afterwards makes the new name survive a
// crash; the temporary's data must already be flushed.
bool commitFile(const std::string& tempPath, const std::string& finalPath) {
    return moveFile(tempPath, finalPath, true) && flushDirectory(directoryOf(finalPath));
}

namespace {

// The temporary of a file placed by a rename: a file left under that name by
// a crash is removed (a planted one is refused by removeFile).
std::string freshTemporary(const std::string& to, const std::string& named = {}) {
    // A temporary left by a crash is removed first. A missing one is fine; any other removal
    // failure yields an empty name, which every caller treats as failure.
    std::string temp = named.empty() ? to + ".tmp" : named;
    if (!removeFile(temp) && lastError() != kErrFileNotFound) return std::string();
    return temp;
}

// Removes the temporary after a failure; the first failure is the one reported.
bool dropTemporary(const std::string& temp) {
    // The error is saved before removeFile can overwrite it, so the caller learns why the
    // operation failed, not why the cleanup did.
    const int error = lastError();
    removeFile(temp);
    setLastError(error);
    return false;
}

}  // namespace

bool copyFileDurably(const std::string& from, const std::string& to) {
    const std::string temp = freshTemporary(to);
    if (temp.empty()) return false;
    // On kErrFileExists the temporary reappeared after it was removed and was not made here, so it
    // is not dropped.
    if (!copyFile(from, temp, true))
        return lastError() == kErrFileExists ? false : dropTemporary(temp);
    // The copy takes the destination's permissions before the rename, so the committed file never
    // appears under the process's defaults.
    if (takePermissions(from, temp) && commitFile(temp, to)) return true;
    return dropTemporary(temp);
}

bool linkFileDurably(const std::string& from, const std::string& to, bool* unsupported) {
    *unsupported = false;
    const std::string temp = freshTemporary(to);
    if (temp.empty()) return false;
    if (!linkFile(from, temp, unsupported)) return false;
    if (commitFile(temp, to)) return true;
    return dropTemporary(temp);
}

bool sameContents(const std::string& a, const std::string& b) {
    if (sameFile(a, b)) return true;
    const Handle ha = openFile(a, Access::Read, Disposition::OpenExisting);
    if (ha == kInvalidHandle) return false;
    const Handle hb = openFile(b, Access::Read, Disposition::OpenExisting);
    // A missing b or a size mismatch leaves same false, so the loop never reads.
    bool same = hb != kInvalidHandle && fileSize(ha) == fileSize(hb);
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (uint64_t at = 0; same;) {
        const int64_t na = readAt(ha, at, ba.data(), ba.size());
        const int64_t nb = readAt(hb, at, bb.data(), bb.size());
        // A read of 0 at end of file keeps same true and ends the loop; a read of -1 on both sides
        // still makes same false.
        same = na == nb && na >= 0 && std::equal(ba.begin(), ba.begin() + na, bb.begin());
        if (na <= 0) break;
        at += static_cast<uint64_t>(na);
    }
    if (hb != kInvalidHandle) closeFile(hb);
    closeFile(ha);
    return same;
}

ReplacingFile::~ReplacingFile() {
    abandon();
}

// Records which name failed and cleans up, keeping the original error for the caller.
bool ReplacingFile::failOn(const std::string& name) {
    failed_ = name;
    const int error = lastError();
    abandon();
    setLastError(error);
    return false;
}

void ReplacingFile::abandon() {
    if (handle_ != kInvalidHandle) closeFile(handle_);
    handle_ = kInvalidHandle;
    if (!temp_.empty()) removeFile(temp_);
    temp_.clear();
}

bool ReplacingFile::open(const std::string& path, const std::string& named) {
    abandon();
    path_ = path;
    failed_.clear();
    // size_ is the write offset: each append writes at the end of what was written so far.
    size_ = 0;
    const std::string temp = freshTemporary(path, named);
    if (temp.empty()) return failOn(named.empty() ? path + ".tmp" : named);
    handle_ = openFile(temp, Access::ReadWrite, Disposition::CreateNew);
    // CreateNew fails if the name reappeared since it was removed, so nothing another program made
    // is written into.
    if (handle_ == kInvalidHandle) return failOn(temp);
    temp_ = temp;
    return true;
}

bool ReplacingFile::append(const void* data, size_t n) {
    if (handle_ == kInvalidHandle) return false;
    if (writeAt(handle_, size_, data, n) != static_cast<int64_t>(n)) return failOn(temp_);
    size_ += n;
    return true;
}

bool ReplacingFile::commit() {
    if (handle_ == kInvalidHandle) return false;
    if (!flushFile(handle_)) return failOn(temp_);
    const bool closed = closeFile(handle_);
    handle_ = kInvalidHandle;
    if (!closed || !takePermissions(path_, temp_)) return failOn(temp_);
    // Only a failed rename names path_; earlier failures name the temporary.
    if (!commitFile(temp_, path_)) return failOn(path_);
    // Clearing temp_ leaves the destructor's abandon nothing to remove.
    temp_.clear();
    return true;
}

bool writeFileReplacing(const std::string& path, const std::string& contents,
                        const std::string& temp) {
    ReplacingFile file;
    return file.open(path, temp) && file.append(contents) && file.commit();
}

}  // namespace platform
