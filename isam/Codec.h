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

// Compares n bytes as unsigned bytes, with memcmp's result sign, a word at a
// time. Key compares are the engine's innermost loop, and for keys of a few
// dozen bytes a call into the C library costs more than the compare.
inline int compareBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        const uint64_t x = loadLe64(a), y = loadLe64(b);
        if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    }
    if (n >= 4) {
        const uint32_t x = loadLe32(a), y = loadLe32(b);
        if (x != y) return __builtin_bswap32(x) < __builtin_bswap32(y) ? -1 : 1;
        a += 4, b += 4, n -= 4;
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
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

// Mixes all 64 bits of v into every bit of the result (the splitmix64
// finaliser): a difference in any bit of v changes about half of the result.
inline uint64_t mix64(uint64_t v) {
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

// A fast 32-bit checksum: sums and position-weighted sums (Fletcher style)
// over four lanes of 64-bit words, the last words padded with zeros. The
// length and each sum are then mixed in full, so a change in any bit of the
// input reaches the result. Detects flipped, lost and swapped bytes; it is
// not meant to resist deliberate tampering.
inline uint32_t checksum32(const void* data, size_t n, uint32_t seed = 0x4d4b4953u) {
    // The four lanes run as two pairs of 64-bit vector lanes, which halves
    // the instructions per 32 bytes.
    using Lanes = uint64_t __attribute__((vector_size(16)));
    const auto* p = static_cast<const uint8_t*>(data);
    const uint64_t length = n;
    Lanes a01 = {seed, 0}, a23 = {0, 0}, b01 = {0, 0}, b23 = {0, 0};
    auto add = [&](const uint8_t* block) {
        Lanes x01, x23;
        std::memcpy(&x01, block, 16);
        std::memcpy(&x23, block + 16, 16);
        a01 += x01;
        a23 += x23;
        b01 += a01;
        b23 += a23;
    };
    for (; n >= 32; n -= 32, p += 32) add(p);
    if (n > 0) {
        uint8_t rest[32] = {};
        std::memcpy(rest, p, n);
        add(rest);
    }
    // Two independent chains, so the mixing steps overlap in the processor.
    uint64_t x = mix64(length ^ (static_cast<uint64_t>(seed) << 32)), y = mix64(~length);
    x = mix64(x ^ a01[0]);
    y = mix64(y ^ b01[0]);
    x = mix64(x ^ a01[1]);
    y = mix64(y ^ b01[1]);
    x = mix64(x ^ a23[0]);
    y = mix64(y ^ b23[0]);
    x = mix64(x ^ a23[1]);
    y = mix64(y ^ b23[1]);
    x = mix64(x ^ mix64(y));
    return static_cast<uint32_t>(x ^ (x >> 32));
}

}  // namespace isam
