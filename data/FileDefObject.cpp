/*
 * Turns the static field and set tables into one record layout. Each field gets an offset (keyed
 * layouts start after the 10-byte system prefix) and a schema type code, and the fields with type
 * codes above 100 are counted. Key 0 is always a 4-byte serial key on the sequence number, and
 * each set becomes one more key, numbered from 1. A second, packed copy of every key puts its
 * segments end to end, the form a built key has. setTables builds the layout once, name lookups
 * abort through layoutError on misuse, and fileSpec with createRecordSchema hands the result to
 * the engine when a file is created.
 */
#include "data/FileDefObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace data {

namespace {

// The type codes the keyed-file schema records for each field type.
uint8_t libraryTypeOf(int16_t type) {
    switch (type) {
        case kFixedText:
            return 0x90;
        case kVariableText:
            return 0x92;
        case kCharCode:
            return 0x10;
        case kSwitch:
            return 0x08;
        case kShortInt:
            return 0x21;
        case kLongInt:
            return 0x33;
        case kNumber:
        case kMoney:
            return 0x67;
        case kDate:
            return 0x4b;
        case kClientId:
            return 0x90;
        default:
            // layoutError never returns, so the switch needs no value after this case.
            layoutError("unknown field type code " + std::to_string(type));
    }
}

// Picks how the engine compares a key segment: text, signed integer or floating point, with
// character codes and switches compared as raw bytes.
isam::SegmentMode segmentModeOf(int16_t type) {
    switch (type) {
        case kFixedText:
        case kVariableText:
        case kClientId:
            return isam::SegmentMode::Text;
        case kShortInt:
        case kLongInt:
        case kDate:
            return isam::SegmentMode::SignedInt;
        case kNumber:
        case kMoney:
            return isam::SegmentMode::Float;
        default:
            return isam::SegmentMode::Raw;
    }
}

}  // namespace

void layoutError(const std::string& what) {
    std::fprintf(stderr, "record layout misuse: %s\n", what.c_str());
    std::fflush(stderr);
    // abort ends the process without unwinding, so callers never get control back after a misuse.
    std::abort();
}

FileDefObject::FileDefObject(const FieldDef* fields, const SetDef* sets) {
    setTables(fields, sets);
}

void FileDefObject::setTables(const FieldDef* fields, const SetDef* sets) {
    // A second call keeps the first layout, even when it is given different tables.
    if (hasTables()) return;
    keyed_ = sets != nullptr;
    int offset = keyed_ ? kSystemPrefixLength : 0;
    for (const FieldDef* f = fields; f->name != nullptr; ++f) {
        // Once a variable-text field has set variableLength_, any further field aborts, which
        // keeps variable text last.
        if (variableLength_ != 0)
            layoutError(std::string("variable text is not the last field before ") + f->name);
        FieldInfo info;
        info.name = f->name;
        info.type = f->type;
        info.length = f->length;
        info.offset = static_cast<int16_t>(offset);
        info.libraryType = libraryTypeOf(f->type);
        // Variable text takes no room in the fixed part. For example, a keyed table of text 13,
        // long 4 and variable text 200 gives offsets 10, 23 and 27, recordLength_ 27 and
        // variableLength_ 200.
        if (f->type == kVariableText)
            variableLength_ = static_cast<uint32_t>(f->length);
        else
            offset += f->length;
        // Counts Number, Money, Date and ClientId fields, the type codes above 100.
        if (f->type > 100) ++valueFields_;
        fields_.push_back(info);
    }
    recordLength_ = static_cast<uint32_t>(offset);
    if (!keyed_) return;

    // Key 0 covers the 4 sequence-number bytes at offset 2 and never allows duplicates.
    isam::KeyDef serial;
    serial.segments.push_back({kSequenceNoOffset, 4, isam::SegmentMode::Serial});
    keys_.push_back(serial);
    duplicates_.push_back(false);
    longestKey_ = 4;
    for (const SetDef* s = sets; s->segments[0] != nullptr; ++s) {
        // setCount() is keys_.size() - 1 here, so ten sets are accepted and an eleventh aborts
        // before it is added.
        if (setCount() == kMaxSets) layoutError("more than 10 sets");
        isam::KeyDef key;
        key.duplicates = s->duplicates != 0;
        // A set ends at its seventh segment or at its first null name. An unknown field name
        // aborts inside fieldByName.
        for (int i = 0; i < kMaxSegments && s->segments[i] != nullptr; ++i) {
            const FieldInfo& f = fieldByName(s->segments[i]);
            key.segments.push_back({static_cast<uint16_t>(f.offset),
                                    static_cast<uint16_t>(f.length), segmentModeOf(f.type)});
        }
        keys_.push_back(key);
        duplicates_.push_back(key.duplicates);
        // keyLength adds 4 for duplicates, so a text-13 plus long-4 set with duplicates counts 21
        // toward longestKey_.
        longestKey_ = std::max(longestKey_, keyLength(keyCount() - 1));
    }
    // packed is a copy, so keys_ keeps record offsets. For example, segments of 13 and 4 bytes at
    // record offsets 10 and 23 get packed offsets 0 and 13.
    for (isam::KeyDef packed : keys_) {
        uint16_t pos = 0;
        for (isam::Segment& seg : packed.segments) {
            seg.offset = pos;
            pos = static_cast<uint16_t>(pos + seg.length);
        }
        packedKeys_.push_back(packed);
    }
}

int FileDefObject::searchFldTable(std::string_view name) const {
    for (int i = 0; i < fieldCount(); ++i)
        if (name == fields_[i].name) return i;
    // Returning the count rather than -1 lets callers compare with fieldCount(), as fieldByName
    // does.
    return fieldCount();
}

const FieldInfo& FileDefObject::fieldByName(std::string_view name) const {
    int i = searchFldTable(name);
    if (i == fieldCount()) layoutError("no field named " + std::string(name));
    return fields_[i];
}

int16_t FileDefObject::getFldOffset(std::string_view name) const {
    return fieldByName(name).offset;
}

int FileDefObject::fieldInputLength(int index) const {
    const FieldInfo& f = field(index);
    // Fixed text keeps its last byte for the NUL, so a 5-byte field takes 4 characters.
    return f.type == kFixedText ? f.length - 1 : f.length;
}

int FileDefObject::keyLength(int k) const {
    // key(k) uses at(), so a key number out of range throws std::out_of_range before duplicates_
    // is read.
    return static_cast<int>(key(k).length()) + (duplicates_.at(k) ? 4 : 0);
}

int FileDefObject::segmentLength(int k, int s) const {
    const isam::KeyDef& kd = key(k);
    // Returning 0 past the last segment is what KeyBuilder::takeSegment checks to stop.
    if (s < 1 || s > static_cast<int>(kd.segments.size())) return 0;
    return kd.segments[s - 1].length;
}

std::vector<isam::FieldSchema> FileDefObject::createRecordSchema() const {
    std::vector<isam::FieldSchema> schema;
    schema.reserve(fields_.size() + 3);
    // The three system fields take 2 + 4 + 4 bytes, the 10-byte prefix the user fields are laid
    // out after.
    schema.push_back({"_DELETE_FLAG", 0x29, 2});
    schema.push_back({"_SEQUENCE_NO", 0x3b, 4});
    schema.push_back({"_VXI_INTERNAL", 0x3b, 4});
    for (const FieldInfo& f : fields_)
        schema.push_back({f.name, f.libraryType, static_cast<uint16_t>(f.length)});
    return schema;
}

isam::FileSpec FileDefObject::fileSpec() const {
    isam::FileSpec fileDesc;
    fileDesc.recordLength = recordLength_;
    // A layout counts as variable-length exactly when it has a variable-text maximum.
    fileDesc.variableLength = variableLength_ != 0;
    fileDesc.maxVariableLength = variableLength_;
    fileDesc.keys = keys_;
    fileDesc.schema = createRecordSchema();
    return fileDesc;
}

int FileDefObject::openUsers() const {
    int n = 0;
    // Adds up the users of every file name opened with this layout.
    for (const auto& [name, state] : open_) n += state.users;
    return n;
}

}  // namespace data
