/*
 * Converts one field of a record between its CSV text and its bytes in the record. The constructor
 * chooses a typed accessor for the field's type once and stores it in accessor_; parse and format
 * switch on the same type, so each case must use the accessor the constructor chose. Scrambled
 * fixed texts and variable texts get no accessor and go through the record's buffer or its
 * variable text instead. Parsing checks the text before anything is set and throws ValueError
 * quoting it. An empty CSV value parses as zero, blank, off or no date, and format gives those
 * back as empty text or 0.
 */
#include "tools/FieldCodec.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/DateObject.h"
#include "data/KeyedRecObj.h"
#include "tools/CsvWriter.h"
#include "tools/TextEncoding.h"

namespace tools {

namespace {

// Empty text is 0. A leading plus is dropped because from_chars does not take one, while a minus
// it does. Range is judged before form: "40000" for a short gives out of range -32768 to 32767,
// while "1x" or a lone "+" is not a whole number.
int64_t parseInteger(std::string_view text, int64_t lo, int64_t hi) {
    if (text.empty()) return 0;
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range ||
        (ec == std::errc() && end == digits.end() && (value < lo || value > hi)))
        throw ValueError("\"" + std::string(text) + "\" is out of range " + std::to_string(lo) +
                         " to " + std::to_string(hi));
    if (ec != std::errc() || end != digits.end() || digits.empty())
        throw ValueError("\"" + std::string(text) + "\" is not a whole number");
    return value;
}

// Numbers and money are decimal text: an optional sign, digits with an
// optional point (at least one digit), an optional exponent. No "inf",
// "nan", hex, thousands separators or blanks.
bool isDecimalText(std::string_view t) {
    // Walks the text once with i. The mantissa counts digits on both sides of the point, so ".5"
    // and "5." pass while "." and "" fail. An exponent needs at least one digit: "1e" fails and
    // "1e+5" passes.
    size_t i = 0;
    auto digits = [&] {
        const size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - from;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t mantissa = digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

// Every number and amount the files hold is far below this in size; beyond
// it a double no longer keeps a tenth of a cent.
constexpr double kMaxNumber = 1e12;

// The nearest double to a decimal text; no rounding to cents, so fractions
// of a cent stay as the data has them.
double parseDouble(std::string_view text) {
    if (text.empty()) return 0.0;
    if (!isDecimalText(text))
        throw ValueError("\"" + std::string(text) + "\" is not a decimal number");
    std::string_view digits = text;
    // from_chars takes no leading plus, so the plus is dropped after the form check.
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0.0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number that from_chars reads only in part is refused, not cut short.
    if (ec == std::errc() && end != digits.end())
        throw ValueError("\"" + std::string(text) + "\" is not a decimal number");
    // An exponent beyond what a double holds, either way, is out of range.
    if (ec != std::errc() || !(std::fabs(value) < kMaxNumber))
        throw ValueError("\"" + std::string(text) +
                         "\" is out of range: numbers and amounts are below 1000000000000 in size");
    return value;
}

// mm/dd/yyyy with a four-digit year of 100 or later (two-digit years would be
// widened by the date rules and read back as another year).
long parseDate(std::string_view text) {
    if (text.empty()) return 0;
    const std::string t(text);
    size_t s1 = t.find('/');
    size_t s2 = s1 == std::string::npos ? s1 : t.find('/', s1 + 1);
    // The shape comes first: one or two digits for month and day, exactly four for the year, and
    // only digits and slashes. So "02/03/01" fails here and "2/3/2001" passes.
    bool shape = s1 != std::string::npos && s2 != std::string::npos && s1 >= 1 && s1 <= 2 &&
                 s2 - s1 - 1 >= 1 && s2 - s1 - 1 <= 2 && t.size() - s2 - 1 == 4 &&
                 t.find_first_not_of("0123456789/") == std::string::npos;
    long num = 0;
    // Years below 100 are refused before conversion. A well-shaped text that is no real day, such
    // as 02/30/2001, gives 0 from dateStrToNum and is refused the same way.
    if (shape && std::stoi(t.substr(s2 + 1)) >= 100) num = common::DateObject::dateStrToNum(t);
    if (num == 0) throw ValueError("\"" + t + "\" is not a date mm/dd/yyyy");
    return num;
}

// The field's bytes for a CSV text: converted to the data's code page, free
// of control characters (line breaks only where multiLine), within maxChars.
std::string checkedText(std::string_view text, size_t maxChars, const char* what,
                        bool multiLine = false) {
    // Converts first and measures afterwards, so the limit counts bytes in the data's code page; a
    // text that is too long is refused, never cut.
    std::string bytes = utf8ToData(text, multiLine);
    if (bytes.size() > maxChars)
        throw ValueError(std::string(what) + " of " + std::to_string(bytes.size()) +
                         " characters is longer than the field's " + std::to_string(maxChars));
    return bytes;
}

}  // namespace

FieldCodec::FieldCodec(const data::FileDefObject& def, int index, bool scrambled, IdRules ids)
    : info_(&def.field(index)), scrambled_(scrambled), ids_(ids) {
    // A scrambled field leaves the variant empty, because parse and format handle it through the
    // raw buffer before they reach the switch.
    const char* n = info_->name;
    switch (info_->type) {
        case data::kFixedText:
            if (!scrambled_) accessor_.emplace<data::TextField>(def, n);
            break;
        case data::kClientId:
            accessor_.emplace<data::ClientIdField>(def, n);
            break;
        case data::kCharCode:
            accessor_.emplace<data::CharField>(def, n);
            break;
        case data::kSwitch:
            accessor_.emplace<data::SwitchField>(def, n);
            break;
        case data::kShortInt:
            accessor_.emplace<data::ShortField>(def, n);
            break;
        case data::kLongInt:
            accessor_.emplace<data::LongField>(def, n);
            break;
        case data::kNumber:
            accessor_.emplace<data::NumberField>(def, n);
            break;
        case data::kMoney:
            accessor_.emplace<data::MoneyField>(def, n);
            break;
        case data::kDate:
            accessor_.emplace<data::DateField>(def, n);
            break;
        default:
            break;  // variable text: through the record
    }
}

void FieldCodec::parse(std::string_view text, data::MainRecObj& rec) const {
    const int16_t len = info_->length;
    if (scrambled_) {
        // One byte of the field is held back from the text, as for plain fixed texts; len bytes of
        // asciiToEncrypt's result are copied over the field.
        std::string plain = checkedText(text, static_cast<size_t>(len - 1), "the text");
        auto& keyed = static_cast<data::KeyedRecObj&>(rec);
        std::memcpy(rec.buffer() + info_->offset, keyed.asciiToEncrypt(plain.c_str(), len), len);
        return;
    }
    switch (info_->type) {
        case data::kFixedText:
            std::get<data::TextField>(accessor_).set(
                rec, checkedText(text, static_cast<size_t>(len - 1), "the text"));
            break;
        case data::kVariableText:
            static_cast<data::KeyedRecObj&>(rec).setVariableText(
                checkedText(text, static_cast<size_t>(len), "the text", true));
            break;
        case data::kClientId: {
            std::string id = checkedText(text, data::ClientIdObj::kMaxChars, "the client id");
            // Under firm rules an id must pass the installed rules and is stored in its stored
            // form; otherwise it is stored as the text gives it.
            if (ids_ == IdRules::Firm) {
                const std::string why = data::ClientIdObj::invalidReason(id);
                if (!why.empty())
                    throw ValueError("\"" + std::string(text) +
                                     "\" is not a client id this firm can hold: " + why);
                id = data::ClientIdObj::storedForm(id);
            }
            std::get<data::ClientIdField>(accessor_).set(rec, id);
            break;
        }
        case data::kCharCode: {
            std::string c = utf8ToData(text, false);
            if (c.size() > 1)
                throw ValueError("\"" + std::string(text) + "\" is not one character");
            // Empty text stores NUL, which format turns back into empty text.
            std::get<data::CharField>(accessor_).set(rec, c.empty() ? '\0' : c[0]);
            break;
        }
        case data::kSwitch:
            // Only empty, 0 or 1 are accepted, and empty counts as off.
            if (!(text.empty() || text == "0" || text == "1"))
                throw ValueError("\"" + std::string(text) + "\" is not 0 or 1");
            std::get<data::SwitchField>(accessor_).set(rec, text == "1");
            break;
        case data::kShortInt:
            // The range check makes the narrowing cast exact.
            std::get<data::ShortField>(accessor_).set(
                rec, static_cast<int16_t>(parseInteger(text, INT16_MIN, INT16_MAX)));
            break;
        case data::kLongInt:
            std::get<data::LongField>(accessor_).set(
                rec, static_cast<int32_t>(parseInteger(text, INT32_MIN, INT32_MAX)));
            break;
        case data::kNumber:
            std::get<data::NumberField>(accessor_).set(rec, parseDouble(text));
            break;
        case data::kMoney: {
            // Stored as given: the cleaning rule of the money setter is for
            // computed amounts, and an import must keep the data as it is.
            double v = parseDouble(text);
            std::memcpy(rec.buffer() + info_->offset, &v, sizeof v);
            break;
        }
        case data::kDate:
            std::get<data::DateField>(accessor_).setNum(rec, parseDate(text));
            break;
        default:
            throw ValueError("field type " + std::to_string(info_->type) + " is not known");
    }
}

std::string FieldCodec::format(data::MainRecObj& rec) const {
    const int16_t len = info_->length;
    if (scrambled_) {
        // Undo asciiToEncrypt: the text ends where a byte equals its mask.
        const uint8_t* p = rec.buffer() + info_->offset;
        std::string plain;
        // For example, "AB" is stored as 'A'^0x10 and 'B'^0x11, and then 0x12 ends it; a field
        // with no end byte yields all len characters.
        for (int i = 0; i < len; ++i) {
            uint8_t mask = static_cast<uint8_t>(0x10 + i);
            if (p[i] == mask) break;
            plain += static_cast<char>(p[i] ^ mask);
        }
        return dataToUtf8(plain);
    }
    switch (info_->type) {
        case data::kFixedText:
            return dataToUtf8(std::get<data::TextField>(accessor_).get(rec));
        case data::kVariableText:
            return dataToUtf8(static_cast<data::KeyedRecObj&>(rec).variableText());
        case data::kClientId:
            return dataToUtf8(std::get<data::ClientIdField>(accessor_).text(rec));
        case data::kCharCode: {
            char c = std::get<data::CharField>(accessor_).get(rec);
            return c == '\0' ? std::string() : dataToUtf8(std::string(1, c));
        }
        case data::kSwitch:
            // Formats the raw stored value rather than a folded on or off.
            return std::to_string(std::get<data::SwitchField>(accessor_).raw(rec));
        case data::kShortInt:
            return std::to_string(std::get<data::ShortField>(accessor_).get(rec));
        case data::kLongInt:
            return std::to_string(std::get<data::LongField>(accessor_).get(rec));
        case data::kNumber:
            // The import reads this form back, so 0.30000000000000004 survives a round trip
            // unchanged.
            return formatDouble(std::get<data::NumberField>(accessor_).get(rec));
        case data::kMoney:
            return formatDouble(std::get<data::MoneyField>(accessor_).get(rec));
        case data::kDate: {
            long num = std::get<data::DateField>(accessor_).getNum(rec);
            // Day number 0 means no date and exports as empty text, the inverse of parseDate's
            // empty text.
            if (num == 0) return "";
            std::string s = common::DateObject(num).getFullDateStr();
            // Refuses what parseDate would refuse, anything other than mm/dd/yyyy or a year below
            // 100, so every exported date imports again.
            if (s.size() != 10 || s.substr(6) < "0100")
                throw ValueError("day number " + std::to_string(num) + " is not a date");
            return s;
        }
        default:
            throw ValueError("field type " + std::to_string(info_->type) + " is not known");
    }
}

}  // namespace tools
