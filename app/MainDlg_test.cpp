/*
 * Tests the main dialog and the updCurrPos helper against a backend that records what it is given:
 * the view as first shown, the last changed view, and counts of changes and event pumps. Each test
 * fixes the button the backend answers with, so the Start and Cancel paths run without a screen.
 */
#include "app/MainDlg.h"

#include <gtest/gtest.h>

#include "app/progress.h"

namespace app {
namespace {

// Records what the dialog shows and answers the main dialog with a fixed
// button.
class RecordingBackend : public DialogBackend {
  public:
    explicit RecordingBackend(DlgButton press) : press_(press) {}

    void messageBox(const std::string&, int, const std::string&) override {}
    bool confirm(const std::string&, const std::string&, bool) override { return true; }
    void fatalError(const common::ErrorReport&) override {}
    // Keeps a copy of the view as it stood when shown, then answers with the fixed button; the
    // dialog runs or skips the procedure from that answer.
    DlgButton runMainDialog(MainDlgView& view) override {
        shown = view;
        return press_;
    }
    void mainDialogChanged(const MainDlgView& view) override {
        last = view;
        ++changes;
    }
    void pumpEvents() override { ++pumps; }
    void closeMainDialog() override { closed = true; }
    void shutdown() override {}

    MainDlgView shown;
    MainDlgView last;
    int changes = 0;
    int pumps = 0;
    bool closed = false;

  private:
    DlgButton press_;
};

TEST(MainDlgTest, ShowsCancelAsDefaultAndFocused) {
    RecordingBackend backend(DlgButton::Cancel);
    bool ran = false;
    // The lambda returns true through the assignment. ran shows whether Cancel let the procedure
    // run at all.
    MainDlg dlg(backend, [&](MainDlg&) { return ran = true; });
    EXPECT_EQ(dlg.doModal(), 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(dlg.runCompleted());
    EXPECT_TRUE(backend.closed);
    EXPECT_EQ(backend.shown.caption, "Create Ledger Detail Records");
    EXPECT_EQ(backend.shown.start.text, "Start");
    EXPECT_EQ(backend.shown.cancel.text, "Cancel");
    EXPECT_TRUE(backend.shown.start.enabled && backend.shown.cancel.enabled);
    EXPECT_EQ(backend.shown.defaultButton, DlgButton::Cancel);
    EXPECT_EQ(backend.shown.focus, DlgButton::Cancel);
}

TEST(MainDlgTest, StartDisablesButtonsDuringTheRunAndEndsWithExit) {
    for (bool completes : {true, false}) {
        SCOPED_TRACE(completes);
        RecordingBackend backend(DlgButton::Start);
        // These checks run from inside the procedure, proving both buttons were disabled and the
        // 0..100 range set before it got control.
        MainDlg dlg(backend, [&](MainDlg& d) {
            EXPECT_FALSE(backend.last.start.enabled);
            EXPECT_FALSE(backend.last.cancel.enabled);
            EXPECT_EQ(backend.last.progressLow, 0);
            EXPECT_EQ(backend.last.progressHigh, 100);
            d.setStatusText("Restoring Files...");
            return completes;
        });
        dlg.doModal();
        EXPECT_EQ(dlg.runCompleted(), completes);
        EXPECT_EQ(backend.last.status, "Restoring Files...");
        EXPECT_EQ(backend.last.cancel.text, "Exit");
        EXPECT_TRUE(backend.last.cancel.enabled);
        // Start stays disabled after the run, so the same dialog cannot start a second run.
        EXPECT_FALSE(backend.last.start.enabled);
        EXPECT_EQ(backend.last.defaultButton, DlgButton::Cancel);
        EXPECT_EQ(backend.last.focus, DlgButton::Cancel);
        EXPECT_TRUE(backend.closed);
    }
}

TEST(MainDlgTest, ProgressStaysWithinItsRange) {
    RecordingBackend backend(DlgButton::Cancel);
    // A null procedure is accepted here; only the progress setters are exercised.
    MainDlg dlg(backend, nullptr);
    dlg.setProgressRange(0, 100);
    dlg.setProgressPos(140);
    EXPECT_EQ(dlg.view().progress, 100);
    dlg.setProgressPos(-3);
    EXPECT_EQ(dlg.view().progress, 0);
}

// Each case gives done, total and created, then whether the client text appears and the expected
// percent. The percent is done*100/total, truncated, with the bar held at 100: 2 of 3 gives 66 and
// 9 of 8 gives 100.
TEST(UpdCurrPosTest, ShowsClientAndBarOnlyWhenAllCountsArePositive) {
    struct Case {
        long done, total, created;
        bool shown;
        int percent;
    } const cases[] = {
        {3, 8, 1, true, 37},                         // 37.5 truncated
        {1, 3, 5, true, 33},                         // 33.33
        {2, 3, 5, true, 66},                         // 66.67 truncated, not rounded
        {8, 8, 9, true, 100}, {9, 8, 9, true, 100},  // more begun than counted: the bar stays full
        {3, 8, 0, false, 0},                         // nothing created yet: only pumps
        {0, 0, 0, false, 0},                         // the driver's plain yield
        {0, 8, 4, false, 0},  {3, 0, 4, false, 0},  {-1, 8, 4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.done << "/" << c.total << " created " << c.created);
        RecordingBackend backend(DlgButton::Cancel);
        // Built before updCurrPos so that it is the dialog current() returns. Every case pumps
        // events exactly once, whether or not anything is shown.
        MainDlg dlg(backend, nullptr);
        updCurrPos(c.done, c.total, c.created, "  1234.00");
        EXPECT_EQ(dlg.view().currentClient, c.shown ? "  1234.00" : "");
        EXPECT_EQ(dlg.view().progress, c.percent);
        EXPECT_EQ(backend.pumps, 1);
    }
}

// Runs with no dialog alive, because each earlier dialog was destroyed at the end of its scope;
// updCurrPos does nothing and DoEvents returns false.
TEST(UpdCurrPosTest, WithoutADialogDoesNothing) {
    EXPECT_EQ(MainDlg::current(), nullptr);
    updCurrPos(3, 8, 1, "x");
    EXPECT_FALSE(DoEvents());
}

}  // namespace
}  // namespace app
