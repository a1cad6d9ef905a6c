// The application object: start-up (file handler, settings, the warning),
// the main dialog, and the shut-down of the file handler at the end.
#pragma once

#include <functional>

#include "app/DialogBackend.h"
#include "app/MainDlg.h"

namespace app {

// The warning asked before the main dialog comes up.
extern const char* const kStartupWarning;

// The steps of the lower layers that start-up, Start and the exit call.
// An empty step is skipped.
struct AppServices {
    std::function<void()> initializeDatabase;         // the file handler, single-user mode
    std::function<void()> enableSensitiveCaseBypass;  // the rebuild sees every client
    std::function<int()> readCustomFile;              // the settings; 0 when they were read
    std::function<void()> installClientIdRules;       // key type and matter length
    MainDlg::RunProcedure runProcedure;               // what Start runs
    bool offerRestore = false;               // backups of a failed run found: offer to restore them
    std::function<void()> shutdownDatabase;  // closes the file handler
};

class MkLdgDetApp {
  public:
    MkLdgDetApp(DialogBackend& backend, AppServices services);

    // Start-up and the main dialog. Returns false in every case: the
    // program ends when the dialog has closed.
    bool InitInstance();
    // Shuts the file handler down. Returns the exit status: 0 after a
    // completed run, 2 when the program ended without one.
    int ExitInstance();

  private:
    DialogBackend& backend_;
    AppServices services_;
    bool runCompleted_ = false;
};

}  // namespace app
