/*
 * Runs the text helpers through table-driven gtest cases, each entry feeding one input in and
 * comparing every output. The tables hold the boundaries: midnight and noon on the clock, century
 * and two-digit leap years, malformed numbers, empty patterns and paths, cut-off formatting, and
 * lost low mantissa bits.
 */
#include "common/textutil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace common {
namespace {

TEST(TextUtilTest, SystemDateAndTwelveHourClock) {
    struct Case {
        int hour, minute;
        const char* time;
    };
    const Case cases[] = {
        {0, 5, "12:05 AM"},   {11, 59, "11:59 AM"}, {12, 0, "12:00 PM"},
        {13, 30, "01:30 PM"}, {23, 59, "11:59 PM"},
    };
    for (const Case& c : cases) {
        // formatSystemDateTime takes the time directly, so the date part is the same for every
        // case and only the hour and minute vary.
        platform::LocalTime t{2000, 1, 15, c.hour, c.minute, 0};
        std::string date, time;
        formatSystemDateTime(t, &date, &time);
        EXPECT_EQ(time, c.time);
        EXPECT_EQ(date, "01/15/00");
    }
}

TEST(TextUtilTest, CalendarRules) {
    struct Case {
        int month, year, days;
    };
    // Month 13 falls to the default branch and gets 31.
    const Case cases[] = {
        {2, 2000, 29}, {2, 1900, 28},  {2, 2004, 29},  {2, 2100, 28}, {2, 0, 29},  // 2000
        {2, 96, 29},                                                               // 1996
        {2, 99, 28},   {4, 2001, 30},  {6, 2001, 30},  {9, 2001, 30}, {11, 2001, 30},
        {1, 2001, 31}, {12, 2001, 31}, {13, 2001, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(daysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
    }
}

TEST(TextUtilTest, BlankAndAlpha) {
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(is_blank("   "));
    // The cast picks the const char* overload; a null pointer counts as blank.
    EXPECT_TRUE(is_blank(static_cast<const char*>(nullptr)));
    // Only spaces are blank, so a tab is not.
    EXPECT_FALSE(is_blank("\t"));
    EXPECT_FALSE(is_blank("  a"));

    EXPECT_EQ(isAlpha("-5"), 1);
    EXPECT_EQ(isAlpha("12.50"), 0);
    // An empty string holds no offending character, so isAlpha gives 0.
    EXPECT_EQ(isAlpha(""), 0);
    EXPECT_EQ(isAlpha("1 2"), 1);
    EXPECT_EQ(isAlpha("1a"), 1);
}

TEST(TextUtilTest, AnalyzeNumberGrammar) {
    struct Case {
        const char* text;
        int result;
        int parts[6];  // sign, integer digits, point, fraction digits, exp sign, exp digits
    };
    // "-.5" and "12." show that digits may be missing on either side of the point, but not on
    // both.
    const Case cases[] = {
        {"-.5", 0, {1, 0, 1, 1, 0, 0}},
        {"12.", 0, {0, 2, 1, 0, 0, 0}},
        {"+42", 0, {1, 2, 0, 0, 0, 0}},
        {"1.5E+3", 0, {0, 1, 1, 1, 1, 1}},
        {"7e-2", 0, {0, 1, 0, 0, 1, 1}},
        {"123.4567E-10", 0, {0, 3, 1, 4, 1, 2}},
        {"1.5e+3", 1, {}},  // only "E" after fraction digits
        {"1E5", 1, {}},     // exponent without sign
        {"1E+", 1, {}},
        {"1E+5x", 1, {}},
        {"+", 1, {}},
        {".", 1, {}},
        {"", 1, {}},
        {"1,000", 1, {}},
        {"--1", 1, {}},
        {"1.2.3", 1, {}},
        {" 1", 1, {}},
    };
    for (const Case& c : cases) {
        // Filled with 9 so any output the parser leaves unset fails the comparison.
        int out[6] = {9, 9, 9, 9, 9, 9};
        int result = analyze_number(c.text, out[0], out[1], out[2], out[3], out[4], out[5]);
        EXPECT_EQ(result, c.result) << '"' << c.text << '"';
        // For rejected texts only the result is compared, not the outputs.
        if (c.result == 0) {
            for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], c.parts[i]) << c.text << " output " << i;
        }
    }
    // Checks on its own that the outputs are zeroed even when the text is rejected at once.
    int out[6] = {9, 9, 9, 9, 9, 9};
    analyze_number("", out[0], out[1], out[2], out[3], out[4], out[5]);
    for (int v : out) EXPECT_EQ(v, 0) << "outputs are cleared first";
}

TEST(TextUtilTest, FindNoCase) {
    EXPECT_EQ(findNoCase("Hello World", "wORLD"), 6u);
    EXPECT_EQ(findNoCase("abc", ""), 0u);
    EXPECT_EQ(findNoCase("", ""), 0u);
    EXPECT_EQ(findNoCase("", "a"), std::string::npos);
    EXPECT_EQ(findNoCase("abc", "abcd"), std::string::npos);
    // Overlapping start: the match at 0 fails on the third character, and the scan restarts at 1.
    EXPECT_EQ(findNoCase("aaab", "AAB"), 1u);
    // '[' and '{' differ by 32 like a letter pair but are not letters, so they do not fold.
    EXPECT_EQ(findNoCase("[", "{"), std::string::npos);  // only letters fold
    // Bytes above 127 are compared as they are, with no folding.
    EXPECT_EQ(findNoCase("x\xe4y", "\xc4"), std::string::npos);
}

TEST(TextUtilTest, PathComponents) {
    struct Case {
        const char* path;
        const char* parts[4];  // extension, name, directory, drive
    };
    const Case cases[] = {
        {"C:\\dir\\sub\\file.txt", {".txt", "file", "\\dir\\sub\\", "C:"}},
        {"/work/data/vxfile.cpp", {".cpp", "vxfile", "/work/data/", ""}},
        {"archive.tar.gz", {".gz", "archive.tar", "", ""}},
        {"noext", {"", "noext", "", ""}},
        {"dir.d/file", {"", "file", "dir.d/", ""}},
        {"", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        for (int part = 0; part < 4; ++part) {
            EXPECT_EQ(getNameComponent(c.path, part), c.parts[part]) << c.path << " part " << part;
        }
        // Part 4 is outside 0 to 3 and yields an empty string.
        EXPECT_EQ(getNameComponent(c.path, 4), "");
        // filename must equal the name followed by the extension for every path.
        EXPECT_EQ(filename(c.path), std::string(c.parts[1]) + c.parts[0]);
    }
    // A 300-character name is cut to 255 by the part limit.
    EXPECT_EQ(getNameComponent("/d/" + std::string(300, 'n') + ".x", 1).size(), 255u);
}

TEST(TextUtilTest, FmtCutsAt255Characters) {
    // %.2f prints 1.005 as 1.00, unlike roundToCents, which gives 1.01 for the same input.
    EXPECT_EQ(fmt("%s %d $%.2f", "count", 42, 1.005), "count 42 $1.00");
    std::string longText(1000, 'x');
    // 1000 characters are cut to 255, the kMaxFormatted limit.
    EXPECT_EQ(fmt("%s", longText.c_str()), std::string(255, 'x'));
    // The prefix counts toward the limit, leaving room for 253 x's.
    EXPECT_EQ(fmt("ab%s", longText.c_str()), "ab" + std::string(253, 'x'));
}

TEST(TextUtilTest, OlderFloatingPointLayout) {
    struct Case {
        unsigned char src[8];
        double value;
        bool lost;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0x00, 0x81}, 1.0, false},
        {{0, 0, 0, 0, 0, 0, 0x80, 0x81}, -1.0, false},
        {{0, 0, 0, 0, 0, 0, 0x00, 0x80}, 0.5, false},
        {{0, 0, 0, 0, 0, 0, 0x20, 0x84}, 10.0, false},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00}, 0.0, false},  // exponent 0 is zero
        {{0x08, 0, 0, 0, 0, 0, 0x00, 0x81}, 1.0 + 0x1p-52, false},       // lowest kept bit
        {{0x01, 0, 0, 0, 0, 0, 0x00, 0x81}, 1.0, true},                  // below IEEE precision
        {{0x0c, 0, 0, 0, 0, 0, 0x00, 0x81}, 1.0 + 0x1p-52, true},
    };
    for (const Case& c : cases) {
        unsigned char dest[8];
        bool lost = mbfToIeee(c.src, dest);
        double value;
        // The bytes are copied into a double so the comparison is by value.
        std::memcpy(&value, dest, sizeof value);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(lost, c.lost) << c.value;
    }
}

}  // namespace
}  // namespace common
