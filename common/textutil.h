// Small text, calendar and number routines shared by the whole program.
#pragma once

#include <cstddef>
#include <string>

#include "platform/system.h"

namespace common {

// Today's date as "mm/dd/yy" and the time on the 12-hour clock ("hh:mm AM").
void getCurrSystemDateTime(std::string* date, std::string* time);
// The same for a given local time (what getCurrSystemDateTime reads once).
void formatSystemDateTime(const platform::LocalTime& now, std::string* date, std::string* time);

// Widens a two-digit year: below 70 is 20xx, 70 to 99 is 19xx.
int widenYear(int year);
// 28 to 31; month numbers outside 1..12 other than 2, 4, 6, 9, 11 give 31.
int daysInMonth(int month, int year);
// Two-digit years are widened first.
bool isLeapYear(int year);

// True when the text is empty or holds only space characters.
bool is_blank(const char* text);
bool is_blank(const std::string& text);
// 1 when the text holds a character other than a digit or ".", else 0.
int isAlpha(const std::string& text);

// Returns 0 when text is a number, 1 otherwise. The outputs are set to 0
// first, then to: sign present, integer digits, decimal point present,
// fraction digits, exponent sign present, exponent digits. An exponent needs
// a sign; after fraction digits only "E" starts one.
int analyze_number(const char* text, int& sign, int& intDigits, int& point, int& fracDigits,
                   int& expSign, int& expDigits);

// Position of pattern in text, comparing ASCII letters without case;
// std::string::npos when absent. An empty pattern matches at 0.
size_t findNoCase(const std::string& text, const std::string& pattern);

// Parts of a path: 0 extension with its dot, 1 file name without extension,
// 2 directory with its trailing separator, 3 drive with its colon; any other
// part gives "". "/" and "\" both separate directories.
std::string getNameComponent(const std::string& path, int part);
// File name and extension of a path.
std::string filename(const std::string& path);

// Longest text fmt returns.
inline constexpr size_t kMaxFormatted = 255;
// printf-style formatting; the result is cut to kMaxFormatted characters.
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Converts a double in the older 8-byte floating-point layout (exponent in
// byte 7 with bias 129, sign in bit 7 of byte 6) into IEEE little-endian.
// Returns true when low mantissa bits were lost.
bool mbfToIeee(const unsigned char src[8], unsigned char dest[8]);

}  // namespace common
