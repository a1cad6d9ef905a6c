// A client id: up to 12 characters in a 13-byte NUL-terminated field. Which
// texts are valid, and the lowest and highest id, depend on the key type and
// matter length installed from the settings (data/Settings.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace data {

class ClientIdObj {
  public:
    static constexpr size_t kSize = 13;  // bytes in a record
    static constexpr size_t kMaxChars = 12;

    ClientIdObj() = default;
    // Keeps at most 12 characters of text (and stops at a NUL).
    explicit ClientIdObj(std::string_view text) { set(text); }
    // From a record field: reads at most 13 bytes, stopping at NUL.
    static ClientIdObj fromField(const void* bytes);

    void set(std::string_view text);
    // Writes the 13 raw bytes (text NUL-padded).
    void copyRaw(void* out) const;
    const char* raw() const { return id_; }

    std::string text() const { return id_; }
    // For key type 'N' the text without leading blanks, else the text.
    std::string displayText() const;

    // Validity of this id's text, or of any text, under the installed rules.
    bool isValid() const { return isValid(id_); }
    static bool isValid(std::string_view text);
    // Why text is not a valid id under the installed rules, in words that
    // name the rule and the setting behind it; empty when it is valid.
    static std::string invalidReason(std::string_view text);
    // A valid id as the firm stores it. Numeric ids (key type 'N') are kept
    // as the text of their number formatted "%12.*f" with the matter length
    // as precision (right-aligned, no leading zeros, every matter digit), so
    // that they sort by value and "1003.2" reaches the record of
    // "      1003.2"; ids of the other key types are kept as written.
    static std::string storedForm(std::string_view text);

    // The first and last id of a run over every client.
    void setLowest();
    void setHighest();
    static ClientIdObj lowest();
    static ClientIdObj highest();

    // Compares the texts ignoring ASCII letter case (<0, 0, >0), as the
    // text keys of the files order them.
    int compareNoCase(const ClientIdObj& other) const;
    static int compareNoCase(std::string_view a, std::string_view b);

    bool operator==(const ClientIdObj& other) const;

  private:
    char id_[kSize] = {};
};

}  // namespace data
