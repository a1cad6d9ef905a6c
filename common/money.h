// Money is held in double-precision dollars. One tolerance, one cleaning rule
// and one rounding rule serve the whole program.
#pragma once

#include <cmath>

namespace common {

// Amounts above kTolerance count as positive, below -kTolerance as negative.
inline constexpr double kTolerance = 0.00001;

// A value strictly between -0.0001 and 0 becomes 0, so "-0.00" is never
// stored or printed.
inline double cleanMoney(double x) {
    return (x < 0.0 && x > -0.0001) ? 0.0 : x;
}

// Rounds to cents: the integer part of |x| * 100 + 0.50001, times 0.01, with
// the sign of x; 0 stays 0.
inline double roundToCents(double x) {
    if (x == 0.0) return 0.0;
    double r = std::floor(std::fabs(x) * 100.0 + 0.50001) * 0.01;
    return x < 0.0 ? -r : r;
}

inline bool isPositive(double x) {
    return x > kTolerance;
}
inline bool isNegative(double x) {
    return x < -kTolerance;
}

}  // namespace common
