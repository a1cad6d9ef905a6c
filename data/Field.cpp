/*
 * Implements the typed field accessors. The base constructor resolves a field name through the
 * file definition and checks its type code. at() returns the field's bytes after checking that the
 * record belongs to the same definition, and each subclass converts between those bytes and a C++
 * value. Layout mismatches go to layoutError with the field's name and the type names.
 */
#include "data/Field.h"

#include <algorithm>
#include <cstring>

#include "common/money.h"

namespace data {

namespace {

// Names type codes for layoutError messages; an unknown code reads as "other".
const char* typeName(int16_t type) {
    switch (type) {
        case kFixedText:
            return "fixed text";
        case kCharCode:
            return "character code";
        case kSwitch:
            return "switch";
        case kShortInt:
            return "short integer";
        case kLongInt:
            return "long integer";
        case kNumber:
            return "number";
        case kMoney:
            return "money";
        case kDate:
            return "date";
        case kClientId:
            return "client id";
        default:
            return "other";
    }
}

// memcpy reads and writes a value at any offset, which need not be aligned, in the machine's byte
// order.
template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

FieldRef::FieldRef(const FileDefObject& def, const char* name, int16_t type)
    : def_(&def), name_(name) {
    const FieldInfo& f = def.fieldByName(name);
    // For example, a NumberField built on a money field reports "field X is money, used as
    // number".
    if (f.type != type)
        layoutError(std::string("field ") + name + " is " + typeName(f.type) + ", used as " +
                    typeName(type));
    offset_ = f.offset;
    length_ = f.length;
    type_ = f.type;
}

const uint8_t* FieldRef::at(const MainRecObj& rec) const {
    // Compares the definition object itself, so a record of a different FileDefObject is rejected
    // even if its fields match.
    if (rec.layout() != def_)
        layoutError(std::string("field ") + name_ + " used on a record of another file type");
    return rec.buffer() + offset_;
}

uint8_t* FieldRef::at(MainRecObj& rec) const {
    if (rec.layout() != def_)
        layoutError(std::string("field ") + name_ + " used on a record of another file type");
    return rec.buffer() + offset_;
}

MoneyField::MoneyField(const FileDefObject& def, const char* name) : FieldRef(def, name, kMoney) {}
double MoneyField::get(const MainRecObj& rec) const {
    return load<double>(at(rec));
}
void MoneyField::set(MainRecObj& rec, double value) const {
    // Only set cleans the value; get returns the stored bytes unchanged.
    store(at(rec), common::cleanMoney(value));
}

NumberField::NumberField(const FileDefObject& def, const char* name)
    : FieldRef(def, name, kNumber) {}
double NumberField::get(const MainRecObj& rec) const {
    return load<double>(at(rec));
}
void NumberField::set(MainRecObj& rec, double value) const {
    store(at(rec), value);
}

LongField::LongField(const FileDefObject& def, const char* name) : FieldRef(def, name, kLongInt) {}
int32_t LongField::get(const MainRecObj& rec) const {
    return load<int32_t>(at(rec));
}
void LongField::set(MainRecObj& rec, int32_t value) const {
    store(at(rec), value);
}

ShortField::ShortField(const FileDefObject& def, const char* name)
    : FieldRef(def, name, kShortInt) {}
int16_t ShortField::get(const MainRecObj& rec) const {
    return load<int16_t>(at(rec));
}
void ShortField::set(MainRecObj& rec, int16_t value) const {
    store(at(rec), value);
}

CharField::CharField(const FileDefObject& def, const char* name) : FieldRef(def, name, kCharCode) {}
char CharField::get(const MainRecObj& rec) const {
    return static_cast<char>(*at(rec));
}
void CharField::set(MainRecObj& rec, char value) const {
    *at(rec) = static_cast<uint8_t>(value);
}

SwitchField::SwitchField(const FileDefObject& def, const char* name)
    : FieldRef(def, name, kSwitch) {}
bool SwitchField::get(const MainRecObj& rec) const {
    // Any non-zero byte reads as true; raw and setRaw keep the exact byte for fields that hold
    // other values.
    return *at(rec) != 0;
}
uint8_t SwitchField::raw(const MainRecObj& rec) const {
    return *at(rec);
}
void SwitchField::set(MainRecObj& rec, bool value) const {
    *at(rec) = value ? 1 : 0;
}
void SwitchField::setRaw(MainRecObj& rec, uint8_t value) const {
    *at(rec) = value;
}

TextField::TextField(const FileDefObject& def, const char* name)
    : FieldRef(def, name, kFixedText) {}

std::string TextField::get(const MainRecObj& rec) const {
    const char* p = reinterpret_cast<const char*>(at(rec));
    // Bounding strnlen by the field length lets a field filled to its last byte without a NUL be
    // read whole.
    return std::string(p, strnlen(p, static_cast<size_t>(length())));
}

void TextField::set(MainRecObj& rec, std::string_view value) const {
    uint8_t* p = at(rec);
    // Leaves room for a terminating NUL: with length 5, "ABCDEFG" stores "ABCD" and one NUL.
    size_t n = std::min(value.size(), static_cast<size_t>(length()) - 1);
    n = strnlen(value.data(), n);  // a NUL inside the text ends it
    // Clearing the whole field first removes the tail of any longer earlier value.
    std::memset(p, 0, static_cast<size_t>(length()));
    std::memcpy(p, value.data(), n);
}

ClientIdField::ClientIdField(const FileDefObject& def, const char* name)
    : FieldRef(def, name, kClientId) {}
ClientIdObj ClientIdField::get(const MainRecObj& rec) const {
    return ClientIdObj::fromField(at(rec));
}
std::string ClientIdField::text(const MainRecObj& rec) const {
    return get(rec).text();
}
void ClientIdField::set(MainRecObj& rec, const ClientIdObj& value) const {
    value.copyRaw(at(rec));
}
void ClientIdField::set(MainRecObj& rec, std::string_view text) const {
    ClientIdObj(text).copyRaw(at(rec));
}

DateField::DateField(const FileDefObject& def, const char* name) : FieldRef(def, name, kDate) {}
long DateField::getNum(const MainRecObj& rec) const {
    return load<int32_t>(at(rec));
}
void DateField::setNum(MainRecObj& rec, long dayNumber) const {
    // Narrowed to 32 bits, the width that getNum reads back.
    store(at(rec), static_cast<int32_t>(dayNumber));
}

common::DateObject DateField::get(const MainRecObj& rec) const {
    // setNum overwrites whatever the constructor set with the stored day number, 0 included.
    common::DateObject date(1);
    date.setNum(getNum(rec));
    return date;
}

void DateField::set(MainRecObj& rec, const common::DateObject& date) const {
    setNum(rec, date.getNum());
}

}  // namespace data
