/*
 * Checks cent rounding of both signs near the half-cent edge, and that cleanMoney zeroes only
 * values strictly between -0.0001 and 0, returning positive zero.
 */
#include "common/money.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(MoneyTest, RoundToCents) {
    struct Case {
        double in, out;
    };
    const Case cases[] = {
        {2.345, 2.35},     {-2.345, -2.35}, {2.344, 2.34},       {1.005, 1.01},
        {0.004999, 0.0},  // 0.4999 + 0.50001 stays below 1
        {0.0049999, 0.01}, {0.00499, 0.0},  {-0.0049999, -0.01}, {123456.785, 123456.79},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(roundToCents(c.in), c.out) << c.in;
    // -0.0 compares equal to 0.0, so the zero shortcut returns +0.0 and signbit confirms no
    // negative zero.
    EXPECT_FALSE(std::signbit(roundToCents(-0.0)));
}

TEST(MoneyTest, CleanMoney) {
    EXPECT_EQ(cleanMoney(-0.00005), 0.0);
    EXPECT_FALSE(std::signbit(cleanMoney(-0.00005)));
    EXPECT_EQ(cleanMoney(-0.0001), -0.0001);
    EXPECT_EQ(cleanMoney(-0.5), -0.5);
    EXPECT_EQ(cleanMoney(0.00005), 0.00005);
}

}  // namespace
}  // namespace common
