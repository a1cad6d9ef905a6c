/*
 * Implements the process services of system.h on POSIX systems. catchInterrupts turns SIGINT,
 * SIGTERM and SIGHUP into a number that interruptSignal hands to the polling program. exitProcess
 * and killProcess end the process without the usual C++ shutdown.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/file.h"
#include "platform/system.h"

namespace platform {
namespace {
// The handler writes this and interruptSignal reads it. sig_atomic_t is the one type a handler may
// portably store to. A later signal overwrites the number of an earlier one.
volatile sig_atomic_t g_interrupt = 0;

void onInterrupt(int signal) {
    g_interrupt = signal;
}
}  // namespace

LocalTime localTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return t;
}

// Cutting the milliseconds to 32 bits gives the wrap at 2^32, about every 49.7 days.
uint32_t tickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

std::optional<std::string> getEnv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

bool setEnv(const std::string& name, const std::string& value) {
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool unsetEnv(const std::string& name) {
    return ::unsetenv(name.c_str()) == 0;
}

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

int runCommand(const std::string& command) {
    int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void sleepMillis(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long processId() {
    return static_cast<long>(::getpid());
}

void catchInterrupts() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    // A call cut off by one of these signals resumes instead of failing with EINTR, because the
    // program only looks at the flag at its polling points.
    sa.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the process was started ignoring (nohup: SIGHUP) stays
        // ignored: whoever started it asked for that.
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &sa, nullptr);
    }
    ignoreBrokenPipes();
}

void ignoreBrokenPipes() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

bool processExists(long pid) {
    // Signal 0 only checks that the process is there. EPERM means it exists but this process may
    // not signal it.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

int interruptSignal() {
    return g_interrupt;
}

void raiseInterrupt() {
    ::raise(SIGINT);
}

void killProcess() {
    ::kill(::getpid(), SIGKILL);
    // Reached only if SIGKILL has not ended the process yet. 137 is the status a shell reports for
    // SIGKILL (128 + 9).
    std::_Exit(137);
}

void stopProcess() {
    ::raise(SIGSTOP);
}

void exitProcess(int status) {
    releaseDirectoryLocks();
    // _Exit skips atexit handlers and stream flushing, so the C streams are flushed here first.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace platform
