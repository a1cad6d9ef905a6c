// The dialogs as plain text, for runs without a terminal or with --yes.
// With assumeYes every question is answered Yes and Start is pressed;
// without it every question takes its default answer and the main dialog is
// cancelled. Message texts, questions with their answers, status changes and
// the progress (at most every few percent) are written as lines.
#pragma once

#include <ostream>
#include <string>

#include "app/DialogBackend.h"

namespace app {

class PlainBackend : public DialogBackend {
  public:
    // Progress is written when it has moved on by this many percent.
    static constexpr int kProgressStep = 5;

    PlainBackend(std::ostream& out, bool assumeYes);

    void messageBox(const std::string& text, int style, const std::string& caption) override;
    bool confirm(const std::string& text, const std::string& caption, bool defaultNo) override;
    void fatalError(const common::ErrorReport& report) override;
    DlgButton runMainDialog(MainDlgView& view) override;
    void mainDialogChanged(const MainDlgView& view) override;
    void pumpEvents() override {}
    void closeMainDialog() override {}
    void shutdown() override;

  private:
    void writeText(const std::string& text);

    std::ostream& out_;
    bool assumeYes_;
    std::string lastStatus_;
    int lastPercent_ = 0;
};

}  // namespace app
