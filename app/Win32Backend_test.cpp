// The main dialog's states on the real Windows dialog: waiting for Start,
// running, and the closing steps, which the program passes through too fast
// to be watched from another process. Windows builds only; needs a desktop
// (under Wine, a display).
#include "app/Win32Backend.h"

#include <gtest/gtest.h>

#include <string>

#include "app/MainDlg.h"
#include "app/dialog_ids.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace app {
namespace {

// What one state of the dialog shows.
struct Seen {
    bool captured = false;
    std::wstring cancelText;
    bool startEnabled = false;
    bool cancelEnabled = false;
    int defaultId = 0;
    bool cancelFocused = false;
};

HWND mainDialog() {
    return FindWindowW(nullptr, L"Create Ledger Detail Records");
}

Seen look() {
    Seen s;
    HWND dlg = mainDialog();
    if (!dlg) return s;
    HWND cancel = GetDlgItem(dlg, IDCANCEL);
    wchar_t text[64] = {};
    GetWindowTextW(cancel, text, 64);
    s.captured = true;
    s.cancelText = text;
    s.startEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_START)) != 0;
    s.cancelEnabled = IsWindowEnabled(cancel) != 0;
    const LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
    s.defaultId = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0;
    s.cancelFocused = GetFocus() == cancel;
    return s;
}

Seen g_waiting;

// Fires inside the dialog's message loop: notes the waiting state and
// presses Start.
void CALLBACK pressStart(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    g_waiting = look();
    if (HWND dlg = mainDialog())
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_START)));
}

// Notes what the dialog shows when the program closes it.
class WatchedBackend : public Win32Backend {
  public:
    void closeMainDialog() override {
        if (!closing.captured) closing = look();
        Win32Backend::closeMainDialog();
    }
    Seen closing;
};

TEST(Win32BackendTest, MainDialogStates) {
    WatchedBackend backend;
    Seen running;
    MainDlg dlg(backend, [&](MainDlg&) {
        running = look();
        return true;
    });
    g_waiting = Seen();
    SetTimer(nullptr, 0, 50, pressStart);
    dlg.doModal();
    if (!g_waiting.captured) GTEST_SKIP() << "no desktop to show the dialog on";

    EXPECT_EQ(g_waiting.cancelText, L"Cancel");
    EXPECT_TRUE(g_waiting.startEnabled);
    EXPECT_TRUE(g_waiting.cancelEnabled);
    EXPECT_EQ(g_waiting.defaultId, IDCANCEL);

    ASSERT_TRUE(running.captured);
    EXPECT_FALSE(running.startEnabled);
    EXPECT_FALSE(running.cancelEnabled);

    ASSERT_TRUE(backend.closing.captured);
    EXPECT_EQ(backend.closing.cancelText, L"Exit");
    EXPECT_TRUE(backend.closing.cancelEnabled);
    EXPECT_FALSE(backend.closing.startEnabled);
    EXPECT_EQ(backend.closing.defaultId, IDCANCEL);
    EXPECT_TRUE(backend.closing.cancelFocused);
    EXPECT_TRUE(dlg.runCompleted());
}

}  // namespace
}  // namespace app
