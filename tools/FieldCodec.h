// Converts between the CSV text of a field and its bytes in a record, by the
// field's type code:
//   fixed text              as written (leading blanks kept), at most the
//                           field length - 1 characters; no control
//                           characters
//   client id               as written, at most 12 characters; under the
//                           firm's rules (IdRules::Firm) only an id the
//                           firm can hold, stored the way the firm stores
//                           it (ClientIdObj::storedForm)
//   variable text           at most the declared length; line breaks and
//                           tabs are the only control characters allowed
//   one-character code      one character, or empty for byte 0
//   switch                  0 or 1
//   short / long integer    decimal, range-checked
//   number, money           decimal number below 1e12 in size, kept as the
//                           nearest double (money in dollars, fractions of
//                           a cent kept); written in the shortest form
//                           that reads back to the same double
// Texts are UTF-8 in CSV and Windows-1252 in the data (TextEncoding.h).
//   date                    mm/dd/yyyy, or empty for no date
// USER_ID of m7secclt is stored scrambled; its CSV text is the plain user id.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "data/Field.h"
#include "data/FileDefObject.h"
#include "data/MainRecObj.h"

namespace tools {

// A CSV text that does not fit its field; the message says why.
class ValueError : public std::runtime_error {
  public:
    explicit ValueError(const std::string& message) : std::runtime_error(message) {}
};

// How client ids are taken: as written (no settings to judge them by), or
// checked against the installed client-id rules and stored in their form.
enum class IdRules { AsWritten, Firm };

class FieldCodec {
  public:
    // The field at `index` of def's table; scrambled: stored by asciiToEncrypt.
    FieldCodec(const data::FileDefObject& def, int index, bool scrambled = false,
               IdRules ids = IdRules::AsWritten);

    const char* name() const { return info_->name; }
    int16_t type() const { return info_->type; }

    // Stores text into rec (a KeyedRecObj for variable text). ValueError
    // when the text does not fit.
    void parse(std::string_view text, data::MainRecObj& rec) const;
    // The field's text. ValueError when the stored value has no text form
    // (a day number that names no date of the years 100 to 9999).
    std::string format(data::MainRecObj& rec) const;

  private:
    using Accessor =
        std::variant<std::monostate, data::TextField, data::ClientIdField, data::CharField,
                     data::SwitchField, data::ShortField, data::LongField, data::NumberField,
                     data::MoneyField, data::DateField>;

    const data::FieldInfo* info_;
    bool scrambled_;
    IdRules ids_;
    Accessor accessor_;
};

}  // namespace tools
