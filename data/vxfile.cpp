/*
 * Wraps file-system operations for the data layer over the platform layer: access checks, removal,
 * unique temporary files, creation with one retry, moves, copies, linked backups, directory
 * flushes, and size and free-space queries. Most failures record the current file name and raise a
 * coded error through the common handler with a message naming the paths. vxaccess, fileSizeNoOpen
 * and a quiet vxMakeUnique return a status instead. Paths longer than kMaxPath are refused before
 * the operating system is asked. doFreeSpaceCheck sets the sizes of the files a run backs up or
 * rebuilds against the free space.
 */
#include "data/vxfile.h"

#include <cstdio>
#include <string_view>

#include "common/error.h"
#include "common/textutil.h"
#include "common/trace.h"
#include "common/ui.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/system.h"

namespace data {
namespace {

constexpr int kAccessDenied = 5;
constexpr int kUniqueAttempts = 1000;

// Tags the report with this source file before handing the code and text to the common handler;
// because it is noreturn, callers need no path after it.
[[noreturn]] void raise(int code, const std::string& info) {
    common::setSourceFile(__FILE__);
    common::errorHandlerBase(code, 0, info);
}

// Raises code for a path longer than kMaxPath, naming it in full.
void checkPathLength(const std::string& path, int code) {
    // A path of exactly kMaxPath characters still passes.
    if (path.size() <= kMaxPath) return;
    common::setCurrentFileName(path);
    platform::setLastError(0);  // the operating system was not asked
    raise(code, "path longer than " + std::to_string(kMaxPath) + " characters: " + path);
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// The integer conversion a name pattern holds, checked before the pattern is
// handed to snprintf: exactly one of d, i, o, u, x, X (flags, width,
// precision and an "l" allowed), "%%" anywhere. Returns false for any other
// pattern; *isLong tells whether the conversion takes a long.
bool checkNamePattern(const std::string& pattern, bool* isLong) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // The character after '%' is examined; "%%" is a literal percent and is skipped without
        // being counted.
        ++i;
        if (i < pattern.size() && pattern[i] == '%') continue;
        while (i < pattern.size() &&
               std::string_view("-+ #0").find(pattern[i]) != std::string::npos)
            ++i;
        size_t widthStart = i;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
        // A width of more than three digits is refused, so "%1000d" fails.
        if (i - widthStart > 3) return false;
        if (i < pattern.size() && pattern[i] == '.') {
            size_t precisionStart = ++i;
            while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
            if (i - precisionStart > 3) return false;
        }
        *isLong = i < pattern.size() && pattern[i] == 'l';
        if (*isLong) ++i;
        if (i >= pattern.size() ||
            std::string_view("diouxX").find(pattern[i]) == std::string::npos) {
            return false;
        }
        ++conversions;
    }
    // "tmp%03d.tmp" passes with one conversion; "a%db%d" counts two and fails; a trailing '%'
    // fails at the end-of-pattern check.
    return conversions == 1;
}

// The name for n, or "" when it would be longer than kMaxPath.
std::string uniqueName(const std::string& pattern, bool isLong, int n) {
    // Room for kMaxPath characters plus the terminator; snprintf returns the full length even when
    // it truncates, so a longer name is caught below.
    char buf[kMaxPath + 1];
    int len = isLong ? std::snprintf(buf, sizeof buf, pattern.c_str(), static_cast<long>(n))
                     : std::snprintf(buf, sizeof buf, pattern.c_str(), n);
    if (len < 0 || static_cast<size_t>(len) > kMaxPath) return std::string();
    return std::string(buf, static_cast<size_t>(len));
}

}  // namespace

int vxaccess(const std::string& path, int mode) {
    MK_TRACE("vxaccess");
    // Empty or over-long paths fail with -1 without asking the system; success is 0, as with
    // access().
    if (path.empty() || path.size() > kMaxPath) return -1;
    std::string target = path;
    // A bare drive such as "c:" becomes "C:.", the current directory on that drive; a drive
    // character that is not a letter fails.
    if (target.size() == 2 && target[1] == ':') {
        char drive = target[0];
        if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
        if (drive < 'A' || drive > 'Z') return -1;
        target += '.';
    }
    if (target.back() == '\\') target.back() = '.';
    return platform::pathAccessible(target, mode) ? 0 : -1;
}

bool fileExists(const std::string& path) {
    return vxaccess(path, 0) == 0;
}

int vxremove(const std::string& path) {
    MK_TRACE("vxremove");
    checkPathLength(path, common::err::FILE_REMOVE);
    // Returns 1 both when the file was removed and when there was nothing to remove.
    if (platform::removeFile(path)) return 1;
    int err = platform::lastError();
    // Nothing to remove: the file, or a directory on its path, is missing.
    if (err == platform::kErrFileNotFound || err == platform::kErrPathNotFound) return 1;
    common::setCurrentFileName(path);
    // Access denied maps to FILE_ACCESS and every other failure to FILE_REMOVE.
    raise(err == kAccessDenied ? common::err::FILE_ACCESS : common::err::FILE_REMOVE,
          "filename " + path);
}

platform::Handle vxMakeUnique(const std::string& pattern, std::string* name, bool quiet) {
    MK_TRACE("vxMakeUnique");
    std::string candidate;
    bool isLong = false;
    if (checkNamePattern(pattern, &isLong)) {
        // Tries n from 0 to 999 in order and returns the first name it can create: with "tmp%03d",
        // tmp000 comes first and tmp001 is tried when tmp000 exists.
        for (int n = 0; n < kUniqueAttempts; ++n) {
            candidate = uniqueName(pattern, isLong, n);
            if (candidate.empty()) break;  // too long for every n from here on
            // Names already present are skipped; a name created by someone else after this check
            // makes the CreateNew open fail, and the loop moves on.
            if (vxaccess(candidate, 0) == 0) continue;
            platform::Handle h = platform::openFile(candidate, platform::Access::ReadWrite,
                                                    platform::Disposition::CreateNew);
            if (h != platform::kInvalidHandle) {
                if (name) *name = candidate;
                return h;
            }
        }
    }
    // On failure the out-name is cleared; unless quiet, the error names the last candidate tried,
    // or the pattern when no candidate was built.
    if (name) name->clear();
    if (!quiet) {
        common::setCurrentFileName(candidate.empty() ? pattern : candidate);
        raise(common::err::FILE_TEMP, "");
    }
    return platform::kInvalidHandle;
}

platform::Handle createFileRetry(const std::string& path, platform::Access access,
                                 platform::Disposition disposition) {
    MK_TRACE("createFileRetry");
    checkPathLength(path, common::err::FILE_OPEN);
    platform::Handle h = platform::openFile(path, access, disposition);
    // There is a single retry, made only when the first open failed and the database engine is
    // initialised.
    if (h != platform::kInvalidHandle || !databaseInitialized()) return h;
    // The engine keeps files open that nobody is using; one of them gives
    // back a handle (when none is idle there is nothing to free).
    (void)engine().closeIdleFile();
    return platform::openFile(path, access, disposition);
}

void vxMoveFile(const std::string& oldPath, const std::string& newPath, long method) {
    MK_TRACE("vxMoveFile");
    checkPathLength(oldPath, common::err::FILE_MOVE);
    checkPathLength(newPath, common::err::FILE_MOVE);
    // Method 1 removes an existing target first, and method 2 passes true to moveFile; any other
    // value does neither.
    if (method == 1 && platform::pathAccessible(newPath, 0)) vxremove(newPath);
    if (platform::moveFile(oldPath, newPath, method == 2)) return;
    raise(common::err::FILE_MOVE, "oldFile:" + quoted(oldPath) + ", newFile:" + quoted(newPath) +
                                      ", method:" + std::to_string(method));
}

namespace {

[[noreturn]] void raiseCopyFailure(const std::string& from, const std::string& to,
                                   const std::string& flag) {
    raise(common::err::FILE_COPY,
          "fromFile:" + quoted(from) + ", toFile:" + quoted(to) + ", flag:" + flag);
}

}  // namespace

void vxCopyFile(const std::string& from, const std::string& to, long failIfExists) {
    MK_TRACE("vxCopyFile");
    checkPathLength(from, common::err::FILE_COPY);
    checkPathLength(to, common::err::FILE_COPY);
    // A missing source is no error: nothing is copied and nothing is raised.
    if (vxaccess(from, 0) != 0) return;
    // A nonzero failIfExists calls copyFile with true; zero uses copyFileDurably instead.
    if (failIfExists != 0 ? platform::copyFile(from, to, true)
                          : platform::copyFileDurably(from, to))
        return;
    raiseCopyFailure(from, to, std::to_string(failIfExists));
}

void vxBackupFile(const std::string& from, const std::string& to) {
    MK_TRACE("vxBackupFile");
    checkPathLength(from, common::err::FILE_COPY);
    checkPathLength(to, common::err::FILE_COPY);
    if (vxaccess(from, 0) != 0) return;
    bool unsupported = false;
    // A link to the source is tried first; the durable copy is the fallback only when linking is
    // unsupported, and a link that failed for any other reason raises.
    if (platform::linkFileDurably(from, to, &unsupported)) return;
    if (unsupported && platform::copyFileDurably(from, to)) return;
    // The flag text tells the two kinds of failure apart in the report.
    raiseCopyFailure(from, to, unsupported ? "0" : "0 (as a second name of the file)");
}

void vxFlushDirectory(const std::string& dir) {
    MK_TRACE("vxFlushDirectory");
    if (platform::flushDirectory(dir)) return;
    // An empty name stands for the working directory and is reported as ".".
    common::setCurrentFileName(dir.empty() ? "." : dir);
    raise(common::err::FILE_WRITE, "flush of directory " + quoted(dir.empty() ? "." : dir));
}

double fileSizeNoOpen(const std::string& path) {
    MK_TRACE("fileSizeNoOpen");
    checkPathLength(path, common::err::FILE_SIZE);
    platform::DirEntry entry;
    // Reads the directory entry instead of opening the file; a missing file gives -1.
    if (!platform::findEntry(path, &entry)) return -1.0;
    return static_cast<double>(entry.size);
}

double getDiskSpaceRemaining(const std::string& path) {
    MK_TRACE("getDiskSpaceRemaining");
    // Without a ':' the current drive is asked; otherwise the first character is taken as the
    // drive, so "d:\data" asks about d:\.
    if (path.find(':') == std::string::npos) return platform::freeDiskSpace("");
    return platform::freeDiskSpace(std::string(1, path[0]) + ":\\");
}

int doFreeSpaceCheck() {
    // Checks the free space of the current drive.
    return doFreeSpaceCheck(getDiskSpaceRemaining(""));
}

int doFreeSpaceCheck(double spaceAvailable) {
    MK_TRACE("doFreeSpaceCheck");
    // The payment-allocation pair counts twice.
    static const char* const kBackedUp[] = {"m7ledger.dat", "m7ledger.idx", "m7pymalc.dat",
                                            "m7pymalc.idx", "m7pymalc.dat", "m7pymalc.idx"};
    double required = 0.0;
    // With ledger files of 100 and 20 bytes and allocation files of 50 and 10, the backups need
    // 120 + 2 × 60 = 240 bytes before the detail files are added.
    for (const char* name : kBackedUp) required += fileSizeNoOpen(name);
    // The new ledger-detail file grows beside the present one, which stays
    // until the new one is complete; a missing file needs no room here.
    for (const char* name : {"m7ldgdet.dat", "m7ldgdet.idx"}) {
        const double size = fileSizeNoOpen(name);
        // The size > 0 test drops a missing file, whose size comes back as -1, and adds nothing
        // for an empty file.
        if (size > 0.0) required += size;
    }
    // Returns 1 when there is enough room; otherwise it shows an error box and returns 0.
    if (spaceAvailable >= required) return 1;
    common::MsgBox("You do not have enough free disk space to run this program.",
                   common::kMsgIconError, nullptr);
    return 0;
}

}  // namespace data
