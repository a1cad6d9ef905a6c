// CSV files for m7data: the writer itself lives in common/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/CsvWriter.h"
#include "platform/file.h"

namespace tools {

using common::CsvWriter;
using common::formatDouble;

// A CSV file written as it grows, through a platform::ReplacingFile, so that
// a reader never sees half a file and memory holds at most about a MiB of
// rows. Without commit() (an error on the way) the temporary file is
// removed. Failures raise InputError; a planted name PlantedNameError.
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
    [[noreturn]] void fail(const std::string& what);
    std::string path_;
    platform::ReplacingFile out_;
    CsvWriter csv_;
};

// Writes text to path as a CsvFile does.
void writeFileAtomically(const std::string& path, const std::string& text);

}  // namespace tools
