// Turning keys in record layout into bytes that compare in key order.
#include <bit>
#include <cstring>

#include "isam/Codec.h"
#include "isam/Status.h"

namespace isam {
namespace {

// Builds the kBadArgument status that every rejected segment returns, naming the segment by its
// offset in the record so the faulty definition can be found.
Status badSegment(const Segment& s, const char* why) {
    return Status(kBadArgument, kUerrArgument, 0, "",
                  "key segment at " + std::to_string(s.offset) + ": " + why);
}

}  // namespace

// SignedInt reverses the stored bytes to get big-endian order, and the loadLe helpers read records
// as little-endian, so builds for big-endian machines are refused.
static_assert(std::endian::native == std::endian::little,
              "records hold little-endian numbers; the engine reads them natively");

// The sum of the segment lengths is exactly how many bytes transformKey writes, so it is the size
// any output buffer must have.
size_t KeyDef::length() const {
    size_t n = 0;
    for (const Segment& s : segments) n += s.length;
    return n;
}

// Segments are packed back to back in declared order, whatever their offsets in the record. A bad
// segment returns at once and leaves out partly written.
Status transformKey(const KeyDef& key, const void* in, void* out) {
    const auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
    for (const Segment& s : key.segments) {
        const uint8_t* p = src + s.offset;
        switch (s.mode) {
            case SegmentMode::Raw:
                std::memcpy(dst, p, s.length);
                break;
            case SegmentMode::Text: {
                // NUL-terminated and NUL-padded; ASCII letters compare without case.
                size_t i = 0;
                for (; i < s.length && p[i] != 0; ++i) {
                    uint8_t c = p[i];
                    // Lower-case letters become upper case: 'a' (97) becomes 'A' (65). Bytes
                    // outside 'a'..'z', including those at 128 and above, are kept as they are.
                    dst[i] = (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
                }
                // Zeroing past the terminator makes "AB\0x" and "AB\0\0" give the same key.
                std::memset(dst + i, 0, s.length - i);
                break;
            }
            case SegmentMode::Serial:
                if (s.length != 4) return badSegment(s, "a serial number is 4 bytes");
                // An unsigned number compares correctly byte by byte once its most significant
                // byte comes first.
                storeBe32(dst, loadLe32(p));
                break;
            case SegmentMode::SignedInt: {
                // Big-endian with the sign bit flipped orders by value.
                if (s.length != 1 && s.length != 2 && s.length != 4 && s.length != 8)
                    return badSegment(s, "an integer is 1, 2, 4 or 8 bytes");
                for (size_t i = 0; i < s.length; ++i) dst[i] = p[s.length - 1 - i];
                // For example, int16 -1 (FF FF) becomes 7F FF and 0 becomes 80 00, so -1 sorts
                // below 0.
                dst[0] ^= 0x80;
                break;
            }
            case SegmentMode::Float: {
                if (s.length != 8) return badSegment(s, "a floating-point number is 8 bytes");
                uint64_t bits = loadLe64(p);
                if (bits == 0x8000000000000000ull) bits = 0;  // -0.0 equals 0.0
                // Negative values are inverted whole, so larger magnitudes sort lower. Positive
                // values get the sign bit set, so they sort above every negative. For example, 1.0
                // (0x3FF0…0) becomes 0xBFF0…0, -1.0 becomes 0x400F…F, and both zeros become
                // 0x80…0.
                bits = (bits >> 63) ? ~bits : bits ^ 0x8000000000000000ull;
                storeBe64(dst, bits);
                break;
            }
            default:
                return badSegment(s, "unknown segment mode");
        }
        dst += s.length;
    }
    return Status();
}

}  // namespace isam
