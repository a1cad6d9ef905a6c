/*
 * Writes the rebuild log. The constructor opens the file and writes the run header as a forced
 * line, and each writeLine call drops a detail line when the detail option was off at
 * construction.
 */
#include "rebuild/ModSeqAsciiFileObj.h"

#include <optional>

#include "common/textutil.h"
#include "common/trace.h"
#include "platform/system.h"

namespace rebuild {

ModSeqAsciiFileObj::ModSeqAsciiFileObj(const std::string& name, size_t lineLength, uint32_t flags)
    : data::SeqAsciiFileObj(name, lineLength, flags), hide_(hideLogFile()) {
    MK_TRACE("ModSeqAsciiFileObj::ModSeqAsciiFileObj");
    std::string date;
    std::string time;
    common::getCurrSystemDateTime(&date, &time);
    writeLine(true,
              common::fmt("\n\nRebuild Client Ledger Detail 'Apply Detail' option run at %s on %s",
                          time.c_str(), date.c_str()));
}

bool ModSeqAsciiFileObj::hideLogFile() {
    std::optional<std::string> opt = platform::getEnv("wvxiOpt");
    return !(opt && common::findNoCase(*opt, "mkLdgDetLog") != std::string::npos);
}

void ModSeqAsciiFileObj::writeLine(bool always) {
    if (!always && hide_) return;
    data::SeqAsciiFileObj::writeLine();
}

void ModSeqAsciiFileObj::writeLine(bool always, std::string_view text) {
    if (!always && hide_) return;
    // The text goes into the buffer only once the line is known to be written, so a hidden line
    // leaves the buffer as it was.
    setLine(text);
    data::SeqAsciiFileObj::writeLine();
}

}  // namespace rebuild
