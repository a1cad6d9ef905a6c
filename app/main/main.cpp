// mkldgdet: rebuilds the ledger-detail file of the billing data in the
// current directory.
#include "app/runApplication.h"
#include "common/ui.h"

namespace {

// Stands in for the run procedure until the rebuild is built in: it shows
// the running state and says that nothing was done.
bool runProcedureNotBuiltIn(app::MainDlg& dlg) {
    dlg.setStatusText("The rebuild is not part of this build.");
    common::MsgBox("The rebuild is not part of this build; no file was changed.", common::kMsgOk,
                   nullptr);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    app::AppServices services;
    services.runProcedure = runProcedureNotBuiltIn;
    return app::runApplication(argc, argv, std::move(services));
}
