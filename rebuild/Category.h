// Amount categories: one numbering shared by the payment-allocation and
// ledger-detail RECORD_TYPE and by every per-category array of the engine.
// Entry 0 of an array is never used.
#pragma once

#include <array>
#include <cstdint>

namespace rebuild {

using CategoryCode = int16_t;

inline constexpr int kCategoryCount = 1027;
using CategoryArray = std::array<double, kCategoryCount>;

inline constexpr CategoryCode kFirstCategory = 1;
inline constexpr CategoryCode kLastTimekeeper = 999;    // 1-999 fees of that timekeeper
inline constexpr CategoryCode kFirstNonWorking = 1000;  // 1000-1002 fees of no working timekeeper
inline constexpr CategoryCode kLastNonWorking = 1002;
inline constexpr CategoryCode kFirstExpense = 1003;  // 1003 + cost type 0-9
inline constexpr CategoryCode kLastExpense = 1012;
inline constexpr CategoryCode kFirstAdvance = 1013;  // 1013 + cost type 0-9
inline constexpr CategoryCode kLastAdvance = 1022;
inline constexpr CategoryCode kFinanceCharge = 1023;
inline constexpr CategoryCode kFeeTax = 1024;
inline constexpr CategoryCode kExpenseTax = 1025;
inline constexpr CategoryCode kAdvanceTax = 1026;
inline constexpr CategoryCode kLastCategory = kAdvanceTax;
inline constexpr int kLastCostType = 9;

// Pennies are moved one at a time when amounts are spread.
inline constexpr double kPenny = 0.01;

inline bool isValidCategory(int c) {
    return c >= kFirstCategory && c <= kLastCategory;
}
inline bool isTimekeeper(int c) {
    return c >= kFirstCategory && c <= kLastTimekeeper;
}
inline bool isExpense(int c) {
    return c >= kFirstExpense && c <= kLastExpense;
}
inline bool isAdvance(int c) {
    return c >= kFirstAdvance && c <= kLastAdvance;
}

inline void clearCategories(CategoryArray& a) {
    for (int c = kFirstCategory; c <= kLastCategory; ++c) a[c] = 0.0;
}

}  // namespace rebuild
