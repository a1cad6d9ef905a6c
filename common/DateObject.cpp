#include "common/DateObject.h"

#include "common/textutil.h"
#include "common/trace.h"

namespace common {
namespace {

// Longest date text read; longer texts are not dates.
constexpr size_t kMaxDateText = 31;
// Day numbers this far out name no date of the years 0 to 9999; refusing
// them early also keeps the arithmetic below from overflowing.
constexpr long kMaxDayNumber = 100000000L;

// Reads one field of decimal digits at p, ending at '/' or the end of the
// text. Returns -1 for an empty field; large values stop growing at 100000.
long readField(const std::string& s, size_t& p) {
    size_t start = p;
    long v = 0;
    while (p < s.size() && s[p] != '/') {
        if (v < 100000) v = v * 10 + (s[p] - '0');
        ++p;
    }
    return p == start ? -1 : v;
}

}  // namespace

DateObject::DateObject(long num) : num_(num) {
    if (num_ == 0) setToCurrent();
}

void DateObject::setToCurrent() {
    MK_TRACE("DateObject::setToCurrent");
    num_ = numFromLocalTime(platform::localTime());
}

long DateObject::numFromLocalTime(const platform::LocalTime& t) {
    return dateStrToNum(fmt("%d/%d/%d", t.month, t.day, t.year));
}

long DateObject::dateStrToNum(const char* text) {
    MK_TRACE("DateObject::dateStrToNum");
    if (!text || !*text) return 0;
    unsigned char first = static_cast<unsigned char>(text[0]);
    if (first == ' ' || first < 0x20 || first == 0x7F || first > 127) return 0;
    std::string s(text);
    if (s.size() <= 4 || s.size() > kMaxDateText) return 0;
    int separators = 0;
    for (char& c : s) {
        if (c == '-') c = '/';
        if (c == '/') {
            ++separators;
        } else if (c < '0' || c > '9') {
            return 0;
        }
    }
    if (separators != 2) return 0;
    size_t p = 0;
    long month = readField(s, p);
    ++p;
    long day = readField(s, p);
    ++p;
    long year = readField(s, p);
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 9999) return 0;
    year = widenYear(static_cast<int>(year));
    if (day > daysInMonth(static_cast<int>(month), static_cast<int>(year))) return 0;
    if (month > 2) {
        month -= 3;
    } else {
        month += 9;
        year -= 1;
    }
    long c = year / 100;
    long y = year % 100;
    return 146097 * c / 4 + 1461 * y / 4 + (153 * month + 2) / 5 + day + 1721119;
}

std::string DateObject::getFullDateStr() const {
    MK_TRACE("DateObject::getDateStr.1");
    if (num_ == 0) return "mm/dd/yyyy";
    long j = num_;
    if (j < 0 || j > kMaxDayNumber) return std::string();
    long c = (4 * j - 6884477) / 146097;
    long t = (4 * (j - 1721119) - 1 - 146097 * c) / 4;
    long y = (4 * t + 3) / 1461;
    t = (4 * t + 7 - 1461 * y) / 4;
    long m = (5 * t - 3) / 153;
    long day = (5 * t - 3 - 153 * m + 5) / 5;
    long year = 100 * c + y;
    long month;
    if (m < 10) {
        month = m + 3;
    } else {
        month = m - 9;
        ++year;
    }
    std::string text = fmt("%2.2ld/%2.2ld/%4.4ld", month, day, year);
    if (dateStrToNum(text) != num_) return std::string();
    return text;
}

std::string DateObject::getDateStr() const {
    MK_TRACE("DateObject::getDateStr.2");
    std::string full = getFullDateStr();
    if (full.size() < 4) return full;
    return full.erase(full.size() - 4, 2);
}

}  // namespace common
