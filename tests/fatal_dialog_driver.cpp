// Raises a file error under the terminal dialogs, so that a test can see the
// fatal-error dialog on a real terminal. Works in the current directory,
// where the error log is written.
#include "app/DialogHooks.h"
#include "app/TerminalBackend.h"
#include "app/testutil.h"
#include "common/error.h"
#include "common/trace.h"

int main() {
    common::setAppTitle("mkldgdet");
    app::TerminalBackend backend;
    if (!backend.open()) return 3;
    app::installDialogHooks(&backend);
    MK_TRACE("MkLdgDetApp::InitInstance");
    MK_TRACE("MainDlg::onStart");
    app::testing::raiseSampleRemoveError();
}
