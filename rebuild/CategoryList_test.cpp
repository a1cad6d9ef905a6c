/*
 * Checks that CategoryList keeps each added code once and in ascending order, that range returns
 * the listed codes between two bounds inclusive, and that clear zeroes only the listed entries of
 * every array it is given and leaves the list ready to reuse.
 */
#include "rebuild/CategoryList.h"

#include <gtest/gtest.h>

#include <vector>

namespace rebuild {
namespace {

std::vector<int> codes(std::span<const CategoryCode> s) {
    return {s.begin(), s.end()};
}

TEST(CategoryListTest, KeepsCodesOnceAndAscendingWhateverTheOrderAdded) {
    CategoryList list;
    // The codes 7 and 1003 are each added twice and in scrambled order, so the expected list tests
    // both deduplication and sorting.
    for (int c : {1024, 7, 1003, 7, 1, 1026, 999, 1003}) list.add(c);
    EXPECT_EQ(codes(list.all()), (std::vector<int>{1, 7, 999, 1003, 1024, 1026}));
    struct Case {
        int first, last;
        std::vector<int> want;
    };
    // The last case, 8 to 998, lies strictly between the listed codes 7 and 999, so range must
    // return an empty span rather than a neighbouring code.
    const Case cases[] = {
        {kFirstCategory, kLastTimekeeper, {1, 7, 999}},
        {kFirstExpense, kLastAdvance, {1003}},
        {kFeeTax, kLastCategory, {1024, 1026}},
        {kFirstNonWorking, kLastNonWorking, {}},
        {8, 998, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codes(list.range(c.first, c.last)), c.want) << c.first << "-" << c.last;
}

TEST(CategoryListTest, ClearZeroesTheListedEntriesOfEveryArrayAndEmptiesTheList) {
    CategoryList list;
    CategoryArray a{}, b{};
    list.add(5);
    a[5] = 1.5;
    b[5] = -2.0;
    list.add(1025);
    b[1025] = 3.0;
    list.clear(a, b);
    EXPECT_EQ(a[5], 0.0);
    EXPECT_EQ(b[5], 0.0);
    EXPECT_EQ(b[1025], 0.0);
    EXPECT_TRUE(list.all().empty());
    EXPECT_FALSE(list.contains(5));
    list.add(5);  // listed again after a clear
    EXPECT_EQ(codes(list.all()), (std::vector<int>{5}));
}

}  // namespace
}  // namespace rebuild
