// What the dialogs need from the screen. One implementation draws them on the
// terminal (TerminalBackend), one writes them as plain lines for runs without
// a terminal or with --yes (PlainBackend). MainDlg and the message-box hooks
// talk only to this interface, so they never ask which mode is in force.
#pragma once

#include <string>

#include "common/error.h"

namespace app {

enum class DlgButton { Start, Cancel };

struct ButtonView {
    std::string text;
    bool enabled = true;
};

// Everything the main dialog shows.
struct MainDlgView {
    std::string caption = "Create Ledger Detail Records";
    std::string status;
    std::string currentClient;
    int progressLow = 0;
    int progressHigh = 100;
    int progress = 0;
    ButtonView start{"Start", true};
    ButtonView cancel{"Cancel", true};
    DlgButton defaultButton = DlgButton::Cancel;
    DlgButton focus = DlgButton::Cancel;
};

class DialogBackend {
  public:
    virtual ~DialogBackend() = default;

    // An OK box; style is common::kMsgOk or common::kMsgIconError.
    virtual void messageBox(const std::string& text, int style, const std::string& caption) = 0;
    // A Yes/No question; returns true for Yes.
    virtual bool confirm(const std::string& text, const std::string& caption, bool defaultNo) = 0;
    // The fatal-error dialog; returns when the user has closed it.
    virtual void fatalError(const common::ErrorReport& report) = 0;

    // Shows the main dialog and waits until Start is pressed (returns Start)
    // or the dialog is cancelled (returns Cancel). Focus moves are written
    // back into view.
    virtual DlgButton runMainDialog(MainDlgView& view) = 0;
    // The main dialog's contents changed while it is up.
    virtual void mainDialogChanged(const MainDlgView& view) = 0;
    // Handles whatever input is pending, without waiting, and redraws.
    virtual void pumpEvents() = 0;
    // The main dialog has ended.
    virtual void closeMainDialog() = 0;

    // The program is about to end with exitStatus after the dialogs: a
    // backend whose screen disappears leaves the outcome where the user
    // still sees it.
    virtual void farewell(int exitStatus) { (void)exitStatus; }
    // Leaves the terminal in its normal state; the process ends next.
    virtual void shutdown() = 0;
};

}  // namespace app
