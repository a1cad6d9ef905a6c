// Puts a dialog backend behind the message-box, confirmation and
// fatal-error hooks of the lower layers.
#pragma once

#include "app/DialogBackend.h"

namespace app {

// Registers backend behind common::MsgBox, common::confirmMsg and the
// fatal-error dialog; null removes the hooks again. The backend must
// outlive its registration.
void installDialogHooks(DialogBackend* backend);

}  // namespace app
