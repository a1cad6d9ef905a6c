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

// Like wrapText, but a paragraph (lines up to a blank line) that holds a line
// wider than width is first joined into one line, so that a text laid out
// for a wide box reads as running text in a narrow one instead of leaving a
// word alone on a line after each original break.
std::vector<std::string> reflowText(const std::string& text, int width);

// Packs items (key hints such as "s: Start") into lines of at most width
// columns, separated by three blanks; an item is never split, so one wider
// than width stands on a line of its own.
std::vector<std::string> packItems(const std::vector<std::string>& items, int width);

}  // namespace app
