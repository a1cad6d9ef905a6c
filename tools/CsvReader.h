// Reads CSV text as RFC 4180 describes it: comma-separated fields, records
// ended by CRLF or LF, fields in double quotes may hold commas, line breaks
// and doubled quotes. The first record is the header. Empty lines are
// skipped. A malformed record raises InputError naming the file, the line and
// the field (by its header name once the header is read).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct CsvRow {
    long line = 0;                    // line on which the record starts
    std::vector<std::string> fields;  // as many as the header has
    std::vector<long> fieldLines;     // line on which each field starts
};

class CsvReader {
  public:
    // text: the whole file; fileName is used in messages only.
    CsvReader(std::string fileName, std::string text);
    // Reads the file; a file that cannot be read raises InputError.
    static CsvReader open(const std::string& path);

    // Reads the header (the first record); false when the text is empty.
    // Duplicate or empty column names raise InputError.
    bool readHeader();
    const std::vector<std::string>& header() const { return header_; }

    // The next record; false at the end. A record whose field count differs
    // from the header's raises InputError.
    bool next(CsvRow* row);

    const std::string& fileName() const { return fileName_; }
    // The name used for column i in messages.
    std::string fieldName(size_t i) const;

  private:
    // Parses one record into row; false at the end of the text.
    bool parseRecord(CsvRow* row);

    std::string fileName_;
    std::string text_;
    size_t pos_ = 0;
    long line_ = 1;
    std::vector<std::string> header_;
};

}  // namespace tools
