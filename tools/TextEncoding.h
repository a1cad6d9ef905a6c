// The texts of the billing data are Windows-1252 (the single-byte code page
// of the billing application); CSV files are UTF-8. Import and export convert
// between the two.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// UTF-8 to Windows-1252. Throws ValueError for text that is not UTF-8, for a
// character Windows-1252 does not have, and for a control character (tab,
// line feed and carriage return pass when multiLine is set).
std::string utf8ToData(std::string_view text, bool multiLine);
// Windows-1252 to UTF-8 (the five bytes the code page leaves undefined
// become the control characters of the same number).
std::string dataToUtf8(std::string_view bytes);

}  // namespace tools
