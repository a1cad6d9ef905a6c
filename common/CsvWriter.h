// Writes CSV as RFC 4180 describes it: records ended by CRLF; a field that
// holds a comma, a quote or a line break is quoted, its quotes doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

class CsvWriter {
  public:
    void writeRow(const std::vector<std::string>& fields);
    // Appends one field; endRow() ends the record.
    void field(std::string_view value);
    void endRow();

    const std::string& text() const { return out_; }
    std::string& text() { return out_; }

  private:
    std::string out_;
    bool rowStarted_ = false;
};

// Shortest decimal text that reads back to the same double.
std::string formatDouble(double value);

}  // namespace common
