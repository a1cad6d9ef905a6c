// Breaks a text into screen lines.
#pragma once

#include <string>
#include <vector>

namespace app {

// Splits text at its "\n" line breaks (a "\r" before one is dropped) and
// breaks every line longer than width at the last blank that fits, or
// inside a word when none does. Trailing blanks of a broken line are
// dropped. A width below 1 counts as 1.
std::vector<std::string> wrapText(const std::string& text, int width);

}  // namespace app
