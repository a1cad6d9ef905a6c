/*
 * Drives the main dialog through a DialogBackend. The dialog keeps all its visible state in a
 * MainDlgView, and every setter updates that view and passes it to the backend through changed().
 * doModal shows the dialog once and runs the procedure only when Start is pressed. The most
 * recently built dialog is also reachable through current(), which is how free helpers such as
 * updCurrPos find it.
 */
#include "app/MainDlg.h"

#include <algorithm>

#include "common/trace.h"

namespace app {
namespace {
// Set by each constructor, so a newer dialog replaces an older one; null when no dialog is alive.
MainDlg* g_current = nullptr;
}

MainDlg::MainDlg(DialogBackend& backend, RunProcedure runProcedure)
    : backend_(backend), runProcedure_(std::move(runProcedure)) {
    g_current = this;
}

MainDlg::~MainDlg() {
    // Cleared only if this dialog is still the registered one, so destroying an older dialog never
    // unregisters a newer one.
    if (g_current == this) g_current = nullptr;
}

MainDlg* MainDlg::current() {
    return g_current;
}

int MainDlg::doModal() {
    MK_TRACE("MainDlg::doModal");
    // Any button other than Start, Cancel included, skips the run; the dialog is closed either
    // way.
    if (backend_.runMainDialog(view_) == DlgButton::Start) onStart();
    backend_.closeMainDialog();
    return 0;
}

void MainDlg::onStart() {
    MK_TRACE("MainDlg::onStart");
    view_.start.enabled = false;
    view_.cancel.enabled = false;
    setProgressRange(0, 100);

    if (runProcedure_) runCompleted_ = runProcedure_(*this);

    // Closing steps, reached from every path: Cancel becomes Exit.
    view_.cancel.text = "Exit";
    view_.cancel.enabled = true;
    view_.defaultButton = DlgButton::Cancel;
    view_.focus = DlgButton::Cancel;
    changed();
}

void MainDlg::setStatusText(const std::string& text) {
    view_.status = text;
    changed();
}

void MainDlg::setCurrentClientText(const std::string& text) {
    view_.currentClient = text;
    changed();
}

void MainDlg::setProgressRange(int low, int high) {
    view_.progressLow = low;
    // A high below low is raised to low, so the range is never inverted: (50, 20) becomes 50..50.
    // The current position is then pulled into the new range.
    view_.progressHigh = std::max(low, high);
    view_.progress = std::clamp(view_.progress, view_.progressLow, view_.progressHigh);
    changed();
}

void MainDlg::setProgressPos(int pos) {
    view_.progress = std::clamp(pos, view_.progressLow, view_.progressHigh);
    changed();
}

void MainDlg::doEvents() {
    backend_.pumpEvents();
}

void MainDlg::changed() {
    backend_.mainDialogChanged(view_);
}

}  // namespace app
