#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/fault.h"
#include "platform/file.h"
#include "platform/open_files.h"
#include "platform/system.h"
#include "platform/transfer.h"

namespace platform {
namespace {

// Records errno in the error-log numbering and returns false.
bool fail() {
    setLastError(translateErrno(errno));
    return false;
}

bool injected(fault::Op op) {
    return fault::shouldFail(op);
}

// A symbolic link, device, pipe or socket: never a name this program made.
bool plantedMode(mode_t mode) {
    return !S_ISREG(mode) && !S_ISDIR(mode);
}

// Opens a name the program makes: a symbolic link fails (ELOOP), and so
// does anything but a plain file (O_NONBLOCK keeps a planted pipe from
// holding the open up). -1 on failure, with lastError() set.
int openOwnName(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ELOOP: a link; EEXIST when one was to be made anew.
        const int err = errno;
        if (err == ELOOP || plantedName(path)) return detail::refusePlanted(path), -1;
        errno = err;
        fail();
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        detail::refusePlanted(path);
        return -1;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

}  // namespace

bool plantedName(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && plantedMode(st.st_mode);
}

Handle openFile(const std::string& path, Access access, Disposition disposition) {
    if (injected(fault::Op::Open)) return kInvalidHandle;
    int flags = O_CLOEXEC | (access == Access::Read ? O_RDONLY : O_RDWR);
    switch (disposition) {
        case Disposition::CreateNew:
            flags |= O_CREAT | O_EXCL;
            break;
        case Disposition::CreateAlways:
            flags |= O_CREAT | O_TRUNC;
            break;
        case Disposition::OpenExisting:
            break;
        case Disposition::OpenAlways:
            flags |= O_CREAT;
            break;
    }
    int fd;
    if (disposition == Disposition::OpenExisting) {
        do {
            fd = ::open(path.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) fail();
    } else {
        fd = openOwnName(path, flags);
    }
    if (fd < 0) return kInvalidHandle;
    setLastError(0);
    detail::noteOpened(fd);
    return fd;
}

bool closeFile(Handle h) {
    detail::noteClosed(h);
    if (::close(h) != 0 && errno != EINTR) return fail();
    return true;
}

int64_t readAt(Handle h, uint64_t offset, void* buf, size_t n) {
    if (injected(fault::Op::Read)) return -1;
    return detail::transferAll(offset, static_cast<char*>(buf), n,
                               [h](uint64_t at, char* p, size_t count) -> int64_t {
                                   ssize_t r;
                                   do {
                                       r = ::pread(h, p, count, static_cast<off_t>(at));
                                   } while (r < 0 && errno == EINTR);
                                   if (r < 0) {
                                       fail();
                                       return -1;
                                   }
                                   return r;
                               });
}

// A write that moves nothing found no room for the rest.
int64_t writeAt(Handle h, uint64_t offset, const void* buf, size_t n) {
    if (injected(fault::Op::Write)) return -1;
    return detail::transferAll(offset, static_cast<const char*>(buf), n,
                               [h](uint64_t at, const char* p, size_t count) -> int64_t {
                                   ssize_t r;
                                   do {
                                       r = ::pwrite(h, p, count, static_cast<off_t>(at));
                                   } while (r < 0 && errno == EINTR);
                                   if (r == 0) setLastError(kErrDiskFull);
                                   if (r < 0) {
                                       fail();
                                       return -1;
                                   }
                                   return r;
                               });
}

int64_t fileSize(Handle h) {
    struct stat st;
    if (::fstat(h, &st) != 0) {
        fail();
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool truncateFile(Handle h, uint64_t size) {
    if (::ftruncate(h, static_cast<off_t>(size)) != 0) return fail();
    return true;
}

bool flushFile(Handle h) {
    if (injected(fault::Op::Flush)) return false;
    if (::fdatasync(h) != 0) return fail();
    return true;
}

bool flushDirectory(const std::string& path) {
    if (injected(fault::Op::Flush)) return false;
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail();
    const bool ok = ::fsync(fd) == 0 || fail();
    ::close(fd);
    return ok;
}

namespace {
bool setLock(Handle h, short type, uint64_t offset, uint64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;
    if (::fcntl(h, F_OFD_SETLK, &fl) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            setLastError(kErrLockViolation);
            return false;
        }
        return fail();
    }
    return true;
}
}  // namespace

bool lockRange(Handle h, uint64_t offset, uint64_t length) {
    return setLock(h, F_WRLCK, offset, length);
}

bool lockRangeShared(Handle h, uint64_t offset, uint64_t length) {
    return setLock(h, F_RDLCK, offset, length);
}

bool unlockRange(Handle h, uint64_t offset, uint64_t length) {
    return setLock(h, F_UNLCK, offset, length);
}

bool pathAccessible(const std::string& path, int mode) {
    int m = F_OK;
    if (mode & 2) m |= W_OK;
    if (mode & 4) m |= R_OK;
    if (::access(path.c_str(), m) != 0) return fail();
    return true;
}

bool removeFile(const std::string& path) {
    if (injected(fault::Op::Remove)) return false;
    if (plantedName(path)) return detail::refusePlanted(path);
    if (::unlink(path.c_str()) != 0) return fail();
    return true;
}

bool moveFile(const std::string& oldPath, const std::string& newPath, bool replace) {
    if (injected(fault::Op::Move)) return false;
    if (plantedName(oldPath)) return detail::refusePlanted(oldPath);
    if (plantedName(newPath)) return detail::refusePlanted(newPath);
    if (replace) {
        if (::rename(oldPath.c_str(), newPath.c_str()) != 0) return fail();
        return true;
    }
    // link + unlink refuses an existing target without a race; fall back to a
    // checked rename where the file system has no hard links.
    if (::link(oldPath.c_str(), newPath.c_str()) == 0) {
        if (::unlink(oldPath.c_str()) != 0) return fail();
        return true;
    }
    if (errno == EEXIST) return fail();
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV) return fail();
    struct stat st;
    if (::stat(newPath.c_str(), &st) == 0) {
        errno = EEXIST;
        return fail();
    }
    if (::rename(oldPath.c_str(), newPath.c_str()) != 0) return fail();
    return true;
}

namespace {

// Lets the kernel copy what it can of in to out (within one file system it
// can clone or copy without passing the bytes through the program), from
// the files' current offsets. False with errno set on a failure; true also
// when it refuses these files or stops early, and the read loop that follows
// copies whatever is left.
bool kernelCopy(int in, int out) {
    for (;;) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
        if (n > 0) continue;
        if (n == 0) return true;  // the end, or a file it reports no contents of
        if (errno == EINTR) continue;
        // Another file system, an old kernel, a kind of file it cannot copy.
        if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
            return true;
        return fail();
    }
}

// Copies the rest of in to out, from the current offsets, in 1 MiB pieces.
bool readWriteCopy(int in, int out) {
    std::vector<char> buf(1 << 20);
    for (;;) {
        ssize_t r = ::read(in, buf.data(), buf.size());
        if (r < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        if (r == 0) return true;
        ssize_t off = 0;
        while (off < r) {
            ssize_t w = ::write(out, buf.data() + off, static_cast<size_t>(r - off));
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail();
            }
            off += w;
        }
    }
}

}  // namespace

bool copyFile(const std::string& from, const std::string& to, bool failIfExists) {
    if (injected(fault::Op::Copy)) return false;
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail();
    const int out = openOwnName(to, O_WRONLY | O_CREAT | (failIfExists ? O_EXCL : O_TRUNC));
    if (out < 0) {
        const int error = lastError();
        ::close(in);
        setLastError(error);
        return false;
    }
    bool ok = kernelCopy(in, out) && readWriteCopy(in, out);
    if (ok && ::fsync(out) != 0) ok = fail();
    int err = errno;
    ::close(in);
    if (::close(out) != 0 && ok) ok = fail();
    if (!ok) errno = err;
    return ok;
}

bool takePermissions(const std::string& replaced, const std::string& replacement) {
    struct stat old {};
    if (::stat(replaced.c_str(), &old) != 0) return errno == ENOENT || fail();
    const int fd = openOwnName(replacement, O_RDONLY);
    if (fd < 0) return false;
    // Only the superuser gives a file away; anyone may give it a group they
    // are in, and a group they are not in is left as it was.
    const uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
    if (::fchown(fd, owner, old.st_gid) != 0 && errno != EPERM) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return fail();
    }
    const bool ok = ::fchmod(fd, old.st_mode & 07777) == 0 || fail();
    ::close(fd);
    return ok;
}

bool linkFile(const std::string& existing, const std::string& newPath, bool* unsupported) {
    if (unsupported) *unsupported = false;
    // A link is a way of keeping a copy: the seam's copy failures cover it.
    if (injected(fault::Op::Copy)) return false;
    // A link to a symbolic link would be one too: such a file is copied.
    if (plantedName(existing)) {
        if (unsupported) *unsupported = true;
        return detail::refusePlanted(existing);
    }
    if (::link(existing.c_str(), newPath.c_str()) == 0) return true;
    // EPERM: a file system without links (or one that allows them to the
    // owner only); EMLINK: the file has as many names as it can have.
    if (unsupported)
        *unsupported = errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK ||
                       errno == ENOSYS;
    return fail();
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return fail();
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The name goes while the lock is held: another program that opened the old
// file sees (isSameFile) that it is gone and opens the new one.
bool removeLockedFile(Handle h, const std::string& path) {
    const bool removed = removeFile(path);
    const int error = lastError();
    closeFile(h);
    setLastError(error);
    return removed;
}

bool isSameFile(Handle h, const std::string& path) {
    struct stat open {};
    struct stat named {};
    if (::fstat(h, &open) != 0 || ::stat(path.c_str(), &named) != 0) return fail();
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool findEntry(const std::string& path, DirEntry* entry) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail();
    if (entry) {
        entry->size = static_cast<uint64_t>(st.st_size);
        entry->isDirectory = S_ISDIR(st.st_mode);
    }
    return true;
}

double freeDiskSpace(const std::string& path) {
    double injectedBytes = 0.0;
    if (fault::injectedFreeSpace(&injectedBytes)) return injectedBytes;
    struct statvfs sv;
    const char* p = path.empty() ? "." : path.c_str();
    if (::statvfs(p, &sv) != 0) {
        fail();
        return -1.0;
    }
    return static_cast<double>(sv.f_bavail) * static_cast<double>(sv.f_frsize);
}

bool changeDirectory(const std::string& path) {
    if (::chdir(path.c_str()) != 0) return fail();
    return true;
}

std::string currentDirectory() {
    std::vector<char> buf(PATH_MAX + 1);
    if (!::getcwd(buf.data(), buf.size())) {
        fail();
        return std::string();
    }
    return std::string(buf.data());
}

bool makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0) return fail();
    return true;
}

bool removeDirectory(const std::string& path) {
    if (injected(fault::Op::Remove)) return false;
    if (::rmdir(path.c_str()) != 0) return fail();
    return true;
}

}  // namespace platform
