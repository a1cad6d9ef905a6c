// Byte-order helpers and the checksum the engine stores in its files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace isam {

inline uint16_t loadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t loadLe32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // the engine runs on little-endian machines only (checked in KeyTransform.cpp)
}
inline uint64_t loadLe64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void storeLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void storeLe32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
inline void storeLe64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}

inline uint32_t loadBe32(const uint8_t* p) {
    return __builtin_bswap32(loadLe32(p));
}
inline void storeBe32(uint8_t* p, uint32_t v) {
    storeLe32(p, __builtin_bswap32(v));
}
inline void storeBe64(uint8_t* p, uint64_t v) {
    storeLe64(p, __builtin_bswap64(v));
}

// A fast 32-bit checksum: position-weighted sums (Fletcher style) over four
// lanes of 64-bit words, mixed at the end. Detects flipped, lost and swapped
// bytes; it is not meant to resist deliberate tampering.
inline uint32_t checksum32(const void* data, size_t n, uint32_t seed = 0x4d4b4953u) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t a[4] = {seed, 0, 0, 0}, b[4] = {n, 0, 0, 0};
    while (n >= 32) {
        for (int i = 0; i < 4; ++i) {
            a[i] += loadLe64(p + 8 * i);
            b[i] += a[i];
        }
        p += 32;
        n -= 32;
    }
    uint64_t tail = 0;
    for (size_t i = 0; i < n; ++i) tail ^= static_cast<uint64_t>(p[i]) << (8 * (i & 7)) << (i >> 3);
    uint64_t x = tail * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 4; ++i) {
        x = (x ^ a[i]) * 0xC2B2AE3D27D4EB4Full;
        x = (x ^ b[i]) * 0x9E3779B185EBCA87ull;
        x ^= x >> 31;
    }
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<uint32_t>(x);
}

}  // namespace isam
