#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/system.h"
#include "platform/win32_text.h"

namespace platform {

LocalTime localTime() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    LocalTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    return t;
}

uint32_t tickCount() {
    return GetTickCount();
}

// Through the C runtime's copy of the environment, which also updates the
// process's own, so that getenv elsewhere sees every change.
std::optional<std::string> getEnv(const std::string& name) {
    const wchar_t* v = _wgetenv(win32::widen(name).c_str());
    if (!v) return std::nullopt;
    return win32::narrow(v);
}

bool setEnv(const std::string& name, const std::string& value) {
    return _wputenv_s(win32::widen(name).c_str(), win32::widen(value).c_str()) == 0;
}

bool unsetEnv(const std::string& name) {
    return _wputenv_s(win32::widen(name).c_str(), L"") == 0;
}

bool isTerminal(int fd) {
    return _isatty(fd) != 0;
}

int runCommand(const std::string& command) {
    std::fflush(nullptr);
    const int status = _wsystem(win32::widen(command).c_str());
    return status < 0 ? -1 : status;
}

void sleepMillis(uint32_t ms) {
    Sleep(ms);
}

void exitProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace platform
