#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/error_text.h"
#include "platform/win32_text.h"

namespace platform {

// lastError() numbers are the native Windows codes: the system words them.
// The wording loses its line break and closing full stop, so that it reads
// well inside a sentence.
std::string errorText(int code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0 || !text) return "error " + std::to_string(code);
    std::wstring wide(text, n);
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                             wide.back() == L'.'))
        wide.pop_back();
    return wide.empty() ? "error " + std::to_string(code) : win32::narrow(wide);
}

// A system code is worded as it is; an errno value (which the C++ library
// reports for some failures) as the Windows error it stands for.
std::string errorText(const std::error_code& code) {
    if (code.category() == std::system_category()) return errorText(code.value());
    static const struct {
        int errnoValue;
        DWORD windowsCode;
    } kCodes[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND},      {ENOTDIR, ERROR_DIRECTORY},
        {EACCES, ERROR_ACCESS_DENIED},       {EPERM, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_ALREADY_EXISTS},      {ENOSPC, ERROR_DISK_FULL},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {EBUSY, ERROR_SHARING_VIOLATION},
        {EROFS, ERROR_WRITE_PROTECT},        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {EINVAL, ERROR_INVALID_NAME},
    };
    for (const auto& c : kCodes)
        if (c.errnoValue == code.value()) return errorText(static_cast<int>(c.windowsCode));
    return code.message();
}

}  // namespace platform
