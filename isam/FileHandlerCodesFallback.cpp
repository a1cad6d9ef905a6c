// The engine mirrors its last failure into common::fileHandlerCodes(), which
// the error handler owns. This weak definition lets the engine link into
// programs and tests that do not link the error handler; when the handler's
// definition is linked it takes precedence.
#include "common/error.h"

namespace common {

[[gnu::weak]] FileHandlerCodes& fileHandlerCodes() {
    static FileHandlerCodes codes;
    return codes;
}

}  // namespace common
