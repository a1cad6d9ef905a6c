// Raises a file error under the terminal dialogs, so that a test can see the
// fatal-error dialog on a real terminal. Works in the current directory,
// where the error log is written.
#include "app/DialogHooks.h"
#include "app/TerminalBackend.h"
#include "common/error.h"
#include "common/trace.h"
#include "platform/system.h"

int main() {
    common::setAppTitle("mkldgdet");
    app::TerminalBackend backend;
    if (!backend.open()) return 3;
    app::installDialogHooks(&backend);
    MK_TRACE("MkLdgDetApp::InitInstance");
    MK_TRACE("MainDlg::onStart");
    MK_TRACE("vxremove");
    common::setSourceFile("/src/data/VXFILE.CPP");
    common::setCurrentFileName("m7ledger.dat");
    platform::setLastError(32);
    common::errorHandlerBase(common::err::FILE_REMOVE, 0, "filename m7ledger.dat");
}
