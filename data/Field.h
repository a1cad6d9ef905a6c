// Typed field accessors: each looks its field up by name once, when it is
// constructed, checks the field's type code, and then reads and writes the
// record buffer at the cached offset. Usage:
//
//   static const data::MoneyField kAmountDue(PymtAllocRecObj::fileDef(), "AMOUNT_DUE");
//   double due = kAmountDue.get(rec);
//   kAmountDue.set(rec, due - applied);  // stores 0.0 for -0.0001 < v < 0
//
// A name that is not in the table, a type code that does not fit the
// accessor, or a record of another file type aborts the program with the
// field's name: these are programming errors, never data errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/DateObject.h"
#include "data/ClientIdObj.h"
#include "data/FileDefObject.h"
#include "data/MainRecObj.h"

namespace data {

class FieldRef {
  public:
    const char* name() const { return name_; }
    int16_t offset() const { return offset_; }
    int16_t length() const { return length_; }
    int16_t type() const { return type_; }

  protected:
    // Looks `name` up in `def`; aborts unless its type code is `type`.
    FieldRef(const FileDefObject& def, const char* name, int16_t type);
    // The field's bytes in rec; aborts when rec is not of this accessor's type.
    const uint8_t* at(const MainRecObj& rec) const;
    uint8_t* at(MainRecObj& rec) const;

  private:
    const FileDefObject* def_;
    const char* name_;
    int16_t offset_;
    int16_t length_;
    int16_t type_;
};

// Money (type 102): set stores 0.0 for values strictly between -0.0001 and 0.
class MoneyField : public FieldRef {
  public:
    MoneyField(const FileDefObject& def, const char* name);
    double get(const MainRecObj& rec) const;
    void set(MainRecObj& rec, double value) const;
};

// Number (type 101): hours, rates, percentages; stored unchanged.
class NumberField : public FieldRef {
  public:
    NumberField(const FileDefObject& def, const char* name);
    double get(const MainRecObj& rec) const;
    void set(MainRecObj& rec, double value) const;
};

// Long integer (type 6).
class LongField : public FieldRef {
  public:
    LongField(const FileDefObject& def, const char* name);
    int32_t get(const MainRecObj& rec) const;
    void set(MainRecObj& rec, int32_t value) const;
};

// Short integer (type 5), e.g. the category code RECORD_TYPE.
class ShortField : public FieldRef {
  public:
    ShortField(const FileDefObject& def, const char* name);
    int16_t get(const MainRecObj& rec) const;
    void set(MainRecObj& rec, int16_t value) const;
};

// One-character code (type 3), e.g. the ledger RECORD_TYPE 'S', 'P', 'W'.
class CharField : public FieldRef {
  public:
    CharField(const FileDefObject& def, const char* name);
    char get(const MainRecObj& rec) const;
    void set(MainRecObj& rec, char value) const;
};

// Switch (type 4): get is true for any non-zero byte.
class SwitchField : public FieldRef {
  public:
    SwitchField(const FileDefObject& def, const char* name);
    bool get(const MainRecObj& rec) const;
    uint8_t raw(const MainRecObj& rec) const;
    void set(MainRecObj& rec, bool value) const;
    void setRaw(MainRecObj& rec, uint8_t value) const;
};

// Fixed text (type 1): get stops at NUL or the field's end; set keeps at most
// length - 1 characters and NUL-pads the rest.
class TextField : public FieldRef {
  public:
    TextField(const FileDefObject& def, const char* name);
    std::string get(const MainRecObj& rec) const;
    void set(MainRecObj& rec, std::string_view value) const;
};

// Client id (type 104): reads at most 13 bytes, stopping at NUL.
class ClientIdField : public FieldRef {
  public:
    ClientIdField(const FileDefObject& def, const char* name);
    ClientIdObj get(const MainRecObj& rec) const;
    std::string text(const MainRecObj& rec) const;
    void set(MainRecObj& rec, const ClientIdObj& value) const;
    void set(MainRecObj& rec, std::string_view text) const;
};

// Date (type 103): the day number (0 = no date).
class DateField : public FieldRef {
  public:
    DateField(const FileDefObject& def, const char* name);
    long getNum(const MainRecObj& rec) const;
    void setNum(MainRecObj& rec, long dayNumber) const;
    // A stored 0 stays "no date" (it does not become today).
    common::DateObject get(const MainRecObj& rec) const;
    void set(MainRecObj& rec, const common::DateObject& date) const;
};

}  // namespace data
