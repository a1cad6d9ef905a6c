// The dialogs drawn on the terminal: the main dialog as a framed window with
// its labels, bar and buttons, and message boxes, questions and the
// fatal-error dialog as framed boxes over it. Tab and the arrow keys move
// the focus between buttons, Enter presses the focused one, Escape cancels.
#pragma once

#include <string>
#include <vector>

#include "app/DialogBackend.h"

namespace app {

class TerminalBackend : public DialogBackend {
  public:
    TerminalBackend() = default;
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    // Takes over the terminal. False when it cannot be driven.
    bool open();

    void messageBox(const std::string& text, int style, const std::string& caption) override;
    bool confirm(const std::string& text, const std::string& caption, bool defaultNo) override;
    void fatalError(const common::ErrorReport& report) override;
    DlgButton runMainDialog(MainDlgView& view) override;
    void mainDialogChanged(const MainDlgView& view) override;
    void pumpEvents() override;
    void closeMainDialog() override;
    void shutdown() override;

  private:
    // A modal box: text lines (scrollable when they do not fit) and a row of
    // buttons. escapeButton is pressed by Escape.
    struct Box {
        std::string caption;
        std::string text;
        std::vector<std::string> buttons;
        size_t focus = 0;
        size_t escapeButton = 0;
        size_t scroll = 0;
    };
    // Returns the index of the pressed button.
    size_t runBox(Box& box);
    void redraw();
    void drawMain();
    void drawBox(Box& box);

    bool mainShown_ = false;
    MainDlgView main_;
    Box* box_ = nullptr;
};

}  // namespace app
