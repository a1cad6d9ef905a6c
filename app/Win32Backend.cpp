#include "app/Win32Backend.h"

#include "app/dialog_ids.h"
#include "common/ui.h"
#include "platform/win32_text.h"

// clang-format off
// After the program's headers: windows.h defines FILE_OPEN and FILE_CREATE,
// names the error codes use; commctrl.h needs windows.h first.
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace app {
namespace {

using platform::win32::widen;

// Edit controls break lines only at "\r\n".
std::wstring withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return widen(out);
}

HINSTANCE instance() {
    return GetModuleHandleW(nullptr);
}

int buttonId(DlgButton b) {
    return b == DlgButton::Start ? IDC_START : IDCANCEL;
}

// A box owned by the main dialog while that is up (no taskbar button of its
// own; the dialog is disabled meanwhile), otherwise a task-modal one: every
// window of the program is disabled while it is up. Afterwards the window
// that was active gets the activation and its focus back.
int showBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
    HWND active = GetActiveWindow();
    HWND focus = GetFocus();
    const UINT modality = owner ? MB_APPLMODAL : MB_TASKMODAL;
    const int result = MessageBoxW(owner, widen(text).c_str(), widen(caption).c_str(),
                                   style | modality | MB_SETFOREGROUND);
    if (active && IsWindowEnabled(active)) {
        SetActiveWindow(active);
        if (focus) SetFocus(focus);
    }
    return result;
}

INT_PTR CALLBACK mainProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dlg, DWLP_USER, lParam);
            auto icon =
                reinterpret_cast<LPARAM>(LoadIconW(instance(), MAKEINTRESOURCEW(IDI_MKLDGDET)));
            SendMessageW(dlg, WM_SETICON, ICON_BIG, icon);
            SendMessageW(dlg, WM_SETICON, ICON_SMALL, icon);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == IDC_START || id == IDCANCEL) {
                reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(dlg, DWLP_USER))->pressed(id);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK fatalProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: {
            const auto* report = reinterpret_cast<const common::ErrorReport*>(lParam);
            SetWindowTextW(dlg, widen(report->caption).c_str());
            SetDlgItemTextW(dlg, IDC_ERROR_NUMBER, widen(report->errorNumber).c_str());
            SetDlgItemTextW(dlg, IDC_FUNCTION, widen(report->function).c_str());
            SetDlgItemTextW(dlg, IDC_FILENAME, widen(report->fileName).c_str());
            SetDlgItemTextW(dlg, IDC_MESSAGE, withCrLf(report->message).c_str());
            SetDlgItemTextW(dlg, IDC_TRACEBACK, withCrLf(report->traceback).c_str());
            SetForegroundWindow(dlg);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dlg, IDOK);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

Win32Backend::Win32Backend() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&controls);
}

Win32Backend::~Win32Backend() {
    closeMainDialog();
}

void Win32Backend::messageBox(const std::string& text, int style, const std::string& caption) {
    const UINT icon = (style & common::kMsgIconError) ? MB_ICONERROR : 0;
    showBox(static_cast<HWND>(dialog_), text, caption, MB_OK | icon);
}

bool Win32Backend::confirm(const std::string& text, const std::string& caption, bool defaultNo) {
    const UINT style = MB_YESNO | MB_ICONQUESTION | (defaultNo ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
    return showBox(static_cast<HWND>(dialog_), text, caption, style) == IDYES;
}

void Win32Backend::fatalError(const common::ErrorReport& report) {
    DialogBoxParamW(instance(), MAKEINTRESOURCEW(IDD_FATAL), static_cast<HWND>(dialog_), fatalProc,
                    reinterpret_cast<LPARAM>(&report));
}

DlgButton Win32Backend::runMainDialog(MainDlgView& view) {
    HWND dlg = CreateDialogParamW(instance(), MAKEINTRESOURCEW(IDD_MAIN), nullptr, mainProc,
                                  reinterpret_cast<LPARAM>(this));
    if (!dlg) return DlgButton::Cancel;
    dialog_ = dlg;
    show(view, true);
    ShowWindow(dlg, SW_SHOWNORMAL);
    SetForegroundWindow(dlg);
    pressed_ = 0;
    MSG msg;
    while (pressed_ == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    view.focus = pressed_ == IDC_START ? DlgButton::Start : DlgButton::Cancel;
    return pressed_ == IDC_START ? DlgButton::Start : DlgButton::Cancel;
}

void Win32Backend::pressed(int id) {
    // A button only counts while it is enabled: during the run both are off,
    // and the close box or Escape (which send Cancel) must not end the run.
    const ButtonView& button = id == IDC_START ? shown_.start : shown_.cancel;
    if (button.enabled) pressed_ = id;
}

void Win32Backend::mainDialogChanged(const MainDlgView& view) {
    if (dialog_) show(view, false);
}

// Sets what differs from what is shown (everything when all is true).
void Win32Backend::show(const MainDlgView& view, bool all) {
    HWND dlg = static_cast<HWND>(dialog_);
    if (all || view.caption != shown_.caption) SetWindowTextW(dlg, widen(view.caption).c_str());
    if (all || view.status != shown_.status)
        SetDlgItemTextW(dlg, IDC_STATUS, widen(view.status).c_str());
    if (all || view.currentClient != shown_.currentClient)
        SetDlgItemTextW(dlg, IDC_CLIENT, widen(view.currentClient).c_str());
    if (all || view.progressLow != shown_.progressLow || view.progressHigh != shown_.progressHigh)
        SendDlgItemMessageW(dlg, IDC_PROGRESS, PBM_SETRANGE32, view.progressLow, view.progressHigh);
    if (all || view.progress != shown_.progress)
        SendDlgItemMessageW(dlg, IDC_PROGRESS, PBM_SETPOS, view.progress, 0);
    const struct {
        int id;
        const ButtonView& now;
        const ButtonView& before;
    } buttons[] = {{IDC_START, view.start, shown_.start}, {IDCANCEL, view.cancel, shown_.cancel}};
    for (const auto& b : buttons) {
        if (all || b.now.text != b.before.text)
            SetDlgItemTextW(dlg, b.id, widen(b.now.text).c_str());
        if (all || b.now.enabled != b.before.enabled)
            EnableWindow(GetDlgItem(dlg, b.id), b.now.enabled);
    }
    if (all || view.defaultButton != shown_.defaultButton)
        SendMessageW(dlg, DM_SETDEFID, buttonId(view.defaultButton), 0);
    if (all || view.focus != shown_.focus || view.cancel.enabled != shown_.cancel.enabled)
        SendMessageW(dlg, WM_NEXTDLGCTL,
                     reinterpret_cast<WPARAM>(GetDlgItem(dlg, buttonId(view.focus))), TRUE);
    shown_ = view;
}

// Handles the window messages waiting in the queue, without waiting for
// more; a quit message stops the pump and stays queued.
void Win32Backend::pumpEvents() {
    HWND dlg = static_cast<HWND>(dialog_);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) break;
        if (!dlg || !IsDialogMessageW(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void Win32Backend::closeMainDialog() {
    if (dialog_) DestroyWindow(static_cast<HWND>(dialog_));
    dialog_ = nullptr;
}

void Win32Backend::shutdown() {
    closeMainDialog();
}

}  // namespace app
