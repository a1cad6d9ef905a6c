/*
 * Implements the client id held in a zero-filled 13-byte buffer, and the rules that judge and
 * normalise id text. Every rule reads the key type and matter length installed from the settings
 * at the moment of the call, so results change whenever installClientIdRules runs again.
 * invalidReason checks general shape first (trimmed length, one '.', not in first place, letters
 * and digits only) and then the rules of the key type. storedForm rewrites numeric ids into a
 * right-aligned fixed form, and setLowest and setHighest build the bounds of a run. compareNoCase
 * ignores ASCII case, while operator== compares all 13 bytes exactly.
 */
#include "data/ClientIdObj.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "data/Settings.h"

namespace data {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The installed matter length, kept to what a 12-character id can hold
// (one integer digit, the point, the matter digits).
int matterLength() {
    // A negative setting becomes 0. An oversized one is cut to kMaxMatterLength; the test with 40
    // yields ten fraction digits.
    return std::clamp(clientIdRules().matterLength, 0, kMaxMatterLength);
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

ClientIdObj ClientIdObj::fromField(const void* bytes) {
    const char* p = static_cast<const char*>(bytes);
    // Bounded by kSize, so a field with no NUL gives 13 characters, of which set keeps 12.
    return ClientIdObj(std::string_view(p, strnlen(p, kSize)));
}

void ClientIdObj::set(std::string_view text) {
    // Zeroing first keeps every byte after the text NUL, so copyRaw and operator== never see
    // leftovers from a longer earlier id.
    std::memset(id_, 0, sizeof id_);
    // Copies at most 12 characters and stops early at an embedded NUL.
    size_t n = strnlen(text.data(), std::min(text.size(), kMaxChars));
    std::memcpy(id_, text.data(), n);
}

void ClientIdObj::copyRaw(void* out) const {
    std::memcpy(out, id_, kSize);
}

std::string ClientIdObj::displayText() const {
    std::string_view s(id_);
    // Only numeric ids drop leading blanks, because storedForm pads them on the left; ids of other
    // key types keep blanks as typed.
    if (clientIdRules().keyType == 'N')
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s);
}

bool ClientIdObj::isValid(std::string_view text) {
    return invalidReason(text).empty();
}

std::string ClientIdObj::invalidReason(std::string_view text) {
    std::string_view s = trimBlanks(text);
    // Empty or all-blank text counts as valid.
    if (s.empty()) return "";
    // Length is measured after trimming, so "  42  " counts as two characters.
    if (s.size() > kMaxChars) return "it is longer than 12 characters";
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.') {
            if (i == 0) return "it starts with '.'";
            if (dot != std::string_view::npos) return "it holds more than one '.'";
            dot = i;
        } else if (!isDigit(c) && !isLetter(c)) {
            return "it holds a character other than a letter, a digit or '.'";
        }
    }
    const int ml = matterLength();
    const char keyType = clientIdRules().keyType;
    // Key type 'A' adds a single rule to the general shape: the '.' may not be the 12th character.
    // So "ABCDEFGHIJK." is refused and "ABC.D" passes.
    if (keyType == 'A') return dot == 11 ? "its '.' is the 12th character" : "";

    const bool hasDot = dot != std::string_view::npos;
    const size_t intDigits = hasDot ? dot : s.size();
    const size_t fracDigits = hasDot ? s.size() - dot - 1 : 0;
    auto digitsOnly = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), isDigit);
    };
    // Built only for a refusal: a valid id costs no allocation.
    auto matter = [ml] { return "MATTER_LENGTH " + std::to_string(ml); };
    if (keyType == 'N') {
        // Letters passed the general character check, so for 'N' both sides of the '.' are checked
        // again for digits only.
        if (!digitsOnly(s.substr(0, intDigits)) || (hasDot && !digitsOnly(s.substr(dot + 1))))
            return "it holds a letter, and KEY_TYPE N takes digits and one '.' only";
        if (hasDot && ml == 0) return "it holds a '.', and " + matter() + " allows no matter part";
        if (fracDigits > static_cast<size_t>(ml))
            return "it has more than " + std::to_string(ml) + " digits after the '.' (" + matter() +
                   ")";
        // The whole part leaves room for the '.' and the matter digits. For example, matter length
        // 3 gives 12 - 4 = 8, so "123456789.12" is refused for its nine digits; matter length 0
        // allows all 12.
        const size_t maxInt = ml == 0 ? kMaxChars : kMaxChars - static_cast<size_t>(ml + 1);
        if (intDigits > maxInt)
            return "it has more than " + std::to_string(maxInt) + " digits before the '.' (" +
                   matter() + ")";
        return "";
    }
    // Mixed: letters and digits, then an optional '.' and matter digits.
    if (ml == 0)
        return "KEY_TYPE " + std::string(1, keyType) + " with " + matter() + " holds no ids";
    // For example, matter length 2 gives 9: "ABCDEFGHI.12" passes, and "ABCDEFGHIJ.1" has its '.'
    // at index 10 and is refused.
    const size_t maxClient = static_cast<size_t>(11 - ml);
    if (hasDot) {
        if (!digitsOnly(s.substr(dot + 1))) return "it holds other than digits after the '.'";
        if (fracDigits > static_cast<size_t>(ml))
            return "it has more than " + std::to_string(ml) + " digits after the '.' (" + matter() +
                   ")";
        if (dot > maxClient)
            return "it has more than " + std::to_string(maxClient) +
                   " characters before the '.' (" + matter() + ")";
        return "";
    }
    // Even without a '.', the text must leave room for one plus the matter digits: with matter
    // length 2, "ABCDEFGHIJ" (10 characters) is refused.
    if (s.size() > maxClient)
        return "it has more than " + std::to_string(maxClient) + " characters (" + matter() +
               " leaves room for the '.' and the matter part)";
    return "";
}

std::string ClientIdObj::storedForm(std::string_view text) {
    // Other key types are returned untrimmed, so " SMITH" stays " SMITH".
    if (clientIdRules().keyType != 'N') return std::string(text);
    std::string_view s = trimBlanks(text);
    // The result assumes text that invalidReason accepts, whose fraction never has more digits
    // than the matter length.
    if (s.empty()) return "";
    // The text of "%12.*f" of the number: no leading zeros, exactly the
    // matter length of fraction digits, right-aligned in 12 characters. Done
    // on the digits, so no id goes through a double.
    const size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? "" : s.substr(dot + 1);
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    std::string id(whole);
    const size_t ml = static_cast<size_t>(matterLength());
    // Pads the fraction with zeros to the matter length. With matter length 1, "1003." gives
    // "1003.0"; with matter length 2, "1003.2" gives "1003.20".
    if (ml > 0) id += "." + std::string(fraction) + std::string(ml - fraction.size(), '0');
    // Right-aligns in 12 characters: "1003.2" gets six leading blanks.
    return std::string(kMaxChars - std::min(kMaxChars, id.size()), ' ') + id;
}

void ClientIdObj::setLowest() {
    const int ml = matterLength();
    char buf[32];
    const char keyType = clientIdRules().keyType;
    // Examples: 'N' with 3 gives "       0.000", 'A' gives "0.", and mixed with 2 gives "0.00".
    if (keyType == 'N')
        std::snprintf(buf, sizeof buf, "%12.*f", ml, 0.0);
    else if (keyType == 'A')
        std::snprintf(buf, sizeof buf, "0.");
    else
        std::snprintf(buf, sizeof buf, "%.*f", ml, 0.0);
    set(buf);
}

void ClientIdObj::setHighest() {
    const int ml = matterLength();
    const char keyType = clientIdRules().keyType;
    std::string s;
    if (keyType == 'N') {
        s = "999999999999";
        // With matter length 3, index 8 becomes the '.', giving "99999999.999"; with matter length
        // 0, all twelve 9s stay.
        if (ml != 0) s[static_cast<size_t>(11 - ml)] = '.';
    } else if (keyType == 'A') {
        s = "zzzzzzzzzzzz";
    } else {
        // With matter length 2 this is nine 'z' plus ".99"; with matter length 0 it is eleven 'z'
        // plus a bare ".".
        s = std::string("zzzzzzzzzzz").substr(0, static_cast<size_t>(11 - ml)) +
            std::string(".99999999999").substr(0, static_cast<size_t>(ml) + 1);
    }
    set(s);
}

ClientIdObj ClientIdObj::lowest() {
    ClientIdObj id;
    id.setLowest();
    return id;
}

ClientIdObj ClientIdObj::highest() {
    ClientIdObj id;
    id.setHighest();
    return id;
}

int ClientIdObj::compareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Only ASCII letters are folded. Comparing as unsigned char puts bytes above 127 after all
        // ASCII.
        unsigned char x = static_cast<unsigned char>(upper(a[i]));
        unsigned char y = static_cast<unsigned char>(upper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // When one text is a prefix of the other, the shorter sorts first, so "AB" comes before "abc".
    return a.size() < b.size() ? -1 : 1;
}

int ClientIdObj::compareNoCase(const ClientIdObj& other) const {
    return compareNoCase(id_, other.id_);
}

bool ClientIdObj::operator==(const ClientIdObj& other) const {
    // Unlike compareNoCase, this is exact and case-sensitive over all 13 bytes, NUL padding
    // included.
    return std::memcmp(id_, other.id_, kSize) == 0;
}

}  // namespace data
