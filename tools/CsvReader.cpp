#include "tools/CsvReader.h"

#include <fstream>
#include <set>
#include <sstream>

#include "tools/InputError.h"

namespace tools {

CsvReader::CsvReader(std::string fileName, std::string text)
    : fileName_(std::move(fileName)), text_(std::move(text)) {
    // A byte-order mark written by spreadsheet programs is not part of the data.
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

CsvReader CsvReader::open(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path, 0, "", "cannot be read");
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw InputError(path, 0, "", "cannot be read");
    return CsvReader(path, buf.str());
}

std::string CsvReader::fieldName(size_t i) const {
    if (i < header_.size()) return header_[i];
    return std::to_string(i + 1);
}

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

bool CsvReader::next(CsvRow* row) {
    if (!parseRecord(row)) return false;
    if (row->fields.size() != header_.size()) {
        size_t i = std::min(row->fields.size(), header_.size());
        throw InputError(fileName_, row->line, fieldName(i),
                         "the line has " + std::to_string(row->fields.size()) +
                             " fields, the header " + std::to_string(header_.size()));
    }
    return true;
}

bool CsvReader::parseRecord(CsvRow* row) {
    // Skip empty lines.
    while (pos_ < text_.size()) {
        if (text_[pos_] == '\n') {
            ++pos_;
            ++line_;
        } else if (text_.compare(pos_, 2, "\r\n") == 0) {
            pos_ += 2;
            ++line_;
        } else {
            break;
        }
    }
    if (pos_ >= text_.size()) return false;

    row->line = line_;
    row->fields.clear();
    row->fieldLines.clear();
    const size_t n = text_.size();
    for (;;) {
        // One field.
        std::string field;
        const long fieldLine = line_;
        const size_t index = row->fields.size();
        if (pos_ < n && text_[pos_] == '"') {
            ++pos_;
            for (;;) {
                if (pos_ >= n)
                    throw InputError(fileName_, fieldLine, fieldName(index),
                                     "quoted field not closed before the end of the file");
                char c = text_[pos_];
                if (c == '"') {
                    if (pos_ + 1 < n && text_[pos_ + 1] == '"') {
                        field += '"';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                if (c == '\n') ++line_;
                field += c;
                ++pos_;
            }
            if (pos_ < n && text_[pos_] != ',' && text_[pos_] != '\n' &&
                text_.compare(pos_, 2, "\r\n") != 0)
                throw InputError(fileName_, line_, fieldName(index),
                                 "text after the closing quote");
        } else {
            while (pos_ < n) {
                char c = text_[pos_];
                if (c == ',' || c == '\n') break;
                if (c == '\r') {
                    if (pos_ + 1 < n && text_[pos_ + 1] == '\n') break;
                    throw InputError(fileName_, line_, fieldName(index),
                                     "carriage return outside quotes");
                }
                if (c == '"')
                    throw InputError(fileName_, line_, fieldName(index),
                                     "quote inside a field that does not start with one");
                field += c;
                ++pos_;
            }
        }
        row->fields.push_back(std::move(field));
        row->fieldLines.push_back(fieldLine);

        if (pos_ >= n) return true;
        if (text_[pos_] == ',') {
            ++pos_;
            continue;
        }
        // End of record: LF or CRLF.
        pos_ += text_[pos_] == '\r' ? 2 : 1;
        ++line_;
        return true;
    }
}

}  // namespace tools
