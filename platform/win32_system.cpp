#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/file.h"
#include "platform/system.h"
#include "platform/win32_text.h"

namespace platform {
namespace {

std::atomic<int> g_interrupt{0};

// Runs on a thread of its own that the system starts for each console event.
// Ctrl-C and Ctrl-Break only set the flag. Closing the console, logging off or
// shutting down ends the process once this returns, so for those the thread
// waits here: the program sees the flag, stops cleanly and ends the process
// itself (the system allows a few seconds for that).
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            g_interrupt = SIGINT;
            return TRUE;
        case CTRL_BREAK_EVENT:
            g_interrupt = SIGBREAK;
            return TRUE;
        default:
            g_interrupt = SIGTERM;
            Sleep(INFINITE);
            return TRUE;
    }
}

}  // namespace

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

long processId() {
    return static_cast<long>(GetCurrentProcessId());
}

void catchInterrupts() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

// Windows has no signal for a closed pipe: a write to one just fails.
void ignoreBrokenPipes() {}

bool processExists(long pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

int interruptSignal() {
    return g_interrupt;
}

// As the Ctrl-C handler would; the console's own event arrives on another
// thread at a moment of the system's choosing, which tests cannot wait for.
void raiseInterrupt() {
    g_interrupt = SIGINT;
}

void killProcess() {
    TerminateProcess(GetCurrentProcess(), 137);
    std::_Exit(137);
}

// Windows has no stop signal: the calling thread suspends itself until a
// debugger or another process resumes it.
void stopProcess() {
    SuspendThread(GetCurrentThread());
}

void exitProcess(int status) {
    releaseDirectoryLocks();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace platform
