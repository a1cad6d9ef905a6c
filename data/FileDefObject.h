// The layout of one file type: field offsets, record length and the key
// definitions handed to the keyed-file engine. One object per file type,
// shared by every record and file object of that type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/FieldDef.h"
#include "isam/isam.h"

namespace data {

// Reports a programming error in the use of a layout (a field name that is
// not in the table, a wrong type) on standard error and aborts.
[[noreturn]] void layoutError(const std::string& what);

class FileDefObject {
  public:
    static constexpr int kMaxSets = 10;
    static constexpr int kMaxSegments = 7;

    FileDefObject() = default;
    // Builds the layout at once (see setTables).
    FileDefObject(const FieldDef* fields, const SetDef* sets);
    FileDefObject(const FileDefObject&) = delete;
    FileDefObject& operator=(const FileDefObject&) = delete;

    // Builds the layout from the tables; sets null = flat file (no system
    // prefix, fields from offset 0). Does nothing when tables are already set.
    void setTables(const FieldDef* fields, const SetDef* sets);
    bool hasTables() const { return !fields_.empty(); }
    bool isKeyed() const { return keyed_; }

    // Index of the first field named exactly `name`, or fieldCount() if none.
    int searchFldTable(std::string_view name) const;
    // Offset of the field; a name not in the table aborts the program.
    int16_t getFldOffset(std::string_view name) const;
    // The field named `name`; a name not in the table aborts the program.
    const FieldInfo& fieldByName(std::string_view name) const;

    int fieldCount() const { return static_cast<int>(fields_.size()); }
    const FieldInfo& field(int index) const { return fields_.at(index); }
    const std::vector<FieldInfo>& fields() const { return fields_; }
    // Characters a text input may hold: length - 1 for fixed text.
    int fieldInputLength(int index) const;
    int numberOfValueFields() const { return valueFields_; }  // type codes above 100

    // Fixed record length; the variable text (if any) follows it.
    uint32_t recordLength() const { return recordLength_; }
    // Declared maximum of the variable-text field, 0 when there is none.
    uint32_t variableTextLength() const { return variableLength_; }

    // Keys: 0 = serial number, 1..setCount() = the sets of the set table.
    int setCount() const { return static_cast<int>(keys_.size()) - (keyed_ ? 1 : 0); }
    int keyCount() const { return static_cast<int>(keys_.size()); }
    const isam::KeyDef& key(int k) const { return keys_.at(k); }
    // Key k with its segments at their positions within the key (one after
    // the other) instead of their record offsets: the layout a key built by
    // KeyBuilder has, to hand to isam::transformKey.
    const isam::KeyDef& packedKey(int k) const { return packedKeys_.at(k); }
    // Key length as the tables count it: segments plus 4 with duplicates.
    int keyLength(int k) const;
    int longestKeyLength() const { return longestKey_; }
    // Length of segment s (1-based) of key k; 0 past the last segment.
    int segmentLength(int k, int s) const;

    // The schema stored in a new keyed file: the three system fields, then
    // every field of the table.
    std::vector<isam::FieldSchema> createRecordSchema() const;
    // Everything the engine needs to create the file.
    isam::FileSpec fileSpec() const;

    // Open state shared by every KeyedFileObj of this type, per file name
    // (so that two directories never share one open file by mistake).
    struct OpenFile {
        isam::FileId id = -1;
        int users = 0;
    };
    OpenFile& openState(const std::string& name) { return open_[name]; }
    void forgetOpenState(const std::string& name) { open_.erase(name); }
    int openUsers() const;  // over all names

  private:
    std::vector<FieldInfo> fields_;
    std::vector<isam::KeyDef> keys_;
    std::vector<isam::KeyDef> packedKeys_;
    std::vector<bool> duplicates_;
    bool keyed_ = false;
    int valueFields_ = 0;
    uint32_t recordLength_ = 0;
    uint32_t variableLength_ = 0;
    int longestKey_ = 0;
    std::map<std::string, OpenFile> open_;
};

}  // namespace data
