/*
 * Writes a text file line by line through a bare record buffer: setLine fills the buffer, and
 * writeLine appends its text with CR LF.
 */
#include "data/SeqAsciiFileObj.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/trace.h"

namespace data {

// A zero length is raised to 1 so the buffer always has room for the terminating NUL.
SeqAsciiFileObj::SeqAsciiFileObj(const std::string& name, size_t lineLength, uint32_t flags)
    : MainFileObj(
          name, flags,
          std::make_unique<MainRecObj>(static_cast<uint32_t>(std::max<size_t>(lineLength, 1)))),
      lineLength_(std::max<size_t>(lineLength, 1)) {}

char* SeqAsciiFileObj::lineBuffer() {
    return reinterpret_cast<char*>(defaultRecord().buffer());
}

void SeqAsciiFileObj::setLine(std::string_view text) {
    char* buf = lineBuffer();
    // Keeping one byte for the NUL: with length 5 and text "abcdef", 4 bytes are copied and 1 is
    // zeroed.
    size_t n = std::min(text.size(), lineLength_ - 1);
    std::memcpy(buf, text.data(), n);
    std::memset(buf + n, 0, lineLength_ - n);
}

void SeqAsciiFileObj::writeLine() {
    MK_TRACE("SeqAsciiFileObj::writeLine");
    std::string line(lineBuffer(), strnlen(lineBuffer(), lineLength_));
    line += "\r\n";
    vxSeek(0, 2);
    vxWrite(line.data(), line.size());
}

}  // namespace data
