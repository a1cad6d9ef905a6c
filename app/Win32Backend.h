// The dialogs as real Windows dialogs: the main dialog from template 100 as
// a modeless dialog whose messages are pumped here (Start runs inside the
// caller, between pumps), task-modal message boxes, and the fatal-error
// dialog from template 311. Windows builds only.
#pragma once

#include "app/DialogBackend.h"

namespace app {

class Win32Backend : public DialogBackend {
  public:
    Win32Backend();
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    void messageBox(const std::string& text, int style, const std::string& caption) override;
    bool confirm(const std::string& text, const std::string& caption, bool defaultNo) override;
    void fatalError(const common::ErrorReport& report) override;
    DlgButton runMainDialog(MainDlgView& view) override;
    void mainDialogChanged(const MainDlgView& view) override;
    void pumpEvents() override;
    void closeMainDialog() override;
    void shutdown() override;

    // Called by the dialog procedure: a button of the main dialog was pressed.
    void pressed(int id);

  private:
    void show(const MainDlgView& view, bool all);

    void* dialog_ = nullptr;  // HWND of the main dialog while it is up
    int pressed_ = 0;         // control id of the button pressed, 0 while waiting
    MainDlgView shown_;       // what the dialog shows now
};

}  // namespace app
