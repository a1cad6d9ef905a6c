// The dialogs drawn on the terminal: the main dialog as a framed window with
// its labels, bar and buttons, and message boxes, questions and the
// fatal-error dialog as framed boxes over it. Tab and the arrow keys move
// the focus between buttons, Enter presses the focused one, Escape and q
// cancel, and a button's first letter presses it; every dialog shows its
// keys. Texts are reflowed to the terminal's width. When the dialogs end, the
// last status and message stay on the normal screen with what the exit
// status means.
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
    void farewell(int exitStatus) override;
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
    // The keys a box takes, as hints: "y: Yes", "n, q, Esc: No", ...
    static std::vector<std::string> keyHints(const Box& box);
    // Where the main dialog's parts go at the terminal's present size.
    struct MainLayout {
        int width = 0;
        int left = 0;
        int height = 0;
        std::vector<std::string> status;  // the status text, broken to fit
        std::vector<std::string> hints;   // the key hints, empty during a run
    };
    // The same for a box.
    struct BoxLayout {
        std::vector<std::string> lines;  // the whole text, broken to fit
        std::vector<std::string> hints;
        int visible = 0;  // text lines shown at a time
        int width = 0;
        int height = 0;
        int buttonsWidth = 0;
    };
    MainLayout layoutMain() const;
    BoxLayout layoutBox(const Box& box) const;
    void redraw();
    void drawMain(int top);
    void drawBox(Box& box, int top);

    bool mainShown_ = false;
    MainDlgView main_;
    Box* box_ = nullptr;
    std::string lastMessage_;  // the text of the last message box
    std::string farewell_;     // written once the terminal is back to normal
    int lastCols_ = 80;        // the terminal's width when last drawn
};

}  // namespace app
