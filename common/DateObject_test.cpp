/*
 * Tests DateObject's conversions both ways from tables, round-trips every day from 1900 through
 * 2100, and checks that a zero number becomes today's date.
 */
#include "common/DateObject.h"

#include <gtest/gtest.h>

#include <limits>

namespace common {
namespace {

TEST(DateObjectTest, DateTextToDayNumber) {
    struct Case {
        const char* text;
        long num;
    };
    // Each rejected text fails one check: an impossible day or month, a year out of range, a
    // length of at most 4 or above 31, other than two separators, an empty field, or a character
    // that is neither digit nor separator, leading blanks included.
    const Case cases[] = {
        {"1/1/2000", 2451545},
        {"01/01/2000", 2451545},
        {"1/1/0", 2451545},  // two-digit years below 70 are 20xx
        {"12-31-99", 2451544},
        {"2/29/2000", 2451604},
        {"2/29/00", 2451604},
        {"3/1/1900", 2415080},
        {"12/31/9999", 5373484},
        {"2/29/1900", 0},  // not a leap year
        {"2/29/2001", 0},
        {"4/31/2001", 0},
        {"0/1/2000", 0},
        {"13/1/2000", 0},
        {"1/0/2000", 0},
        {"1/32/2000", 0},
        {"1/1/20000", 0},
        {"1/1/", 0},  // four characters
        {"1/12000", 0},
        {"1/1/2000/5", 0},
        {"01/01/", 0},  // empty year
        {"1//2000", 0},
        {"1.1.2000", 0},
        {"1/1/2000 ", 0},
        {" 1/1/2000", 0},
        {"\t1/1/2000", 0},
        {"\xe9"
         "1/1/2000",
         0},
        {"", 0},
        {"00000000000000000000001/01/2000", 2451545},  // 31 characters
        {"000000000000000000000001/01/2000", 0},       // 32 characters
        {"99999999999999999999/1/2000", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateObject::dateStrToNum(c.text), c.num) << '"' << c.text << '"';
    }
    // A null pointer gives 0; the cast selects the const char* overload.
    EXPECT_EQ(DateObject::dateStrToNum(static_cast<const char*>(nullptr)), 0);
}

TEST(DateObjectTest, DayNumberToText) {
    struct Case {
        long num;
        const char* full;
        const char* shortForm;
    };
    const Case cases[] = {
        {2451545, "01/01/2000", "01/01/00"},
        {2451544, "12/31/1999", "12/31/99"},
        {2451604, "02/29/2000", "02/29/00"},
        {5373484, "12/31/9999", "12/31/99"},
        {5373485, "", ""},  // year 10000
        {1721120, "", ""},  // year 0 reads back as 2000
        {-5, "", ""},
        {std::numeric_limits<long>::max(), "", ""},
    };
    for (const Case& c : cases) {
        DateObject d(c.num);
        EXPECT_EQ(d.getFullDateStr(), c.full) << c.num;
        EXPECT_EQ(d.getDateStr(), c.shortForm) << c.num;
    }
    // Built with 1 because the constructor turns 0 into today; setNum(0) then stores 0 unchanged.
    DateObject none(1);
    none.setNum(0);
    EXPECT_EQ(none.getFullDateStr(), "mm/dd/yyyy");
    // The year is cut from the placeholder as from a real date, so "mm/dd/yyyy" loses "yy".
    EXPECT_EQ(none.getDateStr(), "mm/dd/yy");
}

TEST(DateObjectTest, EveryDayFrom1900To2100ReadsBack) {
    const long first = DateObject::dateStrToNum("1/1/1900");
    const long last = DateObject::dateStrToNum("12/31/2100");
    // Each day number is formatted and parsed back, so the two directions must agree on every day.
    for (long j = first; j <= last; ++j) {
        std::string text = DateObject(j).getFullDateStr();
        ASSERT_EQ(DateObject::dateStrToNum(text), j) << text;
    }
    // 201 years of 365 days plus 49 leap days makes 73414 day numbers.
    EXPECT_EQ(last - first + 1, 365 * 201 + 49);  // 49 leap days: 1904 .. 2096, not 1900 or 2100
}

TEST(DateObjectTest, ZeroMeansToday) {
    // Today is read before and after the construction, so the check holds even if midnight passes
    // between the readings.
    long before = DateObject::numFromLocalTime(platform::localTime());
    DateObject today(0);
    long after = DateObject::numFromLocalTime(platform::localTime());
    EXPECT_NE(today.getNum(), 0);
    EXPECT_TRUE(today.getNum() == before || today.getNum() == after);
}

}  // namespace
}  // namespace common
