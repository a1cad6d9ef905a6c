// The checksum guards every page and record the engine writes.
#include "isam/Codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace isam {
namespace {

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
    return b;
}

// The values are part of the file format: a change of the function makes
// every stored file look damaged.
TEST(Checksum, KeepsTheValuesStoredInFiles) {
    const std::vector<uint8_t> buf = pattern(4096);
    const struct {
        size_t length;
        uint32_t sum;
    } cases[] = {{0, 0x769f8154u},  {1, 0x4fbe45efu},  {7, 0x228ff078u},   {31, 0x883cedd2u},
                 {32, 0x7eafd631u}, {33, 0xe6f89ae1u}, {100, 0x8b731c74u}, {4092, 0xb48b5d96u}};
    for (const auto& c : cases) EXPECT_EQ(checksum32(buf.data(), c.length), c.sum) << c.length;
    EXPECT_EQ(checksum32(buf.data() + 4, 4092, 0x12345678u), 0x8778aceeu);
}

// Every single-bit flip, every swap of neighbouring bytes and of bytes one
// word apart, and a lost last byte, for lengths around the 32-byte stride, a
// record and a whole page.
TEST(Checksum, SeesEveryFlippedBitAndSwappedByte) {
    for (size_t n : {1, 5, 31, 32, 33, 63, 140, 4092}) {
        std::vector<uint8_t> b = pattern(n);
        const uint32_t clean = checksum32(b.data(), n);
        if (n > 1) {
            EXPECT_NE(checksum32(b.data(), n - 1), clean) << n;
        }
        for (size_t at = 0; at < n; ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                b[at] ^= static_cast<uint8_t>(1 << bit);
                EXPECT_NE(checksum32(b.data(), n), clean) << n << " byte " << at << " bit " << bit;
                b[at] ^= static_cast<uint8_t>(1 << bit);
            }
            for (size_t apart : {1, 8}) {
                if (at + apart >= n || b[at] == b[at + apart]) continue;
                std::swap(b[at], b[at + apart]);
                EXPECT_NE(checksum32(b.data(), n), clean) << n << " swap " << at << "+" << apart;
                std::swap(b[at], b[at + apart]);
            }
        }
    }
}

TEST(Checksum, DependsOnTheSeed) {
    const std::vector<uint8_t> b = pattern(64);
    EXPECT_NE(checksum32(b.data(), 64, 1), checksum32(b.data(), 64, 2));
}

// Keys order as unsigned bytes: a difference at any position of any length,
// in the high bit too, gives memcmp's sign.
TEST(CompareBytes, OrdersAsMemcmpDoes) {
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (size_t n = 0; n <= 21; ++n) {
        std::vector<uint8_t> a = pattern(n), b = a;
        EXPECT_EQ(compareBytes(a.data(), b.data(), n), 0) << n;
        for (size_t at = 0; at < n; ++at) {
            for (uint8_t other : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
                if (other == a[at]) continue;
                b[at] = other;
                EXPECT_EQ(compareBytes(a.data(), b.data(), n),
                          sign(std::memcmp(a.data(), b.data(), n)))
                    << n << " at " << at << " " << int{other};
                EXPECT_EQ(compareBytes(b.data(), a.data(), n),
                          sign(std::memcmp(b.data(), a.data(), n)));
                b[at] = a[at];
            }
        }
    }
}

}  // namespace
}  // namespace isam
