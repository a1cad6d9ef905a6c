// File-system utilities shared by the run procedure, the flat-file layer and
// the error handler: existence tests, delete, move and copy with the
// program's error reporting, uniquely numbered files, an open that recovers
// from a shortage of handles, sizes and free disk space.
//
// Failures go to common::errorHandlerBase with this file as the source.
// Paths are limited to kMaxPath characters; vxaccess reports a longer path as
// inaccessible and the other operations raise their error for it.
#pragma once

#include <string>

#include "platform/file.h"

namespace data {

inline constexpr size_t kMaxPath = 255;

// 0 when path is accessible in mode (0 = exists, 2 = write, 4 = read, 6 =
// both), else -1. "X:" is a drive: its letter must be A to Z and the test is
// made of "X:."; a trailing "\" is read as ".".
int vxaccess(const std::string& path, int mode);
bool fileExists(const std::string& path);

// Deletes path; a missing file counts as deleted. Raises FILE_ACCESS or
// FILE_REMOVE. Returns 1.
int vxremove(const std::string& path);

// Creates a new file named by pattern, which holds one integer conversion
// (such as "tmp%03d.dat"), for the first n from 0 to 999 whose name is free.
// Returns its handle (read and write) and the name in *name; after 1000
// failures, or for a pattern that cannot name a file, raises FILE_TEMP unless
// quiet and returns kInvalidHandle.
platform::Handle vxMakeUnique(const std::string& pattern, std::string* name, bool quiet);

// platform::openFile that, when it fails while the keyed-file engine is
// running, has the engine close one idle file and tries once more.
platform::Handle createFileRetry(const std::string& path, platform::Access access,
                                 platform::Disposition disposition);

// Moves oldPath to newPath. Method 1 first deletes an existing newPath;
// method 0 fails when newPath exists; method 2 replaces an existing newPath
// in one step, so that a crash leaves either the old file or the moved one
// under that name. Raises FILE_MOVE.
void vxMoveFile(const std::string& oldPath, const std::string& newPath, long method);

// Copies from to to when from exists (a missing source is skipped silently);
// failIfExists 0 overwrites an existing target. Raises FILE_COPY. With
// failIfExists 0 the copy is made under a temporary name ("<to>.tmp"),
// flushed, and only then renamed to `to` with the directory flushed: a `to`
// that exists is always a whole copy, even after a crash or a full disk.
void vxCopyFile(const std::string& from, const std::string& to, long failIfExists);

// Keeps from's contents under the name `to` as vxCopyFile with failIfExists 0
// does, and as durably, but as a second name of the same file where the file
// system has hard links: nothing is copied, so the caller must not change
// from while `to` is its backup. Elsewhere it copies. Raises FILE_COPY.
void vxBackupFile(const std::string& from, const std::string& to);

// Pushes the directory's entries to the device (the renames, creations and
// removals made in it). Raises FILE_WRITE naming the directory.
void vxFlushDirectory(const std::string& dir);

// Size in bytes of the directory entry, -1.0 when there is none.
double fileSizeNoOpen(const std::string& path);

// Free bytes for the current directory's file system; for a path holding a
// ":" the root of the drive named by its first character (no such root
// exists on this platform, so the answer is -1.0). -1.0 when not available.
double getDiskSpaceRemaining(const std::string& path);

// 1 when the disk has room for the backups of the ledger and payment-
// allocation files and for a new ledger-detail file of the present one's
// size (built beside it), else shows a message and returns 0.
int doFreeSpaceCheck();
// The same with the free space given.
int doFreeSpaceCheck(double spaceAvailable);

}  // namespace data
