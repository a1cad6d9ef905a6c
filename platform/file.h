// Thin layer over the operating system's file services. Nothing outside
// platform/ includes an operating-system header; everything above uses this.
//
// Every operation that fails records the operating system's error in the
// numbering of lastError() (system.h) and returns its failure value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using Handle = int;
inline constexpr Handle kInvalidHandle = -1;

enum class Access { Read, ReadWrite };

enum class Disposition {
    CreateNew,     // create; fail when the file exists
    CreateAlways,  // create, or truncate an existing file
    OpenExisting,  // open; fail when the file is missing
    OpenAlways,    // open, creating the file when missing
};

// Opens or creates a file for random access. Returns kInvalidHandle on failure.
// The dispositions that may create a file never follow a symbolic link and
// open nothing but a plain file: such a name fails with kErrPlantedName.
Handle openFile(const std::string& path, Access access, Disposition disposition);
bool closeFile(Handle h);

// Closes every file still open through openFile. For a process that ends on
// a fatal error and must first remove files it was building: not every system
// removes a file that is open. Whatever still holds one of those handles must
// not use it afterwards.
void closeAllFiles();

// Positional transfers. Return the number of bytes moved, -1 on failure.
// A short read means end of file.
int64_t readAt(Handle h, uint64_t offset, void* buf, size_t n);
int64_t writeAt(Handle h, uint64_t offset, const void* buf, size_t n);

// Size of an open file, -1 on failure.
int64_t fileSize(Handle h);
bool truncateFile(Handle h, uint64_t size);
// Pushes written data to the device.
bool flushFile(Handle h);
// Pushes a directory's entries (names created, renamed or removed in it) to
// the device, so that a rename is durable once this returns true.
bool flushDirectory(const std::string& path);

// Byte-range locks (open-file-description locks: closing one handle never
// drops the locks of another). A conflicting lock fails at once with
// lastError() 33. A shared lock admits other shared locks; locking a range
// this handle already holds converts it to the new kind.
bool lockRange(Handle h, uint64_t offset, uint64_t length);
bool lockRangeShared(Handle h, uint64_t offset, uint64_t length);
bool unlockRange(Handle h, uint64_t offset, uint64_t length);

// Path operations. The program works in a directory other people may write
// to, so a name it removes, renames or writes may have been put there by
// someone else as a symbolic link (a reparse point on Windows) to a file
// elsewhere. plantedName tells such a name (or a device, pipe or socket):
// removeFile, moveFile (either name) and copyFile's target refuse one with
// kErrPlantedName and leave it and what it points to alone.
bool plantedName(const std::string& path);
// The name the last such refusal of this thread concerned.
const std::string& lastPlantedName();
bool pathAccessible(const std::string& path, int mode);  // mode 0 = exists
bool removeFile(const std::string& path);
// Renames; with replace false the move fails when newPath exists.
bool moveFile(const std::string& oldPath, const std::string& newPath, bool replace);
// Copies contents; with failIfExists an existing target makes it fail.
bool copyFile(const std::string& from, const std::string& to, bool failIfExists);
// Gives the file `replacement` the permissions of the file `replaced`, which
// it is about to take the place of: its mode and group, and its owner when
// the process may give files away. Nothing to do when `replaced` is missing
// (a new file keeps what the process's defaults gave it) or where files
// carry no such bits.
bool takePermissions(const std::string& replaced, const std::string& replacement);
// A second name for an existing file (a hard link); fails where the file
// system has none, or when newPath exists. When it fails because the file
// system cannot give the file another name, *unsupported (when given) is
// set, so the caller may copy instead; any other failure leaves it false.
bool linkFile(const std::string& existing, const std::string& newPath, bool* unsupported = nullptr);
// True when a and b both exist and are one file under two names; false when
// they differ or either cannot be looked up (lastError() then tells why).
bool sameFile(const std::string& a, const std::string& b);
// Removes the file path names, which h has open and locks exclusively, and
// closes h, so that no other program that opens the name meanwhile is left
// holding a lock on a file that no longer has it. On failure to remove, h is
// closed all the same and lastError() tells why.
bool removeLockedFile(Handle h, const std::string& path);
// True when the open file h is the file path names now (not one removed or
// replaced since it was opened).
bool isSameFile(Handle h, const std::string& path);

// Durable placement, built on the calls above. commitFile moves tempPath,
// whose contents are already flushed, over finalPath and then flushes the
// directory: afterwards finalPath names the whole new file, and a crash at any
// moment leaves either the old file or the new one under that name, never a
// part. copyFileDurably copies through a temporary name beside `to` ("<to>.tmp")
// and commits it, so an existing `to` is always a whole copy; on failure the
// temporary is removed and lastError() tells the first failure.
bool commitFile(const std::string& tempPath, const std::string& finalPath);
bool copyFileDurably(const std::string& from, const std::string& to);
// Gives from the second name `to` in the same way: linked as "<to>.tmp"
// (a temporary left by a crash is removed first) and committed. Nothing is
// copied, so `to` stays equal to from only while from is not changed. On
// failure the temporary is gone and *unsupported tells, as for linkFile,
// whether the file system has no hard links.
bool linkFileDurably(const std::string& from, const std::string& to, bool* unsupported);
// True when the files a and b both exist and hold the same bytes (one file
// under two names does); false when they differ or one cannot be read.
bool sameContents(const std::string& a, const std::string& b);
// The directory part of a path ("" for a bare name), for flushDirectory.
std::string directoryOf(const std::string& path);

// The one way a whole file is written and put in place: its contents go to
// a temporary beside it ("<path>.tmp" unless named), made exclusively (a temporary left by a crash
// is removed first; a planted one is refused), are flushed, take the permissions of the file they
// replace, and are committed over path. Until commit() succeeds path is untouched; a ReplacingFile
// destroyed before that removes its temporary. Every call returns false on a failure, lastError()
// telling why and failedName() which name it concerned.
class ReplacingFile {
  public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool open(const std::string& path, const std::string& temp = {});
    bool append(const void* data, size_t n);
    bool append(const std::string& text) { return append(text.data(), text.size()); }
    bool commit();
    const std::string& failedName() const { return failed_; }

  private:
    bool failOn(const std::string& name);
    void abandon();
    std::string path_, temp_, failed_;
    Handle handle_ = kInvalidHandle;
    uint64_t size_ = 0;
};
// Writes contents as the whole file path through a ReplacingFile.
bool writeFileReplacing(const std::string& path, const std::string& contents,
                        const std::string& temp = {});

// Looks a path up in its directory. Returns false when there is no entry.
struct DirEntry {
    uint64_t size = 0;
    bool isDirectory = false;
};
bool findEntry(const std::string& path, DirEntry* entry);

// Free bytes on the file system that holds path ("" = current directory);
// -1.0 when the query fails.
double freeDiskSpace(const std::string& path);

// A lock over a whole directory, so that two programs never work on the
// same data at once: the file `name` in the directory, held by a byte-range
// lock for as long as the object lives or the process runs. A holder
// records its process id in the file (a shared holder where it may write),
// so that a refused program can name it. The last holder removes the file when it lets go. A
// shared holder in a directory it may not write, where no lock file exists,
// holds the lock without a file (it cannot create one, and no writer is
// there).
class DirectoryLock {
  public:
    enum class Mode { Shared, Exclusive };
    enum class Result { Held, InUse, Failed };

    DirectoryLock() = default;
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Takes the lock without waiting. InUse: another holder has it (then
    // holderPid() names it when it is known); Failed: the lock file could not
    // be opened or locked (lastError() tells why).
    Result acquire(const std::string& dir, const std::string& name, Mode mode);
    // The process id a holder recorded, 0 when unknown.
    long holderPid() const { return holderPid_; }
    void release();

  private:
    Handle handle_ = kInvalidHandle;
    std::string path_;
    long holderPid_ = 0;
};
// Lets go of every directory lock still held; exitProcess calls it, so that a
// process ending on a fatal error leaves no lock file behind.
void releaseDirectoryLocks();

bool changeDirectory(const std::string& path);
std::string currentDirectory();
bool makeDirectory(const std::string& path);
// Removes an empty directory.
bool removeDirectory(const std::string& path);

}  // namespace platform
