// Writes CSV as RFC 4180 describes it: records ended by CRLF; a field that
// holds a comma, a quote or a line break is quoted, its quotes doubled.
#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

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

// A CSV file written as it grows, through a temporary file beside it that
// commit() renames into place, so that a reader never sees half a file and
// memory holds at most about a MiB of rows. Without commit() (an error on
// the way) the temporary file is removed. Failures raise InputError.
class CsvFile {
  public:
    explicit CsvFile(std::string path);
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    CsvWriter& csv() { return csv_; }
    // Writes the rows so far to the file once they pass 1 MiB.
    void flushIfLarge();
    void commit();

  private:
    void flush();
    std::string path_, tmp_;
    std::ofstream out_;
    CsvWriter csv_;
    bool committed_ = false;
};

// Shortest decimal text that reads back to the same double.
std::string formatDouble(double value);

// Writes text to path as a CsvFile does.
void writeFileAtomically(const std::string& path, const std::string& text);

}  // namespace tools
