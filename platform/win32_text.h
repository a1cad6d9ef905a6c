// Conversions between the UTF-8 texts the program passes around and the
// UTF-16 texts of the Windows wide-character API, and the translation of a
// Windows error code into the numbering of lastError(). Windows builds only.
#pragma once

#include <string>

namespace platform::win32 {

std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);

// Native Windows codes are the numbering itself; the two codes that have a
// twin meaning the same thing are folded onto the one the POSIX side
// reports: 183 (already exists) becomes 80, 39 (disk full) becomes 112.
int errorNumber(unsigned long nativeCode);

// Stores GetLastError() in that numbering and returns false.
bool failWithLastError();

}  // namespace platform::win32
