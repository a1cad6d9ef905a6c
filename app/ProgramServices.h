// What the program plugs into the application object: the real steps of the
// lower layers for start-up, Start and the exit, and the hooks through which
// the error handler and the rebuild reach back up into this layer.
#pragma once

#include "app/MkLdgDetApp.h"

namespace app {

// Start-up, Start and exit steps over the keyed-file engine, the settings
// and the run procedure.
AppServices programServices();

// Registers the error handler's engine shut-down and the rebuild's progress
// report (shown in the main dialog).
void installEngineHooks();

}  // namespace app
