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
// EEXIST 80, ENOSPC 112, ELOOP (a name that is a symbolic link) 681; any
// other errno as 10000 + errno; 0 for none.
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
// A name the program makes is a symbolic link (on Windows a reparse point) or
// something else than a plain file: somebody else put it there, and the
// program does not follow it.
inline constexpr int kErrPlantedName = 681;
// Translates an errno value into that numbering.
int translateErrno(int err);

bool isTerminal(int fd);

// Runs a command through the shell and waits for it. Returns its exit status,
// or -1 when it could not be started or did not end normally.
int runCommand(const std::string& command);

void sleepMillis(uint32_t ms);

// This process's id.
long processId();

// Interrupts (Ctrl-C, a termination request, a hang-up): after
// catchInterrupts() the signals only set a flag, which the program polls at
// points where it can stop cleanly; one the process was started ignoring
// (as nohup starts it) stays ignored. It also ignores broken pipes. interruptSignal() is 0 while
// none came, else the signal's number; interruptName() names it ("SIGINT", ...).
void catchInterrupts();
// A reader of standard output or error that went away makes a write fail
// instead of ending the process.
void ignoreBrokenPipes();
// True when a process with this id is running (or exists and may not be
// looked at).
bool processExists(long pid);
int interruptSignal();
std::string interruptName(int signal);
// Delivers an interrupt to this process, as Ctrl-C would (for tests and the
// fault seam).
void raiseInterrupt();
// Ends this process at once, as a power cut would end it: no clean-up of any
// kind (for crash tests through the fault seam).
[[noreturn]] void killProcess();
// Stops this process until it is continued from outside (for tests that
// need a program held at a known point).
void stopProcess();

// Ends the process at once after flushing the C streams and letting go of
// the directory locks it holds.
[[noreturn]] void exitProcess(int status);

}  // namespace platform
