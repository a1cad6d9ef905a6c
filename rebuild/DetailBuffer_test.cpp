/*
 * Checks that DetailBuffer finds every inserted key across several growths of its table, including
 * keys that share two of their three parts. It also checks that find points at the record's own
 * place in posting order, and that a second round after clear starts from an empty buffer.
 */
#include "rebuild/DetailBuffer.h"

#include <gtest/gtest.h>

namespace rebuild {
namespace {

TEST(DetailBufferTest, FindsEveryKeyAgainAndKeepsTheOrderOfPosting) {
    DetailBuffer buffer;
    // Enough records to grow the table several times; keys that differ in
    // one part only.
    const int n = 700;
    for (int round = 0; round < 2; ++round) {  // the second after a clear
        for (int k = 0; k < n; ++k) {
            const auto main = static_cast<uint32_t>(k / 7);
            const auto applyTo = static_cast<uint32_t>(k % 7);
            const auto category = static_cast<CategoryCode>(1 + k % 3);
            // This holds in the second round too, which shows that clear freed every slot.
            ASSERT_EQ(buffer.find(main, applyTo, category), nullptr) << k;
            buffer.insert({main, applyTo, category, static_cast<double>(k), 0});
        }
        for (int k = 0; k < n; ++k) {
            const PendingDetail* d =
                buffer.find(static_cast<uint32_t>(k / 7), static_cast<uint32_t>(k % 7),
                            static_cast<CategoryCode>(1 + k % 3));
            ASSERT_NE(d, nullptr) << k;
            EXPECT_EQ(d->amount, static_cast<double>(k));
            // The pointer is into posting order, so key k is the k-th record inserted.
            EXPECT_EQ(d, &buffer.inOrder()[static_cast<size_t>(k)]);
        }
        // Only k = 0 has main 0 and applyTo 0, and its category is 1, so this key was never
        // inserted.
        EXPECT_EQ(buffer.find(0, 0, 2), nullptr);
        buffer.clear();
        EXPECT_TRUE(buffer.inOrder().empty());
    }
}

}  // namespace
}  // namespace rebuild
