// The whole program behind main(): command line, dialog mode, hooks, the
// application object. Returns the exit status.
#pragma once

#include "app/MkLdgDetApp.h"

namespace app {

int runApplication(int argc, char** argv, AppServices services);

}  // namespace app
