// A date held as its day number in the Julian day count (1 January 2000 is
// 2451545); 0 means no date. Data files store dates as these numbers.
#pragma once

#include <string>

#include "platform/system.h"

namespace common {

class DateObject {
  public:
    // 0 sets the date to today; any other number is stored as it is.
    explicit DateObject(long num = 0);

    long getNum() const { return num_; }
    void setNum(long num) { num_ = num; }

    // Sets the date to today's local date.
    void setToCurrent();

    // "mm/dd/yyyy"; the literal "mm/dd/yyyy" for 0, and "" for a number that
    // names no date of the years 0 to 9999 (one that does not read back).
    std::string getFullDateStr() const;
    // "mm/dd/yy": the full form with the year cut to its last two digits.
    std::string getDateStr() const;

    // Day number of a "m/d/y" text ("-" also separates), 0 when the text is
    // not a valid date. Years below 100 are two-digit years (below 70 is 20xx).
    static long dateStrToNum(const char* text);
    static long dateStrToNum(const std::string& text) { return dateStrToNum(text.c_str()); }
    // Day number of the date of a local time.
    static long numFromLocalTime(const platform::LocalTime& t);

  private:
    long num_;
};

}  // namespace common
