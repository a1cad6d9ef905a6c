// Amount categories: one numbering shared by the payment-allocation and
// ledger-detail RECORD_TYPE, every per-category array of the rebuild and the
// firm generator. Entry 0 of an array is never used. See docs/glossary.md for
// the codes.
#pragma once

#include <array>
#include <cstdint>

namespace data {
// An inline namespace, so that a layer working in category codes throughout
// can name them unqualified with one using-directive.
inline namespace categories {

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

// What a category holds.
enum class CategoryGroup {
    None,            // not a category code
    Fees,            // 1-999, fees of a working timekeeper
    NonWorkingFees,  // 1000-1002
    Expenses,        // 1003-1012
    Advances,        // 1013-1022
    FinanceCharge,   // 1023
    FeeTax,          // 1024
    ExpenseTax,      // 1025
    AdvanceTax,      // 1026
};

constexpr CategoryGroup groupOf(int c) {
    if (c < kFirstCategory || c > kLastCategory) return CategoryGroup::None;
    if (c <= kLastTimekeeper) return CategoryGroup::Fees;
    if (c <= kLastNonWorking) return CategoryGroup::NonWorkingFees;
    if (c <= kLastExpense) return CategoryGroup::Expenses;
    if (c <= kLastAdvance) return CategoryGroup::Advances;
    if (c == kFinanceCharge) return CategoryGroup::FinanceCharge;
    if (c == kFeeTax) return CategoryGroup::FeeTax;
    if (c == kExpenseTax) return CategoryGroup::ExpenseTax;
    return CategoryGroup::AdvanceTax;
}

// The categories of a group, first to last (a single code for the charge and
// the taxes; first > last for None).
struct CategoryRange {
    CategoryCode first;
    CategoryCode last;
    constexpr bool contains(int c) const { return c >= first && c <= last; }
};
constexpr CategoryRange rangeOf(CategoryGroup g) {
    switch (g) {
        case CategoryGroup::Fees:
            return {kFirstCategory, kLastTimekeeper};
        case CategoryGroup::NonWorkingFees:
            return {kFirstNonWorking, kLastNonWorking};
        case CategoryGroup::Expenses:
            return {kFirstExpense, kLastExpense};
        case CategoryGroup::Advances:
            return {kFirstAdvance, kLastAdvance};
        case CategoryGroup::FinanceCharge:
            return {kFinanceCharge, kFinanceCharge};
        case CategoryGroup::FeeTax:
            return {kFeeTax, kFeeTax};
        case CategoryGroup::ExpenseTax:
            return {kExpenseTax, kExpenseTax};
        case CategoryGroup::AdvanceTax:
            return {kAdvanceTax, kAdvanceTax};
        case CategoryGroup::None:
            break;
    }
    return {1, 0};
}

// Where a client's amounts are matched by group rather than by timekeeper and
// cost type, each group's amounts lie in one category: 1 for fees, 1003 for
// expenses, 1013 for advances. Any other code stays as it is.
constexpr int collapsedCategory(int c) {
    switch (groupOf(c)) {
        case CategoryGroup::Fees:
            return kFirstCategory;
        case CategoryGroup::Expenses:
            return kFirstExpense;
        case CategoryGroup::Advances:
            return kFirstAdvance;
        default:
            return c;
    }
}

constexpr bool isValidCategory(int c) {
    return groupOf(c) != CategoryGroup::None;
}
constexpr bool isTimekeeper(int c) {
    return groupOf(c) == CategoryGroup::Fees;
}
constexpr bool isExpense(int c) {
    return groupOf(c) == CategoryGroup::Expenses;
}
constexpr bool isAdvance(int c) {
    return groupOf(c) == CategoryGroup::Advances;
}

inline void clearCategories(CategoryArray& a) {
    for (int c = kFirstCategory; c <= kLastCategory; ++c) a[c] = 0.0;
}

}  // namespace categories
}  // namespace data
