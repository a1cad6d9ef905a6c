/*
 * Runs start-up in a fixed order: database, case bypass, settings file, client-id rules, then the
 * warning. A missing settings file or a declined warning ends start-up before the dialog is shown.
 * The dialog's outcome is kept so that ExitInstance can turn it into the exit status after
 * shutting the database down.
 */
#include "app/MkLdgDetApp.h"

#include "common/trace.h"
#include "common/ui.h"

namespace app {

const char* const kStartupWarning =
    "It is very important that no users access VXI software while \nthis program is running. "
    "\n\nThis utility is very disk I/O intensive and could take a long \ntime to run-- possibly "
    "hours-- depending on the amount of data \nand the speed of your hardware.  If running on a "
    "Windows \nnetwork, we recommend running this utility from the file \nserver.  We also "
    "recommend running this utility when there is \nlow network traffic. \n\nDo you wish to "
    "continue?";

MkLdgDetApp::MkLdgDetApp(DialogBackend& backend, AppServices services)
    : backend_(backend), services_(std::move(services)) {}

bool MkLdgDetApp::InitInstance() {
    MK_TRACE("MkLdgDetApp::InitInstance");
    if (services_.initializeDatabase) services_.initializeDatabase();
    if (services_.enableSensitiveCaseBypass) services_.enableSensitiveCaseBypass();
    // A non-zero result means the settings were not read; an empty step counts as read.
    if (services_.readCustomFile && services_.readCustomFile() != 0) {
        common::MsgBox("MRCUSTOM.DAT not found!", common::kMsgOk, nullptr);
        return false;
    }
    if (services_.installClientIdRules) services_.installClientIdRules();
    // A zero answer ends start-up with runCompleted_ still false, so the exit status becomes 2.
    if (common::confirmMsg(kStartupWarning, "WARNING!", 1) == 0) return false;

    MainDlg dlg(backend_, services_.runProcedure);
    dlg.setOfferRestore(services_.offerRestore);
    dlg.doModal();
    runCompleted_ = dlg.runCompleted();
    return false;
}

int MkLdgDetApp::ExitInstance() {
    MK_TRACE("MkLdgDetApp::ExitInstance");
    if (services_.shutdownDatabase) services_.shutdownDatabase();
    return runCompleted_ ? 0 : 2;
}

}  // namespace app
