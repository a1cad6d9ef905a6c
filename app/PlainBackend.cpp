/*
 * Writes each dialog as a bracketed caption line followed by its text on one stream, and answers
 * questions and the main dialog from assumeYes alone. Between mainDialogChanged calls it remembers
 * the last status and percent it wrote. Unchanged views therefore write nothing, and progress
 * lines appear only in steps.
 */
#include "app/PlainBackend.h"

#include "common/ui.h"

namespace app {
namespace {

// Gives the position as a truncated percent of the range: for 0..200 at position 75 it gives 37.
// An empty or inverted range gives 0.
int percentOf(const MainDlgView& view) {
    int span = view.progressHigh - view.progressLow;
    if (span <= 0) return 0;
    return (view.progress - view.progressLow) * 100 / span;
}

}  // namespace

PlainBackend::PlainBackend(std::ostream& out, bool assumeYes) : out_(out), assumeYes_(assumeYes) {}

void PlainBackend::writeText(const std::string& text) {
    out_ << text;
    // Adds a newline only when the text lacks one, so a text that already ends in a newline is not
    // followed by a blank line.
    if (text.empty() || text.back() != '\n') out_ << '\n';
}

void PlainBackend::messageBox(const std::string& text, int style, const std::string& caption) {
    out_ << '[' << caption << (style & common::kMsgIconError ? "] Error:" : "]") << '\n';
    writeText(text);
    out_.flush();
}

bool PlainBackend::confirm(const std::string& text, const std::string& caption, bool defaultNo) {
    out_ << '[' << caption << "]\n";
    writeText(text);
    // Without assumeYes the answer is the default, which is Yes unless defaultNo is set.
    bool yes = assumeYes_ || !defaultNo;
    out_ << "-> " << (yes ? "Yes" : "No");
    if (assumeYes_) {
        out_ << " (--yes)";
    } else {
        out_ << (yes ? " (the default answer)"
                     : " (the default answer; run with --yes to answer Yes)");
    }
    out_ << '\n';
    out_.flush();
    return yes;
}

void PlainBackend::fatalError(const common::ErrorReport& report) {
    out_ << '[' << report.caption << "]\n"
         << "Error Number: " << report.errorNumber << '\n'
         << "FileName: " << report.fileName << '\n'
         << "Function: " << report.function << '\n'
         << "Message:\n";
    writeText(report.message);
    out_ << "Function Traceback Path:\n";
    writeText(report.traceback);
    out_.flush();
}

DlgButton PlainBackend::runMainDialog(MainDlgView& view) {
    out_ << '[' << view.caption << "]\n";
    lastStatus_ = view.status;
    // The baselines come from the view as shown, so the first change is compared against it rather
    // than against zero.
    lastPercent_ = percentOf(view);
    DlgButton pressed = assumeYes_ ? DlgButton::Start : DlgButton::Cancel;
    out_ << (pressed == DlgButton::Start ? "-> Start (--yes)\n"
                                         : "-> Cancel (no terminal; run with --yes to start)\n");
    out_.flush();
    return pressed;
}

void PlainBackend::mainDialogChanged(const MainDlgView& view) {
    if (view.status != lastStatus_) {
        lastStatus_ = view.status;
        if (!view.status.empty()) out_ << "Status: " << view.status << '\n';
    }
    int percent = percentOf(view);
    // A drop in percent resets the baseline without writing, so a new pass of the bar is reported
    // from its new start.
    if (percent < lastPercent_) {
        lastPercent_ = percent;  // the bar was reset
    } else if (percent >= lastPercent_ + kProgressStep || (percent == 100 && lastPercent_ != 100)) {
        lastPercent_ = percent;
        out_ << "Progress: " << percent << '%';
        if (!view.currentClient.empty()) out_ << "  Current Client: " << view.currentClient;
        out_ << '\n';
    }
    out_.flush();
}

void PlainBackend::shutdown() {
    out_.flush();
}

}  // namespace app
