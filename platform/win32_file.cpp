// The file services over the Windows wide-character API. Handles are kernel
// handles kept in the interface's int: Windows guarantees that only their low
// 32 bits are significant, and INVALID_HANDLE_VALUE sign-extends from -1.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/fault.h"
#include "platform/file.h"
#include "platform/open_files.h"
#include "platform/system.h"
#include "platform/transfer.h"
#include "platform/win32_text.h"

namespace platform {
namespace {

using win32::failWithLastError;
using win32::widen;

HANDLE native(Handle h) {
    return LongToHandle(h);
}

Handle wrap(HANDLE h) {
    return HandleToLong(h);
}

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

// Every open shares reading and writing with other handles, as the POSIX
// side does; byte-range locks keep writers apart. Deleting or renaming a
// file that is open is refused (error 32), as Windows programs expect.
constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE openNative(const std::string& path, DWORD access, DWORD disposition) {
    return CreateFileW(widen(path).c_str(), access, kShareMode, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
}

bool injected(fault::Op op) {
    return fault::shouldFail(op);
}

// Opens a name the program makes: the reparse point itself is opened, never
// what it points to, and anything but a plain file is closed and refused.
HANDLE openOwnName(const std::string& path, DWORD access, DWORD disposition) {
    HANDLE h = CreateFileW(
        widen(path).c_str(), access, kShareMode, nullptr, disposition,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        failWithLastError();
        return h;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(h);
        detail::refusePlanted(path);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

}  // namespace

bool plantedName(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0;
}

Handle openFile(const std::string& path, Access access, Disposition disposition) {
    if (injected(fault::Op::Open)) return kInvalidHandle;
    const DWORD rights = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    DWORD how = OPEN_EXISTING;
    switch (disposition) {
        case Disposition::CreateNew:
            how = CREATE_NEW;
            break;
        case Disposition::CreateAlways:
            how = CREATE_ALWAYS;
            break;
        case Disposition::OpenExisting:
            how = OPEN_EXISTING;
            break;
        case Disposition::OpenAlways:
            how = OPEN_ALWAYS;
            break;
    }
    // A reparse point planted under a name the program creates would
    // otherwise be truncated through; refuse it before the open can.
    if (how != OPEN_EXISTING && plantedName(path)) {
        detail::refusePlanted(path);
        return kInvalidHandle;
    }
    HANDLE h =
        how == OPEN_EXISTING ? openNative(path, rights, how) : openOwnName(path, rights, how);
    if (h == INVALID_HANDLE_VALUE) {
        if (how == OPEN_EXISTING) failWithLastError();
        return kInvalidHandle;
    }
    setLastError(0);
    detail::noteOpened(wrap(h));
    return wrap(h);
}

bool closeFile(Handle h) {
    detail::noteClosed(h);
    if (!CloseHandle(native(h))) return failWithLastError();
    return true;
}

// Each call moves at most 1 GiB: the counts of ReadFile and WriteFile are
// 32 bits wide.
constexpr size_t kMaxPiece = size_t{1} << 30;

int64_t readAt(Handle h, uint64_t offset, void* buf, size_t n) {
    if (injected(fault::Op::Read)) return -1;
    return detail::transferAll(
        offset, static_cast<char*>(buf), n, [h](uint64_t pos, char* p, size_t count) -> int64_t {
            OVERLAPPED ov = at(pos);
            DWORD got = 0;
            if (ReadFile(native(h), p, static_cast<DWORD>(std::min(count, kMaxPiece)), &got, &ov))
                return got;
            if (GetLastError() == ERROR_HANDLE_EOF) return 0;
            failWithLastError();
            return -1;
        });
}

// A write that moves nothing found no room for the rest.
int64_t writeAt(Handle h, uint64_t offset, const void* buf, size_t n) {
    if (injected(fault::Op::Write)) return -1;
    return detail::transferAll(
        offset, static_cast<const char*>(buf), n,
        [h](uint64_t pos, const char* p, size_t count) -> int64_t {
            OVERLAPPED ov = at(pos);
            DWORD put = 0;
            if (!WriteFile(native(h), p, static_cast<DWORD>(std::min(count, kMaxPiece)), &put,
                           &ov)) {
                failWithLastError();
                return -1;
            }
            if (put == 0) setLastError(kErrDiskFull);
            return put;
        });
}

int64_t fileSize(Handle h) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(native(h), &size)) {
        failWithLastError();
        return -1;
    }
    return size.QuadPart;
}

bool truncateFile(Handle h, uint64_t size) {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(native(h), FileEndOfFileInfo, &info, sizeof info))
        return failWithLastError();
    return true;
}

bool flushFile(Handle h) {
    if (injected(fault::Op::Flush)) return false;
    if (!FlushFileBuffers(native(h))) return failWithLastError();
    return true;
}

// Windows cannot flush a directory; moves are made durable by
// MOVEFILE_WRITE_THROUGH instead. What is left to check is that the
// directory is there, so a wrong path is still reported.
bool flushDirectory(const std::string& path) {
    if (injected(fault::Op::Flush)) return false;
    const DWORD attrs = GetFileAttributesW(widen(path.empty() ? "." : path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return failWithLastError();
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        setLastError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

bool lockRange(Handle h, uint64_t offset, uint64_t length) {
    OVERLAPPED ov = at(offset);
    if (!LockFileEx(native(h), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov))
        return failWithLastError();
    return true;
}

bool lockRangeShared(Handle h, uint64_t offset, uint64_t length) {
    OVERLAPPED ov = at(offset);
    if (!LockFileEx(native(h), LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(length),
                    static_cast<DWORD>(length >> 32), &ov))
        return failWithLastError();
    return true;
}

bool unlockRange(Handle h, uint64_t offset, uint64_t length) {
    OVERLAPPED ov = at(offset);
    if (!UnlockFileEx(native(h), 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32),
                      &ov))
        return failWithLastError();
    return true;
}

bool pathAccessible(const std::string& path, int mode) {
    const DWORD attrs = GetFileAttributesW(widen(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return failWithLastError();
    if ((mode & 2) && (attrs & FILE_ATTRIBUTE_READONLY) && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

bool removeFile(const std::string& path) {
    if (injected(fault::Op::Remove)) return false;
    if (plantedName(path)) return detail::refusePlanted(path);
    if (!DeleteFileW(widen(path).c_str())) return failWithLastError();
    return true;
}

bool moveFile(const std::string& oldPath, const std::string& newPath, bool replace) {
    if (injected(fault::Op::Move)) return false;
    if (plantedName(oldPath)) return detail::refusePlanted(oldPath);
    if (plantedName(newPath)) return detail::refusePlanted(newPath);
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (replace) flags |= MOVEFILE_REPLACE_EXISTING;
    if (!MoveFileExW(widen(oldPath).c_str(), widen(newPath).c_str(), flags))
        return failWithLastError();
    return true;
}

// Copies by hand rather than with CopyFileW so that the target is a plain new
// file (no attributes of the source carried over), the source may be open
// elsewhere, and the copy is flushed before it counts as made.
bool copyFile(const std::string& from, const std::string& to, bool failIfExists) {
    if (injected(fault::Op::Copy)) return false;
    HANDLE in = openNative(from, GENERIC_READ, OPEN_EXISTING);
    if (in == INVALID_HANDLE_VALUE) return failWithLastError();
    HANDLE out = INVALID_HANDLE_VALUE;
    if (plantedName(to))
        detail::refusePlanted(to);
    else
        out = openOwnName(to, GENERIC_WRITE, failIfExists ? CREATE_NEW : CREATE_ALWAYS);
    if (out == INVALID_HANDLE_VALUE) {
        const int error = lastError();
        CloseHandle(in);
        setLastError(error);
        return false;
    }
    std::vector<char> buf(1 << 20);
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
            ok = failWithLastError();
            break;
        }
        if (got == 0) break;
        DWORD put = 0;
        if (!WriteFile(out, buf.data(), got, &put, nullptr) || put != got) {
            ok = failWithLastError();
            break;
        }
    }
    if (ok && !FlushFileBuffers(out)) ok = failWithLastError();
    CloseHandle(in);
    if (!CloseHandle(out) && ok) ok = failWithLastError();
    return ok;
}

bool linkFile(const std::string& existing, const std::string& newPath, bool* unsupported) {
    if (unsupported) *unsupported = false;
    // A link is a way of keeping a copy: the seam's copy failures cover it.
    if (injected(fault::Op::Copy)) return false;
    // A link to a reparse point would be one too: such a file is copied.
    if (plantedName(existing)) {
        if (unsupported) *unsupported = true;
        return detail::refusePlanted(existing);
    }
    if (CreateHardLinkW(widen(newPath).c_str(), widen(existing).c_str(), nullptr)) return true;
    // FAT and many network shares have no hard links; a file has at most 1023.
    const DWORD error = GetLastError();
    if (unsupported)
        *unsupported = error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
                       error == ERROR_NOT_SAME_DEVICE || error == ERROR_TOO_MANY_LINKS;
    return failWithLastError();
}

// A new file takes the access rules of its folder, as the file it replaces
// did: there are no mode bits to carry over.
bool takePermissions(const std::string&, const std::string&) {
    return true;
}

// An open file cannot be deleted here, so the handle goes first. Another
// program that opens the file in the moment between keeps it: the delete then
// fails with error 32, which is harmless, as it reuses the file.
bool removeLockedFile(Handle h, const std::string& path) {
    closeFile(h);
    return removeFile(path);
}

namespace {

// The volume and file index of the file path names. The path is opened
// without any access rights, which no sharing mode of another handle refuses.
bool identityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE named =
        CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return failWithLastError();
    const bool ok = GetFileInformationByHandle(named, info) != 0;
    if (!ok) failWithLastError();
    CloseHandle(named);
    return ok;
}

// The same file is the same volume and file index.
bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

bool isSameFile(Handle h, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION open;
    if (!GetFileInformationByHandle(native(h), &open)) return failWithLastError();
    BY_HANDLE_FILE_INFORMATION named;
    return identityOf(path, &named) && sameIdentity(open, named);
}

bool sameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia;
    BY_HANDLE_FILE_INFORMATION ib;
    return identityOf(a, &ia) && identityOf(b, &ib) && sameIdentity(ia, ib);
}

bool findEntry(const std::string& path, DirEntry* entry) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data))
        return failWithLastError();
    if (entry) {
        entry->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        entry->isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    return true;
}

// A path with a drive ("D:...") asks about the root of that drive; any other
// path, and the empty one, about the drive of the current directory.
double freeDiskSpace(const std::string& path) {
    double injectedBytes = 0.0;
    if (fault::injectedFreeSpace(&injectedBytes)) return injectedBytes;
    std::wstring root;
    if (path.find(':') != std::string::npos) root = {widen(path.substr(0, 1))[0], L':', L'\\'};
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(root.empty() ? nullptr : root.c_str(), &available, nullptr, nullptr)) {
        failWithLastError();
        return -1.0;
    }
    return static_cast<double>(available.QuadPart);
}

bool changeDirectory(const std::string& path) {
    if (!SetCurrentDirectoryW(widen(path).c_str())) return failWithLastError();
    return true;
}

std::string currentDirectory() {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring buf(n, L'\0');
    const DWORD len = GetCurrentDirectoryW(n, buf.data());
    if (len == 0 || len >= n) {
        failWithLastError();
        return std::string();
    }
    buf.resize(len);
    return win32::narrow(buf);
}

bool makeDirectory(const std::string& path) {
    if (!CreateDirectoryW(widen(path).c_str(), nullptr)) return failWithLastError();
    return true;
}

bool removeDirectory(const std::string& path) {
    if (injected(fault::Op::Remove)) return false;
    if (!RemoveDirectoryW(widen(path).c_str())) return failWithLastError();
    return true;
}

}  // namespace platform
