#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/system.h"

namespace platform {
namespace {
thread_local int g_lastError = 0;
}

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

int translateErrno(int err) {
    switch (err) {
        case 0:
            return 0;
        case ENOENT:
            return kErrFileNotFound;
        case ENOTDIR:
            return kErrPathNotFound;
        case EMFILE:
        case ENFILE:
            return kErrTooManyOpenFiles;
        case EACCES:
        case EPERM:
            return kErrAccessDenied;
        case EROFS:
            return kErrWriteProtect;
        case EIO:
            return kErrDevice;
        case EBUSY:
        case ETXTBSY:
            return kErrSharingViolation;
        case EEXIST:
            return kErrFileExists;
        case ENOSPC:
            return kErrDiskFull;
        default:
            return 10000 + err;
    }
}

int lastError() {
    return g_lastError;
}
void setLastError(int code) {
    g_lastError = code;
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

void exitProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace platform
