/*
 * Builds CSV in one growing string: field adds a comma before all but a row's first field and
 * quotes only fields that need it; endRow adds CRLF and resets the row flag. formatDouble uses
 * to_chars' shortest round-trip form.
 */
#include "common/CsvWriter.h"

#include <charconv>

namespace common {

void CsvWriter::field(std::string_view value) {
    if (rowStarted_) out_ += ',';
    rowStarted_ = true;
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        out_ += value;
        return;
    }
    out_ += '"';
    for (char c : value) {
        if (c == '"') out_ += '"';
        out_ += c;
    }
    out_ += '"';
}

void CsvWriter::endRow() {
    out_ += "\r\n";
    rowStarted_ = false;
}

void CsvWriter::writeRow(const std::vector<std::string>& fields) {
    for (const std::string& f : fields) field(f);
    endRow();
}

std::string formatDouble(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

}  // namespace common
