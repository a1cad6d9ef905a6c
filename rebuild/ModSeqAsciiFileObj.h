// The rebuild log rebldLdg.log. Every run appends to it: a header, the user
// line, warnings and the final count are forced lines, written always; every
// other line is a detail line, written only when the environment variable
// wvxiOpt contains "mkLdgDetLog" (any case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/MadeNames.h"
#include "data/SeqAsciiFileObj.h"

namespace rebuild {

using data::kRebuildLogName;
inline constexpr size_t kRebuildLogLineLength = 1024;

class ModSeqAsciiFileObj : public data::SeqAsciiFileObj {
  public:
    // Opens (creating, never emptying, with flags 0x800) and writes the run
    // header with the current local time and date.
    ModSeqAsciiFileObj(const std::string& name = kRebuildLogName,
                       size_t lineLength = kRebuildLogLineLength,
                       uint32_t flags = data::kFlatDefault);

    // Writes the line buffer's text, unless always is false and detail lines
    // are hidden.
    void writeLine(bool always);
    // Puts text into the line buffer and writes it as above.
    void writeLine(bool always, std::string_view text);

    bool hidesDetail() const { return hide_; }

    // True unless wvxiOpt holds "mkLdgDetLog" (compared without case).
    static bool hideLogFile();

  private:
    bool hide_;
};

}  // namespace rebuild
