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

// A fast 32-bit checksum: four independent lanes of 8 bytes, mixed at the
// end. Detects flipped and shifted bytes, not deliberate tampering.
inline uint32_t checksum32(const void* data, size_t n, uint32_t seed = 0x4d4b4953u) {
    constexpr uint64_t k1 = 0x9E3779B185EBCA87ull, k2 = 0xC2B2AE3D27D4EB4Full;
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t h[4] = {seed ^ (n * k1), seed + k2, ~static_cast<uint64_t>(seed), seed * k1};
    auto mix = [](uint64_t acc, uint64_t w) {
        acc ^= w * 0xC2B2AE3D27D4EB4Full;
        return ((acc << 31) | (acc >> 33)) * 0x9E3779B185EBCA87ull;
    };
    while (n >= 32) {
        for (int i = 0; i < 4; ++i) h[i] = mix(h[i], loadLe64(p + 8 * i));
        p += 32;
        n -= 32;
    }
    while (n >= 8) {
        h[0] = mix(h[0], loadLe64(p));
        p += 8;
        n -= 8;
    }
    uint64_t tail = 0;
    for (size_t i = 0; i < n; ++i) tail |= static_cast<uint64_t>(p[i]) << (8 * i);
    uint64_t x = mix(h[0], tail) ^ ((h[1] << 17) | (h[1] >> 47)) ^ ((h[2] << 29) | (h[2] >> 35)) ^
                 ((h[3] << 43) | (h[3] >> 21)) ^ (n * k2);
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<uint32_t>(x);
}

}  // namespace isam
