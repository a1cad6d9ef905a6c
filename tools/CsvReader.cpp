/*
 * Parses CSV text from a stream in chunks, one record at a time. have() and at() look at buf_ from
 * pos_, fill() reads another chunk only when the buffer runs short, and advance() moves pos_ while
 * it counts the current record's bytes against kMaxRecordBytes. readHeader() has to run before
 * next(), because next() checks each record's field count against header_, and fieldName() falls
 * back to one-based column numbers where no header name exists. line_ counts physical lines,
 * including the line breaks inside quoted fields, so each message names the line where the fault
 * is.
 */
#include "tools/CsvReader.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/InputError.h"
#include "tools/Interrupt.h"

namespace tools {

// The chunk is raised to at least 1 because with 0, gcount would never fall below chunk_ and
// fill() would never reach the end. The byte-order mark is skipped by moving pos_ directly, so its
// bytes never count toward the first record's length.
CsvReader::CsvReader(std::string fileName, std::unique_ptr<std::istream> in, size_t chunk)
    : fileName_(std::move(fileName)), in_(std::move(in)), chunk_(std::max<size_t>(chunk, 1)) {
    // A byte-order mark written by spreadsheet programs is not part of the data.
    if (have(3) && buf_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
}

CsvReader::CsvReader(std::string fileName, std::string text, size_t chunk)
    : CsvReader(std::move(fileName), std::make_unique<std::istringstream>(std::move(text)), chunk) {
}

// Binary mode keeps CR bytes as they are, so the parser can tell CRLF apart from a stray CR.
CsvReader CsvReader::open(const std::string& path) {
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in) throw InputError(path, 0, "", "cannot be read");
    return CsvReader(path, std::move(in), kChunk);
}

// Reads whole chunks until k bytes lie past pos_ or the text ends. A read that returns fewer than
// chunk_ bytes marks the end: with chunk 7 and 10 bytes of text, the first read gets 7 and the
// second gets 3, which sets eof_.
bool CsvReader::fill(size_t k) {
    while (buf_.size() - pos_ < k && !eof_) {
        // What was parsed already is dropped first, so the buffer holds at
        // most a chunk and the record being parsed.
        buf_.erase(0, pos_);
        pos_ = 0;
        const size_t had = buf_.size();
        // The buffer grows first so the stream can read straight into the string's storage, and
        // then it shrinks to gcount so no unread padding is left behind.
        buf_.resize(had + chunk_);
        in_->read(buf_.data() + had, static_cast<std::streamsize>(chunk_));
        const auto got = static_cast<size_t>(in_->gcount());
        buf_.resize(had + got);
        // A short read at the end sets eofbit and failbit, which is expected, so only badbit is
        // treated as a read error.
        if (in_->bad()) throw InputError(fileName_, line_, "", "cannot be read");
        if (got < chunk_) eof_ = true;
    }
    return buf_.size() - pos_ >= k;
}

std::string CsvReader::fieldName(size_t i) const {
    if (i < header_.size()) return header_[i];
    return std::to_string(i + 1);
}

// The header goes through parseRecord, so the same quoting rules and length limit apply to it, but
// it never goes through next(), so no field count is checked against it.
bool CsvReader::readHeader() {
    CsvRow row;
    if (!parseRecord(&row)) return false;
    std::set<std::string> seen;
    for (size_t i = 0; i < row.fields.size(); ++i) {
        const std::string& name = row.fields[i];
        if (name.empty())
            throw InputError(fileName_, row.line, std::to_string(i + 1), "empty column name");
        if (!seen.insert(name).second)
            throw InputError(fileName_, row.line, name, "column appears twice");
    }
    header_ = std::move(row.fields);
    return true;
}

// Field-count example: with header A,B, the record "1" gives min(1,2)=1, which names the missing
// field "B". The record "1,2,3" gives 2, and since it lies past the header it is named "3".
bool CsvReader::next(CsvRow* row) {
    stopIfInterrupted();
    if (!parseRecord(row)) return false;
    if (row->fields.size() != header_.size()) {
        size_t i = std::min(row->fields.size(), header_.size());
        throw InputError(fileName_, row->line, fieldName(i),
                         "the line has " + std::to_string(row->fields.size()) +
                             " fields, the header " + std::to_string(header_.size()));
    }
    return true;
}

// recordBytes_ counts quotes and commas as well as data, but not the line break that ends the
// record. The check comes after the move.
void CsvReader::advance(size_t k, long line, size_t field) {
    pos_ += k;
    recordBytes_ += k;
    if (recordBytes_ > kMaxRecordBytes)
        throw InputError(fileName_, line, fieldName(field),
                         "the line is longer than " + std::to_string(kMaxRecordBytes) +
                             " bytes, more than any record can hold");
}

// Returns false only when no byte is left after the empty lines are skipped. A last record without
// a final line break is still returned.
bool CsvReader::parseRecord(CsvRow* row) {
    // Skip empty lines.
    while (atLineEnd()) {
        pos_ += at(0) == '\r' ? 2 : 1;
        ++line_;
    }
    if (!have(1)) return false;

    // The line is taken after the empty lines are skipped, so it is the line of the record's first
    // byte.
    row->line = line_;
    recordBytes_ = 0;
    row->fields.clear();
    row->fieldLines.clear();
    for (;;) {
        // One field.
        std::string field;
        const long fieldLine = line_;
        const size_t index = row->fields.size();
        // A field counts as quoted only when its very first byte is a quote.
        if (have(1) && at(0) == '"') {
            advance(1, row->line, index);
            for (;;) {
                if (!have(1))
                    throw InputError(fileName_, fieldLine, fieldName(index),
                                     "quoted field not closed before the end of the file");
                char c = at(0);
                if (c == '"') {
                    // Inside quotes, a doubled quote stands for one quote character, and a single
                    // quote closes the field.
                    if (have(2) && at(1) == '"') {
                        field += '"';
                        advance(2, row->line, index);
                        continue;
                    }
                    advance(1, row->line, index);
                    break;
                }
                // A CR inside quotes is kept as it is, so "two\r\nlines" keeps its CRLF.
                if (c == '\n') ++line_;
                field += c;
                advance(1, row->line, index);
            }
            // After the closing quote, only a comma, a line end or the end of the text may follow.
            if (have(1) && at(0) != ',' && !atLineEnd())
                throw InputError(fileName_, line_, fieldName(index),
                                 "text after the closing quote");
        } else {
            while (have(1)) {
                char c = at(0);
                if (c == ',' || c == '\n') break;
                // A CR is accepted outside quotes only as the first byte of a CRLF, which ends the
                // field just as LF does.
                if (c == '\r') {
                    if (have(2) && at(1) == '\n') break;
                    throw InputError(fileName_, line_, fieldName(index),
                                     "carriage return outside quotes");
                }
                if (c == '"')
                    throw InputError(fileName_, line_, fieldName(index),
                                     "quote inside a field that does not start with one");
                field += c;
                advance(1, row->line, index);
            }
        }
        row->fields.push_back(std::move(field));
        row->fieldLines.push_back(fieldLine);

        if (!have(1)) return true;
        if (at(0) == ',') {
            // A comma at the end of a line gives one more, empty field: "2,x," followed by LF
            // parses as three fields, the last one "".
            advance(1, row->line, index);
            continue;
        }
        // End of record: LF or CRLF.
        pos_ += at(0) == '\r' ? 2 : 1;
        ++line_;
        return true;
    }
}

}  // namespace tools
