/*
 * Converts between UTF-8 text and single-byte Windows-1252 data. utf8ToData decodes each UTF-8
 * sequence by hand and refuses malformed sequences, control characters and characters outside the
 * code page. It then maps each code point to its byte through byteOf. dataToUtf8 maps each byte
 * back through the same kHigh table and encodes the result with appendUtf8. Because both
 * directions share kHigh, every byte the table defines converts back to itself.
 */
#include "tools/TextEncoding.h"

#include <cstdint>
#include <cstdio>

#include "tools/FieldCodec.h"

namespace tools {

namespace {

// Unicode of the bytes 0x80 to 0x9F; 0 where the code page has no character.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::string codePoint(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

// The byte for code point c, or -1 when the code page has none.
int byteOf(uint32_t c) {
    // Below 0x80, and from 0xA0 to 0xFF, the byte equals the code point: U+00E9 gives byte 0xE9.
    // Only 0x80 to 0x9F needs the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    // A linear search of the 32 slots; the index found is added to 0x80 to give the byte.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == c) return 0x80 + i;
    return -1;
}

void appendUtf8(std::string* out, uint32_t c) {
    // Callers pass a byte value or a kHigh entry, both below 0x10000, so one to three bytes always
    // suffice.
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string utf8ToData(std::string_view text, bool multiLine) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        uint32_t c = b;
        size_t n = 1;
        if (b >= 0x80) {
            // The lead byte picks the length: 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4.
            // Continuation bytes 0x80 to 0xBF and the overlong leads 0xC0 and 0xC1 give 0.
            n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
            // Without this line, leads from 0xF5 up would match b >= 0xE0 above and be read as
            // three-byte leads.
            if (b >= 0xF5) n = 0;
            // Error positions are 1-based byte offsets, not character counts.
            if (n == 0 || i + n > text.size())
                throw ValueError("the text is not UTF-8 (byte " + std::to_string(b) +
                                 " at position " + std::to_string(i + 1) + ")");
            // Keeps the lead's payload bits: 0x7F >> 2 is 0x1F for two bytes. For example, C3 A9
            // gives (0x03 << 6) | 0x29 = 0xE9.
            c = b & (0x7F >> n);
            for (size_t k = 1; k < n; ++k) {
                const auto t = static_cast<uint8_t>(text[i + k]);
                if ((t & 0xC0) != 0x80)
                    throw ValueError("the text is not UTF-8 (byte " + std::to_string(b) +
                                     " at position " + std::to_string(i + 1) + ")");
                c = c << 6 | (t & 0x3F);
            }
            // Overlong forms and surrogates are not UTF-8.
            if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                (c >= 0xD800 && c <= 0xDFFF))
                throw ValueError("the text is not UTF-8 (byte " + std::to_string(b) +
                                 " at position " + std::to_string(i + 1) + ")");
        }
        const bool lineBreak = c == '\t' || c == '\n' || c == '\r';
        // DEL and 0x80 to 0x9F count as control characters here, so they get this message rather
        // than the code-page one.
        if ((c < 0x20 || (c >= 0x7F && c < 0xA0)) && !(multiLine && lineBreak))
            throw ValueError("the text holds the control character " + codePoint(c) +
                             " at position " + std::to_string(i + 1));
        const int byte = byteOf(c);
        if (byte < 0)
            throw ValueError("the character " + codePoint(c) + " at position " +
                             std::to_string(i + 1) + " is not in the data's code page " +
                             "(Windows-1252)");
        out.push_back(static_cast<char>(byte));
        i += n;
    }
    return out;
}

std::string dataToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        // A byte from 0x80 to 0x9F with a table entry maps to that entry. Every other byte,
        // including the undefined slots, maps to the code point of the same number.
        const uint32_t c = b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0 ? kHigh[b - 0x80] : b;
        appendUtf8(&out, c);
    }
    return out;
}

}  // namespace tools
