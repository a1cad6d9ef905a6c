/*
 * Stateless helpers that work on plain characters and bytes, with no locale. The calendar routines
 * chain: daysInMonth asks isLeapYear, which first widens two-digit years through widenYear.
 * getCurrSystemDateTime reads the clock once and hands it to formatSystemDateTime, so callers can
 * format a given time. analyze_number walks the text once with a moving pointer, consuming each
 * digit run through countDigits. getNameComponent splits a path into parts that filename joins
 * back together.
 */
#include "common/textutil.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/DateObject.h"

namespace common {

void formatSystemDateTime(const platform::LocalTime& now, std::string* date, std::string* time) {
    // The date text comes from a DateObject built from the day number of now.
    if (date) *date = DateObject(DateObject::numFromLocalTime(now)).getDateStr();
    if (time) {
        // Hours 0 and 12 both give 0 here and become 12, so 0 is 12 AM and 12 is 12 PM; 13 gives
        // 1, printed as 01:30 PM.
        int hour = now.hour % 12;
        if (hour == 0) hour = 12;
        *time = fmt("%02d:%02d %s", hour, now.minute, now.hour < 12 ? "AM" : "PM");
    }
}

void getCurrSystemDateTime(std::string* date, std::string* time) {
    formatSystemDateTime(platform::localTime(), date, time);
}

int widenYear(int year) {
    // Negative years and years of three or more digits pass unchanged; 69 becomes 2069 and 70
    // becomes 1970.
    if (year < 0 || year >= 100) return year;
    return year < 70 ? 2000 + year : 1900 + year;
}

int daysInMonth(int month, int year) {
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return isLeapYear(year) ? 29 : 28;
        default:
            return 31;
    }
}

bool isLeapYear(int year) {
    year = widenYear(year);
    // Gregorian rule on the widened year: 2000 (and 0, widened to 2000) is leap, 1900 and 2100 are
    // not.
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

bool is_blank(const char* text) {
    if (!text) return true;
    while (*text == ' ') ++text;
    // Only the space character is skipped, so a tab makes the text non-blank.
    return *text == '\0';
}

bool is_blank(const std::string& text) {
    return is_blank(text.c_str());
}

int isAlpha(const std::string& text) {
    for (char c : text) {
        // Signs and spaces count as non-digits, so "-5" gives 1; an empty string never enters the
        // loop and gives 0.
        if (c != '.' && (c < '0' || c > '9')) return 1;
    }
    return 0;
}

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Counts the digits at p and moves p past them.
int countDigits(const char*& p) {
    int n = 0;
    while (isDigit(*p)) {
        ++p;
        ++n;
    }
    return n;
}
}  // namespace

int analyze_number(const char* text, int& sign, int& intDigits, int& point, int& fracDigits,
                   int& expSign, int& expDigits) {
    // Outputs are cleared before any check, so a null or rejected text leaves them all at 0.
    sign = intDigits = point = fracDigits = expSign = expDigits = 0;
    if (!text) return 1;
    const char* p = text;
    if (*p == '+' || *p == '-') {
        sign = 1;
        ++p;
    }
    if (isDigit(*p)) {
        intDigits = countDigits(p);
        if (*p == '.') {
            point = 1;
            ++p;
            fracDigits = countDigits(p);
        }
    } else if (*p == '.' && isDigit(p[1])) {
        point = 1;
        ++p;
        fracDigits = countDigits(p);
    } else {
        return 1;
    }
    if (*p == '\0') return 0;
    // After fraction digits only 'E' opens an exponent; after "12." or "7" either case does, so
    // "7e-2" passes but "1.5e+3" fails.
    bool exponentLetter = fracDigits > 0 ? *p == 'E' : (*p == 'e' || *p == 'E');
    if (!exponentLetter) return 1;
    ++p;
    // The exponent sign is mandatory, so "1E5" is rejected.
    if (*p != '+' && *p != '-') return 1;
    expSign = 1;
    ++p;
    expDigits = countDigits(p);
    if (expDigits == 0) return 1;
    // Any character after the exponent digits, such as the x in "1E+5x", rejects the text.
    return *p == '\0' ? 0 : 1;
}

size_t findNoCase(const std::string& text, const std::string& pattern) {
    // An empty pattern matches at 0, even in empty text.
    if (pattern.empty()) return 0;
    if (text.size() < pattern.size()) return std::string::npos;
    auto upper = [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    };
    // Brute-force scan; writing the bound as i + size <= text size avoids unsigned underflow. Only
    // a to z fold, so other bytes compare exactly.
    for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < pattern.size() && upper(text[i + k]) == upper(pattern[k])) ++k;
        if (k == pattern.size()) return i;
    }
    return std::string::npos;
}

namespace {
// Each part of a split path is limited like the buffers it was made for:
// drive 2 characters, the other parts 255.
constexpr size_t kMaxDrive = 2;
constexpr size_t kMaxPart = 255;

std::string limited(const std::string& s, size_t max) {
    return s.size() > max ? s.substr(0, max) : s;
}
}  // namespace

std::string getNameComponent(const std::string& path, int part) {
    std::string rest = path;
    std::string drive;
    // A drive is recognised only by a colon as the second character, such as "C:" in "C:\dir".
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    size_t slash = rest.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? std::string() : rest.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? rest : rest.substr(slash + 1);
    // The dot is looked for in the base name only, so "dir.d/file" has no extension, and the last
    // dot wins: "archive.tar.gz" gives ".gz".
    size_t dot = base.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : base.substr(dot);
    std::string name = dot == std::string::npos ? base : base.substr(0, dot);
    switch (part) {
        case 0:
            return limited(ext, kMaxPart);
        case 1:
            return limited(name, kMaxPart);
        case 2:
            return limited(dir, kMaxPart);
        case 3:
            return limited(drive, kMaxDrive);
        default:
            return std::string();
    }
}

std::string filename(const std::string& path) {
    return getNameComponent(path, 1) + getNameComponent(path, 0);
}

std::string fmt(const char* format, ...) {
    char buf[kMaxFormatted + 1];
    va_list args;
    va_start(args, format);
    // vsnprintf writes at most kMaxFormatted characters plus the terminator, so longer output is
    // cut; an encoding error (n < 0) gives an empty string.
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) return std::string();
    return std::string(buf);
}

bool mbfToIeee(const unsigned char src[8], unsigned char dest[8]) {
    std::memset(dest, 0, 8);
    unsigned exponent = src[7];
    // Exponent byte 0 means zero whatever the mantissa, so dest stays all zero and nothing counts
    // as lost.
    if (exponent == 0) return false;
    uint64_t mantissa = 0;  // bytes 0..6, the sign in bit 55
    // Byte 6 is most significant, giving a 56-bit value: bit 55 is the sign, bits 0 to 54 the
    // mantissa below the implied leading one.
    for (int i = 6; i >= 0; --i) mantissa = (mantissa << 8) | src[i];
    uint64_t sign = (mantissa >> 55) & 1;
    // Up one place drops the sign position; down four fits the 52 bits.
    uint64_t shifted = (mantissa << 1) & ((uint64_t{1} << 56) - 1);
    // Bits 0 to 3 of shifted hold the three lowest mantissa bits (bit 0 is always 0 after the
    // shift); any set bit here is dropped by the shift right by 4.
    bool lost = (shifted & 0xF) != 0;
    // 894 is the IEEE bias 1023 less the old bias 129, so exponent byte 129 (a factor of 1)
    // becomes 1023; the top 52 mantissa bits fill the fraction.
    uint64_t bits = (sign << 63) | (uint64_t{exponent + 894} << 52) | (shifted >> 4);
    // Stored least significant byte first, the little-endian IEEE order.
    for (int i = 0; i < 8; ++i) dest[i] = static_cast<unsigned char>(bits >> (8 * i));
    return lost;
}

}  // namespace common
