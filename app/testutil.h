// Helpers shared by the dialog tests of the app layer and the end-to-end
// driver that shows the fatal-error dialog on a real terminal.
#pragma once

#include "common/error.h"
#include "common/trace.h"
#include "platform/system.h"

namespace app::testing {

// Raises the fatal error both look for: deleting m7ledger.dat failed with
// system error 32 in vxremove (error number 1150-0-32, source VXFILE.CPP),
// called from whatever the caller has traced. The handler does not return.
inline void raiseSampleRemoveError() {
    MK_TRACE("vxremove");
    common::setSourceFile("/src/data/VXFILE.CPP");
    common::setCurrentFileName("m7ledger.dat");
    platform::setLastError(32);
    common::errorHandlerBase(common::err::FILE_REMOVE, 0, "filename m7ledger.dat");
}

}  // namespace app::testing
