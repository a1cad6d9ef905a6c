// Static field and set tables: every data file type describes its record with
// one field table and, for keyed files, one set table (its keys 1, 2, ...).
#pragma once

#include <cstdint>

namespace data {

// Field type codes of the tables.
inline constexpr int16_t kFixedText = 1;     // NUL-terminated, at most length-1 characters
inline constexpr int16_t kVariableText = 2;  // text after the fixed part; last field only
inline constexpr int16_t kCharCode = 3;      // one character such as 'S'
inline constexpr int16_t kSwitch = 4;        // one byte, 0 or 1
inline constexpr int16_t kShortInt = 5;      // int16, little-endian
inline constexpr int16_t kLongInt = 6;       // int32, little-endian
inline constexpr int16_t kNumber = 101;      // double (hours, rates)
inline constexpr int16_t kMoney = 102;       // double dollars
inline constexpr int16_t kDate = 103;        // int32 day number
inline constexpr int16_t kClientId = 104;    // 13 bytes: up to 12 characters and NUL

// One field table entry. Tables end with an entry whose name is null.
struct FieldDef {
    const char* name;
    int16_t type;
    int16_t length;
};

// One set table entry: a key made of up to seven fields in slot order.
// Tables end with an entry whose first segment is null.
struct SetDef {
    int32_t duplicates;  // non-zero: several records may share the key value
    const char* segments[7];
};

// The record-layout facts of one field after the layout is built.
struct FieldInfo {
    const char* name = nullptr;
    int16_t type = 0;
    int16_t length = 0;
    int16_t offset = 0;
    uint8_t libraryType = 0;  // the type code stored in the keyed file's schema
};

// Keyed records open with this prefix; user fields start at kSystemPrefixLength.
inline constexpr int kDeleteFlagOffset = 0;
inline constexpr int kSequenceNoOffset = 2;
inline constexpr int kInternalOffset = 6;
inline constexpr int kSystemPrefixLength = 10;

}  // namespace data
