/*
 * Checks wrapText, reflowText and packItems against tables of expected lines; the tables
 * themselves set out how breaking, reflowing and packing must behave.
 */
#include "app/wrapText.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Lines = std::vector<std::string>;

// Per the table: a line break ends a line even after the last character, CRLF counts as one break,
// blanks at a wrap point vanish, a word wider than the width is cut at the width, leading blanks
// stay as text, and width 0 gives one character per line.
TEST(WrapTextTest, BreaksAtLineBreaksAndBlanks) {
    struct Case {
        std::string text;
        int width;
        Lines lines;
    } const cases[] = {
        {"", 10, {""}},
        {"short", 10, {"short"}},
        {"one\ntwo\n", 10, {"one", "two", ""}},
        {"a\r\nb", 10, {"a", "b"}},
        {"the quick brown fox", 10, {"the quick", "brown fox"}},
        {"the quick   brown", 9, {"the quick", "brown"}},
        {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
        {"  indented", 4, {"  in", "dent", "ed"}},
        {"exactly10!", 10, {"exactly10!"}},
        {"ab cd", 0, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapText(c.text, c.width), c.lines);
    }
}

TEST(WrapTextTest, NoLineIsWiderThanAsked) {
    std::string text =
        "Error 1150-0-32 Unable to delete file has occurred in VXFILE.CPP.\n"
        "Filename: \"m7ledger.dat\"\n\nAdditional Information:\nfilename m7ledger.dat";
    // Sweeps widths from 1 to 39, so every word of the text, the longest included, is too wide at
    // some width and must be cut.
    for (int width = 1; width < 40; ++width) {
        for (const std::string& line : wrapText(text, width)) {
            EXPECT_LE(static_cast<int>(line.size()), width) << line;
        }
    }
}

TEST(WrapTextTest, ReflowJoinsOnlyParagraphsThatDoNotFit) {
    struct Case {
        std::string text;
        int width;
        Lines lines;
    } const cases[] = {
        // Lines that fit keep their breaks.
        {"one\ntwo\n\nthree", 10, {"one", "two", "", "three"}},
        // A paragraph with a wide line runs on; blanks before a break go.
        {"while \nthis program is\nrunning.", 12, {"while this", "program is", "running."}},
        // Each paragraph on its own; the blank line between stays.
        {"aaa bbb ccc\nddd\n\nQuestion?", 9, {"aaa bbb", "ccc ddd", "", "Question?"}},
        {"", 5, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(reflowText(c.text, c.width), c.lines);
    }
}

TEST(WrapTextTest, PackItemsNeverSplitsAnItem) {
    const std::vector<std::string> items{"s: Start", "q, Esc: Cancel", "Tab: next"};
    // Items are joined by three spaces; at width 25 the first two just fit, 8 + 3 + 14 = 25, and
    // the third starts a new line.
    EXPECT_EQ(packItems(items, 80), Lines{"s: Start   q, Esc: Cancel   Tab: next"});
    EXPECT_EQ(packItems(items, 25), (Lines{"s: Start   q, Esc: Cancel", "Tab: next"}));
    // An item wider than the width (14 characters against 10) stands alone on its line, wider than
    // asked, rather than being cut.
    EXPECT_EQ(packItems(items, 10), (Lines{"s: Start", "q, Esc: Cancel", "Tab: next"}));
    // No items give no lines, unlike wrapText of empty text, which gives one empty line.
    EXPECT_EQ(packItems({}, 10), Lines{});
}

}  // namespace
}  // namespace app
