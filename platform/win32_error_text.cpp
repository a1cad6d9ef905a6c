#include <windows.h>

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

}  // namespace platform
