// The main dialog: caption, status text, current client, progress bar, Start
// and Cancel (the default). Start runs the run procedure inside onStart; the
// dialog ends after it, whatever its outcome, so one dialog performs at most
// one run.
#pragma once

#include <functional>
#include <string>

#include "app/DialogBackend.h"

namespace app {

class MainDlg {
  public:
    // The work Start runs, between disabling the buttons and the closing
    // steps. Returns true when the run went through to its final count,
    // false when it stopped early (a question declined, a check failed).
    using RunProcedure = std::function<bool(MainDlg&)>;

    // Registers this dialog as the one updCurrPos and DoEvents reach.
    MainDlg(DialogBackend& backend, RunProcedure runProcedure);
    ~MainDlg();
    MainDlg(const MainDlg&) = delete;
    MainDlg& operator=(const MainDlg&) = delete;

    // Shows the dialog until it ends. Returns 0.
    int doModal();
    // Start: runs the procedure, then the closing steps.
    void onStart();
    // True when Start was pressed and the run procedure completed.
    bool runCompleted() const { return runCompleted_; }
    // Whether the run may offer to restore the backups of a failed run it
    // finds (only where someone answers the questions).
    void setOfferRestore(bool offer) { offerRestore_ = offer; }
    bool offerRestore() const { return offerRestore_; }

    void setStatusText(const std::string& text);
    void setCurrentClientText(const std::string& text);
    void setProgressRange(int low, int high);
    // Clamped to the range, as a progress bar does.
    void setProgressPos(int pos);
    // Handles pending input and redraws without waiting.
    void doEvents();

    const MainDlgView& view() const { return view_; }

    // The dialog that is up, or null.
    static MainDlg* current();

  private:
    void changed();

    DialogBackend& backend_;
    RunProcedure runProcedure_;
    MainDlgView view_;
    bool runCompleted_ = false;
    bool offerRestore_ = false;
};

}  // namespace app
