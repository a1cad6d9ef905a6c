// A text file written line by line: the record is a line buffer; writeLine
// appends its text (up to the NUL) and CR LF at the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/MainFileObj.h"

namespace data {

class SeqAsciiFileObj : public MainFileObj {
  public:
    SeqAsciiFileObj(const std::string& name, size_t lineLength, uint32_t flags);

    // The line buffer (lineLength bytes, NUL-terminated text).
    char* lineBuffer();
    size_t lineLength() const { return lineLength_; }
    // Copies text into the line buffer (cut to lineLength - 1 bytes).
    void setLine(std::string_view text);
    void writeLine();

  private:
    size_t lineLength_;
};

}  // namespace data
