// Reads CSV text as RFC 4180 describes it: comma-separated fields, records
// ended by CRLF or LF, fields in double quotes may hold commas, line breaks
// and doubled quotes. The first record is the header. Empty lines are
// skipped. A record longer than kMaxRecordBytes is refused. A malformed record raises InputError
// naming the file, the line and the field (by its header name once the header is read).
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct CsvRow {
    long line = 0;                    // line on which the record starts
    std::vector<std::string> fields;  // as many as the header has
    std::vector<long> fieldLines;     // line on which each field starts
};

// The text is read in chunks, so a file of any size needs only a chunk and
// one record in memory.
class CsvReader {
  public:
    static constexpr size_t kChunk = size_t{1} << 20;
    // The longest record (line, with the line breaks inside quoted fields)
    // a CSV file may hold: far above the longest the data files can take,
    // and a bound on the memory one record needs.
    static constexpr size_t kMaxRecordBytes = size_t{1} << 20;

    // text: the whole file; fileName is used in messages only. chunk: how
    // much is read at a time (tests make it small).
    CsvReader(std::string fileName, std::string text, size_t chunk = kChunk);
    // Opens the file; a file that cannot be read raises InputError.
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
    CsvReader(std::string fileName, std::unique_ptr<std::istream> in, size_t chunk);
    // Parses one record into row; false at the end of the text.
    bool parseRecord(CsvRow* row);
    // True when k more characters are there to parse; reads on as needed.
    bool have(size_t k) { return buf_.size() - pos_ >= k || fill(k); }
    char at(size_t k) const { return buf_[pos_ + k]; }
    bool fill(size_t k);
    // Moves the parse position k characters on within the record being
    // parsed, which must not grow past kMaxRecordBytes.
    void advance(size_t k, long line, size_t field);
    // True at a line end (LF or CRLF) at the parse position.
    bool atLineEnd() {
        return have(1) && (at(0) == '\n' || (at(0) == '\r' && have(2) && at(1) == '\n'));
    }

    std::string fileName_;
    std::unique_ptr<std::istream> in_;
    size_t chunk_;
    bool eof_ = false;
    std::string buf_;  // text read and not yet dropped; parsing is at pos_
    size_t pos_ = 0;
    long line_ = 1;
    size_t recordBytes_ = 0;
    std::vector<std::string> header_;
};

}  // namespace tools
