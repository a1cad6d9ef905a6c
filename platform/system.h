// Process services: time, ticks, environment, terminals and the last
// operating-system error in the numbering the error log uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct LocalTime {
    int year = 0;   // four digits
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
};
LocalTime localTime();

// Milliseconds from a monotonic clock, wrapping at 2^32.
uint32_t tickCount();

std::optional<std::string> getEnv(const std::string& name);
bool setEnv(const std::string& name, const std::string& value);
bool unsetEnv(const std::string& name);

// Last operating-system error of this thread, translated to the numbering the
// error log has always shown: ENOENT 2, ENOTDIR 3, EMFILE/ENFILE 4,
// EACCES/EPERM 5, EROFS 19, EIO 23, EBUSY/ETXTBSY 32, a lock conflict 33,
// EEXIST 80, ENOSPC 112; any other errno as 10000 + errno; 0 for none.
int lastError();
void setLastError(int code);

// The numbers of that numbering the program tests or reports by name.
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrTooManyOpenFiles = 4;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrWriteProtect = 19;
inline constexpr int kErrDevice = 23;
inline constexpr int kErrSharingViolation = 32;
inline constexpr int kErrLockViolation = 33;
inline constexpr int kErrFileExists = 80;
inline constexpr int kErrDiskFull = 112;
// Translates an errno value into that numbering.
int translateErrno(int err);

bool isTerminal(int fd);

// Runs a command through the shell and waits for it. Returns its exit status,
// or -1 when it could not be started or did not end normally.
int runCommand(const std::string& command);

void sleepMillis(uint32_t ms);

// Ends the process at once after flushing the C streams.
[[noreturn]] void exitProcess(int status);

}  // namespace platform
