// Drives mkldgdet.exe through its Windows dialogs the way an administrator
// would, and checks what they show. Runs under Windows or Wine; a helper
// outside takes the screenshots it asks for.
//
//   dialog_driver SCENARIO MKLDGDET_EXE DATA_DIR SHOT_DIR
//
// Scenarios: "run" (answers Yes, checks the main dialog against its
// template, presses Start and waits for the final message), "during" (looks
// at the dialog in the middle of a run the caller stops), "fatal"
// (expects the fatal-error dialog; the caller injects the fault) and
// "backups" (expects the message about backups of an earlier run and
// declines to restore them). Prints
// what it saw, one line per check; exit status 0 when every check held.
// A screenshot is asked for by creating SHOT_DIR/NAME.want; the helper
// answers with SHOT_DIR/NAME.png.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

int g_failures = 0;
std::wstring g_shotDir;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

std::string narrow(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Asks the window itself: an edit control keeps its text to itself, where
// GetWindowText from another process does not reach it.
std::wstring textOf(HWND w) {
    wchar_t buf[4096] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, std::size(buf), reinterpret_cast<LPARAM>(buf),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    return std::wstring(buf, std::min<size_t>(copied, std::size(buf) - 1));
}

std::wstring classOf(HWND w) {
    wchar_t buf[256];
    GetClassNameW(w, buf, 256);
    return buf;
}

struct WindowSearch {
    DWORD pid;
    const std::wstring* caption;
    const std::wstring* prefix;
    HWND found;
};

// An EnumWindows callback (a named function: 32-bit Windows calls it with
// the stdcall convention, which a lambda does not convert to).
BOOL CALLBACK matchWindow(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<WindowSearch*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != s->pid || !IsWindowVisible(w) || textOf(w) != *s->caption) return TRUE;
    if (!s->prefix->empty()) {
        HWND text = GetDlgItem(w, 0xFFFF);
        if (!text || textOf(text).rfind(*s->prefix, 0) != 0) return TRUE;
    }
    s->found = w;
    return FALSE;
}

// Waits up to a minute for a top-level window of the program with this
// caption whose text (its first static text, for a message box) starts with
// prefix.
HWND waitForWindow(DWORD pid, const std::wstring& caption, const std::wstring& prefix = L"") {
    WindowSearch s{pid, &caption, &prefix, nullptr};
    for (int i = 0; i < 600 && !s.found; ++i) {
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&s));
        if (!s.found) Sleep(100);
    }
    check(s.found != nullptr, "window \"" + narrow(caption) + "\" " + narrow(prefix));
    return s.found;
}

void screenshot(const std::wstring& name) {
    Sleep(500);  // let the window paint
    const std::wstring want = g_shotDir + L"\\" + name + L".want";
    const std::wstring png = g_shotDir + L"\\" + name + L".png";
    CloseHandle(CreateFileW(want.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    for (int i = 0; i < 300 && GetFileAttributesW(want.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    check(GetFileAttributesW(png.c_str()) != INVALID_FILE_ATTRIBUTES, "screenshot " + narrow(name));
}

void press(HWND dlg, int id) {
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

// One control of template 100, in tab order.
struct Expected {
    int id;
    const wchar_t* cls;
    const wchar_t* text;
    int x, y, cx, cy;
    bool defaultButton;
};

const Expected kMainDialog[] = {
    {0xFFFF, L"Static", L"Status:", 27, 24, 27, 8, false},
    {1002, L"Static", L"", 59, 24, 195, 8, false},
    {1006, L"Static", L"Current Client:", 27, 48, 47, 9, false},
    {1008, L"Static", L"", 80, 48, 78, 9, false},
    {1003, L"msctls_progress32", L"", 27, 74, 227, 6, false},
    {1001, L"Button", L"Start", 80, 100, 50, 14, false},
    {2, L"Button", L"Cancel", 151, 100, 50, 14, true},
};

// One control as the dialog template in the executable states it.
struct TemplateItem {
    DWORD style;
    int id;
    short x, y, cx, cy;
};

// Skips a name-or-ordinal field of a dialog template.
const WORD* skipNameOrOrdinal(const WORD* p) {
    if (*p == 0xFFFF) return p + 2;
    while (*p) ++p;
    return p + 1;
}

const BYTE* alignDword(const void* p) {
    return reinterpret_cast<const BYTE*>((reinterpret_cast<ULONG_PTR>(p) + 3) & ~ULONG_PTR{3});
}

// Reads the controls of dialog template `dialog` (an extended template, as
// the resource compiler writes for DIALOGEX) from the executable.
std::vector<TemplateItem> readTemplate(HMODULE exe, int dialog) {
    std::vector<TemplateItem> items;
    HRSRC res = FindResourceW(exe, MAKEINTRESOURCEW(dialog), MAKEINTRESOURCEW(5));  // RT_DIALOG
    if (!res) return items;
    const auto* p = static_cast<const WORD*>(LockResource(LoadResource(exe, res)));
    if (!p || p[1] != 0xFFFF) return items;  // not an extended template
    const DWORD style = *reinterpret_cast<const DWORD*>(p + 6);
    const WORD count = p[8];
    p += 13;                   // version .. cy
    p = skipNameOrOrdinal(p);  // menu
    p = skipNameOrOrdinal(p);  // class
    while (*p) ++p;            // title
    ++p;
    if (style & DS_SETFONT) {
        p += 3;  // point size, weight, italic and charset
        while (*p) ++p;
        ++p;
    }
    for (WORD i = 0; i < count; ++i) {
        const BYTE* b = alignDword(p);
        const auto* d = reinterpret_cast<const DWORD*>(b);
        const auto* s = reinterpret_cast<const short*>(b + 12);
        items.push_back({d[2], static_cast<int>(d[5] & 0xFFFF), s[0], s[1], s[2], s[3]});
        p = reinterpret_cast<const WORD*>(b + 24);
        p = skipNameOrOrdinal(p);  // class
        p = skipNameOrOrdinal(p);  // text
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p + 1) + *p);
    }
    return items;
}

void checkMainDialog(HWND dlg) {
    // Dialog units cannot be mapped from another process; the client area
    // gives the scale, and every control must sit where the template puts it
    // on that scale (within two pixels of rounding).
    RECT client;
    GetClientRect(dlg, &client);
    const double sx = client.right / 281.0;
    const double sy = client.bottom / 143.0;
    std::printf("dialog client area %ld x %ld pixels\n", client.right, client.bottom);
    auto within = [](double a, LONG b) { return a - b < 2.01 && b - a < 2.01; };
    const LONG style = GetWindowLongW(dlg, GWL_STYLE);
    check((style & WS_SYSMENU) && (style & WS_MINIMIZEBOX) && (style & WS_MAXIMIZEBOX),
          "system menu, minimize and maximize boxes");
    check((GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0, "application window");
    HWND child = GetWindow(dlg, GW_CHILD);
    for (const Expected& e : kMainDialog) {
        const std::string name = "control " + std::to_string(e.id) + " ";
        if (!child) {
            check(false, name + "present");
            return;
        }
        RECT got;
        GetWindowRect(child, &got);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
        const LONG cs = GetWindowLongW(child, GWL_STYLE);
        check((GetDlgCtrlID(child) & 0xFFFF) == e.id, name + "id");
        check(classOf(child) == e.cls, name + "kind " + narrow(classOf(child)));
        check(textOf(child) == e.text, name + "text \"" + narrow(textOf(child)) + "\"");
        check(IsWindowEnabled(child) && IsWindowVisible(child), name + "enabled and visible");
        check(within(e.x * sx, got.left) && within(e.y * sy, got.top) &&
                  within((e.x + e.cx) * sx, got.right) && within((e.y + e.cy) * sy, got.bottom),
              name + "position and size");
        if (classOf(child) == L"Button")
            check(((cs & 0xF) == BS_DEFPUSHBUTTON) == e.defaultButton,
                  name + (e.defaultButton ? "is the default button" : "is a plain button"));
        child = GetWindow(child, GW_HWNDNEXT);
    }
    check(SendMessageW(dlg, DM_GETDEFID, 0, 0) == MAKELRESULT(IDCANCEL, DC_HASDEFID),
          "Cancel is the dialog's default");
}

// The template in the executable, in dialog units: every control where
// template 100 puts it, the progress bar with its border, and icon 10.
// What the running dialog shows is checked against the same table in pixels;
// two things there can only be seen here: under Wine a themed progress bar
// drops its border styles and draws the frame itself, and a WM_GETICON sent
// from another process is not answered (the script checks the icon the
// window hands to the X server instead).
void checkTemplate(const std::wstring& exePath) {
    HMODULE exe = LoadLibraryExW(exePath.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!exe) {
        check(false, "load the executable's resources");
        return;
    }
    check(
        FindResourceW(exe, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(14)) != nullptr,  // RT_GROUP_ICON
        "template: icon 10");
    const std::vector<TemplateItem> items = readTemplate(exe, 100);
    check(items.size() == std::size(kMainDialog), "template: 7 controls");
    for (size_t i = 0; i < items.size() && i < std::size(kMainDialog); ++i) {
        const TemplateItem& t = items[i];
        const Expected& e = kMainDialog[i];
        const std::string name = "template: control " + std::to_string(e.id) + " ";
        check(t.id == e.id && t.x == e.x && t.y == e.y && t.cx == e.cx && t.cy == e.cy,
              name + "id, position and size");
        if (e.id == 1003) check((t.style & WS_BORDER) != 0, name + "has a border");
    }
    FreeLibrary(exe);
}

// Starts mkldgdet in dir; *thread receives its main thread.
HANDLE start(const std::wstring& exe, const std::wstring& dir, DWORD* pid, HANDLE* thread) {
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                        &si, &pi)) {
        check(false, "start mkldgdet");
        return nullptr;
    }
    *thread = pi.hThread;
    *pid = pi.dwProcessId;
    return pi.hProcess;
}

void answerStartupWarning(DWORD pid, bool shoot) {
    HWND warning = waitForWindow(pid, L"WARNING!", L"It is very important");
    if (!warning) return;
    if (shoot) screenshot(L"warning");
    check((GetWindowLongW(GetDlgItem(warning, IDNO), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON,
          "No is the default answer");
    press(warning, IDYES);
}

// Presses a button of the last box and checks the program's exit status.
int pressAndExpectExit(HWND box, int button, HANDLE process, DWORD expected) {
    press(box, button);
    DWORD code = 999;
    if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    CloseHandle(process);
    check(code == expected, "exit status " + std::to_string(code));
    return 0;
}

// Answers the warning, presses Start on the main dialog and returns it.
HWND startRun(DWORD pid) {
    answerStartupWarning(pid, false);
    HWND dlg = waitForWindow(pid, L"Create Ledger Detail Records");
    if (dlg) press(dlg, 1001);
    return dlg;
}

int scenarioRun(HANDLE process, DWORD pid, const std::wstring& exe) {
    checkTemplate(exe);
    answerStartupWarning(pid, true);
    HWND dlg = waitForWindow(pid, L"Create Ledger Detail Records");
    if (!dlg) return 1;
    checkMainDialog(dlg);
    screenshot(L"main");
    press(dlg, 1001);
    HWND done = waitForWindow(pid, L"mkldgdet", L"Program Finished - ");
    if (!done) return 1;
    const std::wstring message = textOf(GetDlgItem(done, 0xFFFF));
    std::printf("message: %s\n", narrow(message).c_str());
    check(!IsWindowEnabled(GetDlgItem(dlg, 1001)), "Start disabled after the run");
    const std::wstring count = message.substr(std::wstring(L"Program Finished - ").size());
    check(textOf(GetDlgItem(dlg, 1002)) == count, "status text is \"" + narrow(count) + "\"");
    check(SendDlgItemMessageW(dlg, 1003, PBM_GETPOS, 0, 0) == 100, "progress bar at 100");
    screenshot(L"finished");
    return pressAndExpectExit(done, IDOK, process, 0);
}

// The caller has the fault seam stop the program's thread at a file
// operation of the rebuild; the dialog is looked at while it stands still,
// then the run goes on to its end.
int scenarioDuring(HANDLE process, HANDLE thread, DWORD pid) {
    HWND dlg = startRun(pid);
    if (!dlg) return 1;
    bool stopped = false;
    for (int i = 0; i < 600 && !stopped; ++i) {
        const DWORD count = SuspendThread(thread);
        if (count != static_cast<DWORD>(-1)) ResumeThread(thread);
        stopped = count != static_cast<DWORD>(-1) && count > 0;
        if (!stopped) Sleep(100);
    }
    check(stopped, "the run stands still in the middle");
    if (!stopped) return 1;
    // The program cannot answer messages now: only what the window system
    // itself keeps is read.
    wchar_t status[256] = {};
    GetWindowTextW(GetDlgItem(dlg, 1002), status, 256);
    std::printf("status: %s\n", narrow(status).c_str());
    check(!IsWindowEnabled(GetDlgItem(dlg, 1001)) && !IsWindowEnabled(GetDlgItem(dlg, IDCANCEL)),
          "Start and Cancel disabled during the run");
    check(std::wstring(status) == L"Processing Payments, WriteOffs and Credits...",
          "status text during the rebuild");
    screenshot(L"during");
    ResumeThread(thread);
    HWND done = waitForWindow(pid, L"mkldgdet", L"Program Finished - ");
    if (!done) return 1;
    return pressAndExpectExit(done, IDOK, process, 0);
}

int scenarioFatal(HANDLE process, DWORD pid) {
    if (!startRun(pid)) return 1;
    HWND fatal = waitForWindow(pid, L"mkldgdet Fatal Error");
    if (!fatal) return 1;
    const struct {
        int id;
        const char* name;
        bool multiLine;
    } fields[] = {{1003, "Error Number", false},
                  {1021, "FileName", false},
                  {1027, "Function", false},
                  {1010, "Message", true},
                  {1014, "Function Traceback Path", true}};
    for (const auto& f : fields) {
        HWND field = GetDlgItem(fatal, f.id);
        const LONG style = field ? GetWindowLongW(field, GWL_STYLE) : 0;
        std::printf("%s: %s\n", f.name, narrow(field ? textOf(field) : L"").c_str());
        check(field && (style & ES_READONLY), std::string(f.name) + " is a read-only field");
        if (f.multiLine)
            check((style & ES_MULTILINE) && (style & WS_VSCROLL),
                  std::string(f.name) + " has several lines and a scroll bar");
    }
    check(textOf(GetDlgItem(fatal, IDOK)) == L"&Close", "Close button");
    const std::wstring traceback = textOf(GetDlgItem(fatal, 1014));
    check(traceback.find(L"\r\nMainDlg::onStart\r\n") != std::wstring::npos,
          "traceback lines end in CR LF");
    screenshot(L"fatal");
    return pressAndExpectExit(fatal, IDOK, process, 1);
}

int scenarioBackups(HANDLE process, DWORD pid) {
    if (!startRun(pid)) return 1;
    // The message about the backups, with the offer to restore them.
    HWND box = waitForWindow(pid, L"WARNING!", L"Error: The M7LEDGER.BAK or M7PYMALC.BAK files");
    if (!box) return 1;
    check(textOf(GetDlgItem(box, 0xFFFF)).find(L"\n\nRestore the data from these backups now?") !=
              std::wstring::npos,
          "the message offers to restore the backups");
    check((GetWindowLongW(GetDlgItem(box, IDNO), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON,
          "No is the default answer");
    screenshot(L"backups");
    return pressAndExpectExit(box, IDNO, process, 2);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: dialog_driver run|during|fatal|backups MKLDGDET DATA_DIR SHOT_DIR\n");
        return 2;
    }
    const std::wstring scenario = argv[1];
    g_shotDir = argv[4];
    DWORD pid = 0;
    HANDLE thread = nullptr;
    HANDLE process = start(argv[2], argv[3], &pid, &thread);
    if (!process) return 1;
    int rc = 1;
    if (scenario == L"run") rc = scenarioRun(process, pid, argv[2]);
    if (scenario == L"during") rc = scenarioDuring(process, thread, pid);
    if (scenario == L"fatal") rc = scenarioFatal(process, pid);
    if (scenario == L"backups") rc = scenarioBackups(process, pid);
    if (rc != 0) TerminateProcess(process, 3);
    CloseHandle(thread);
    return rc != 0 || g_failures != 0 ? 1 : 0;
}
