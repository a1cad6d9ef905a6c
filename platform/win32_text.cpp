/*
 * Each conversion first asks Windows how long the output will be, then fills a string of exactly
 * that length; failWithLastError passes GetLastError() through errorNumber into setLastError.
 */
#include "platform/win32_text.h"

#include <windows.h>

#include "platform/system.h"

namespace platform::win32 {

std::wstring widen(const std::string& text) {
    // An empty input returns at once, because the conversion calls refuse a zero input length.
    if (text.empty()) return std::wstring();
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    // The second call fills the n units that the first call measured; explicit lengths are passed,
    // so no terminating null is added to the string.
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

int errorNumber(unsigned long nativeCode) {
    switch (nativeCode) {
        case ERROR_ALREADY_EXISTS:
            return ERROR_FILE_EXISTS;
        case ERROR_HANDLE_DISK_FULL:
            return ERROR_DISK_FULL;
        default:
            return static_cast<int>(nativeCode);
    }
}

bool failWithLastError() {
    // Returning false lets callers end with return failWithLastError(); in one statement.
    setLastError(errorNumber(GetLastError()));
    return false;
}

}  // namespace platform::win32
