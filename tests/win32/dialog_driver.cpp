// Drives mkldgdet.exe through its Windows dialogs the way an administrator
// would, and checks what they show. Runs under Windows or Wine; a helper
// outside takes the screenshots it asks for.
//
//   dialog_driver SCENARIO MKLDGDET_EXE DATA_DIR SHOT_DIR
//
// Scenarios: "run" (answers Yes, checks the main dialog against its
// template, presses Start and waits for the final message), "during" (looks
// at the dialog in the middle of a run, with the bar moving), "fatal"
// (expects the fatal-error dialog; the caller injects the fault) and
// "backups" (expects the message about backups of an earlier run and
// declines to restore them), "refusals" (starts it as from the desktop
// and expects each refusal before the dialogs in a window). Prints
// what it saw, one line per check; exit status 0 when every check held.
// A screenshot is asked for by creating SHOT_DIR/NAME.want; the helper
// answers with SHOT_DIR/NAME.png.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// Asks for a picture of the screen once window w (when given) has painted
// itself afresh; a window whose thread stands still keeps what it drew last.
void screenshot(const std::wstring& name, HWND w = nullptr) {
    if (w)
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    Sleep(700);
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

// Every static text of dlg, drawn in font as the static control draws it
// (broken into lines at word ends, "&" underlining the next letter unless
// the control says otherwise), fits the control's client rectangle.
void checkTextsFit(HWND dlg, HFONT font, const std::string& where) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ before = SelectObject(dc, font);
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const std::wstring text = textOf(c);
        if (classOf(c) != L"Static" || text.empty()) continue;
        RECT client;
        GetClientRect(c, &client);
        RECT need{0, 0, client.right, 0};
        const LONG style = GetWindowLongW(c, GWL_STYLE);
        DrawTextW(
            dc, text.c_str(), -1, &need,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
        check(need.right <= client.right && need.bottom <= client.bottom,
              where + ": \"" + narrow(text) + "\" fits its control (needs " +
                  std::to_string(need.right) + " x " + std::to_string(need.bottom) + ", has " +
                  std::to_string(client.right) + " x " + std::to_string(client.bottom) + ")");
    }
    SelectObject(dc, before);
    ReleaseDC(nullptr, dc);
}

// The window stands in the middle of the work area (within two pixels).
void checkCentred(HWND w, const std::string& what) {
    RECT r, area;
    GetWindowRect(w, &r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const LONG dx = (r.left + r.right) - (area.left + area.right);
    const LONG dy = (r.top + r.bottom) - (area.top + area.bottom);
    check(dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4, what + " opens in the middle of the screen");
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
    checkCentred(dlg, "the main dialog");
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

INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// The texts of both dialog templates fit their controls, and so do those
// the running main dialog shows. The templates are made into (hidden)
// dialogs here, which gives the font the dialog manager chose for them; the
// running dialog's font cannot be used from another process, and it is the
// same one.
void checkTextsFit(const std::wstring& exePath, HWND running) {
    HMODULE exe = LoadLibraryExW(exePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    for (int id : {100, 311}) {
        HWND dlg =
            exe ? CreateDialogParamW(exe, MAKEINTRESOURCEW(id), nullptr, quietDialog, 0) : nullptr;
        check(dlg != nullptr, "dialog " + std::to_string(id) + " made from the template");
        if (!dlg) continue;
        const auto font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
        if (id == 100) {
            HDC dc = GetDC(dlg);
            HGDIOBJ before = SelectObject(dc, font);
            wchar_t face[LF_FACESIZE] = {};
            GetTextFaceW(dc, LF_FACESIZE, face);
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            SelectObject(dc, before);
            ReleaseDC(dlg, dc);
            std::printf("dialog font: %s, %ld pixels high, %ld wide on average\n",
                        narrow(face).c_str(), tm.tmHeight, tm.tmAveCharWidth);
        }
        checkTextsFit(dlg, font, "template " + std::to_string(id));
        if (id == 100 && running) checkTextsFit(running, font, "main dialog");
        DestroyWindow(dlg);
    }
    if (exe) FreeLibrary(exe);
}

// A resource of the executable, as bytes.
std::string resourceBytes(HMODULE exe, LPCWSTR name, LPCWSTR type) {
    HRSRC res = FindResourceW(exe, name, type);
    if (!res) return {};
    const auto* p = static_cast<const char*>(LockResource(LoadResource(exe, res)));
    return p ? std::string(p, SizeofResource(exe, res)) : std::string();
}

std::wstring versionString(const std::vector<BYTE>& info, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
        return {};
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

// What Windows shows of an executable besides its windows: the version
// resource (product, file version from the project's version, description,
// copyright) and the application manifest (asInvoker, the supported
// Windows versions, DPI awareness per monitor).
void checkVersionAndManifest(const std::wstring& exePath, const std::string& name) {
    std::vector<BYTE> info(GetFileVersionInfoSizeW(exePath.c_str(), nullptr));
    const bool got =
        !info.empty() &&
        GetFileVersionInfoW(exePath.c_str(), 0, static_cast<DWORD>(info.size()), info.data());
    check(got, name + ": version resource");
    if (got) {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length);
        std::wstring version;
        for (const wchar_t* c = MK_VERSION_W; *c; ++c) version += *c;
        const std::wstring fileVersion = versionString(info, L"FileVersion");
        std::printf("%s: %s %s, %s; %s\n", name.c_str(),
                    narrow(versionString(info, L"ProductName")).c_str(),
                    narrow(fileVersion).c_str(),
                    narrow(versionString(info, L"FileDescription")).c_str(),
                    narrow(versionString(info, L"LegalCopyright")).c_str());
        check(fixed && fileVersion == version &&
                  std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                          std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                          std::to_wstring(HIWORD(fixed->dwFileVersionLS)) ==
                      version,
              name + ": file version is the project's");
        check(versionString(info, L"ProductName") == L"mkldgdet" &&
                  !versionString(info, L"FileDescription").empty() &&
                  versionString(info, L"LegalCopyright").rfind(L"Copyright", 0) == 0,
              name + ": product, description and copyright");
    }
    HMODULE exe = LoadLibraryExW(exePath.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    const std::string manifest =
        exe ? resourceBytes(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : "";  // RT_MANIFEST
    for (const char* part : {"level=\"asInvoker\"", "<supportedOS Id=", "PerMonitorV2"})
        check(manifest.find(part) != std::string::npos, name + ": manifest has " + part);
    if (exe) FreeLibrary(exe);
}

// Icon 10 holds 16, 32 and 48 pixel pictures, each with a transparent
// corner (alpha 0 and the mask bit set).
void checkIcon(HMODULE exe) {
    const std::string group = resourceBytes(exe, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(14));
    check(group.size() >= 6, "template: icon 10");
    if (group.size() < 6) return;
    std::vector<int> sizes;
    const int count = static_cast<unsigned char>(group[4]);
    for (int i = 0; i < count && group.size() >= 6 + 14u * (i + 1); ++i) {
        const char* entry = group.data() + 6 + 14 * i;
        const int size = static_cast<unsigned char>(entry[0]);
        WORD id;
        std::memcpy(&id, entry + 12, 2);
        sizes.push_back(size);
        const std::string image = resourceBytes(exe, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        // BITMAPINFOHEADER, then the pixels bottom-up (BGRA), then the mask.
        const size_t header = 40, pixels = 4u * size * size;
        const bool clear = image.size() > header + pixels && image[header + 3] == 0 &&
                           (static_cast<unsigned char>(image[header + pixels]) & 0x80) != 0;
        check(clear, "icon " + std::to_string(size) + " pixels: transparent around the picture");
    }
    std::sort(sizes.begin(), sizes.end());
    check(sizes == std::vector<int>{16, 32, 48}, "icon 10 at 16, 32 and 48 pixels");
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
    checkIcon(exe);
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

// Starts mkldgdet in dir with the given arguments; *thread receives its
// main thread. With noStreams it starts as from the desktop: without
// standard streams (and the caller has no console either).
HANDLE start(const std::wstring& exe, const std::wstring& dir, DWORD* pid, HANDLE* thread,
             const std::wstring& args = L"", bool noStreams = false) {
    std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (noStreams) si.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, noStreams, 0, nullptr,
                        dir.c_str(), &si, &pi)) {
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
    if (shoot) screenshot(L"warning", warning);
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
    checkTextsFit(exe, dlg);
    checkVersionAndManifest(exe, "mkldgdet.exe");
    const size_t app = exe.rfind(L"\\app\\mkldgdet.exe");
    if (app != std::wstring::npos)
        checkVersionAndManifest(exe.substr(0, app) + L"\\tools\\m7data.exe", "m7data.exe");
    screenshot(L"main", dlg);
    press(dlg, 1001);
    HWND done = waitForWindow(pid, L"mkldgdet", L"Program Finished - ");
    if (!done) return 1;
    const std::wstring message = textOf(GetDlgItem(done, 0xFFFF));
    std::printf("message: %s\n", narrow(message).c_str());
    check(GetWindow(done, GW_OWNER) == dlg, "the message box is owned by the main dialog");
    check(!IsWindowEnabled(GetDlgItem(dlg, 1001)), "Start disabled after the run");
    const std::wstring count = message.substr(std::wstring(L"Program Finished - ").size());
    check(textOf(GetDlgItem(dlg, 1002)) == count, "status text is \"" + narrow(count) + "\"");
    check(SendDlgItemMessageW(dlg, 1003, PBM_GETPOS, 0, 0) == 100, "progress bar at 100");
    screenshot(L"finished", done);
    return pressAndExpectExit(done, IDOK, process, 0);
}

// Looks at the dialog in the middle of a run, with the bar on its way: once
// the program reports a position between the ends (it answers between its
// steps, where it also repaints what changed), its thread is held while
// the dialog is read and photographed, then the run goes on to its end.
int scenarioDuring(HANDLE process, HANDLE thread, DWORD pid) {
    HWND dlg = startRun(pid);
    if (!dlg) return 1;
    DWORD_PTR position = 0;
    bool held = false;
    const std::wstring processing = L"Processing Payments, WriteOffs and Credits...";
    wchar_t shown[256] = {};
    DWORD_PTR got = 0;
    // Held only inside the rebuild: a position on the way and the rebuild's
    // status, not the count it shows when the rebuild is over.
    for (int i = 0; i < 6000 && !held && WaitForSingleObject(process, 0) == WAIT_TIMEOUT; ++i) {
        if (SendMessageTimeoutW(GetDlgItem(dlg, 1003), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000,
                                &position) &&
            position > 0 && position < 100 &&
            SendMessageTimeoutW(GetDlgItem(dlg, 1002), WM_GETTEXT, 256,
                                reinterpret_cast<LPARAM>(shown), SMTO_ABORTIFHUNG, 5000, &got) &&
            processing == shown) {
            Sleep(100);  // the rest of that step's repainting
            held = SuspendThread(thread) != static_cast<DWORD>(-1);
        } else {
            Sleep(20);
        }
    }
    check(held, "the run held with the bar at " + std::to_string(position) + " of 100");
    if (!held) return 1;
    // The program cannot answer messages now: only what the window system
    // itself keeps is read.
    wchar_t status[256] = {};
    GetWindowTextW(GetDlgItem(dlg, 1002), status, 256);
    std::printf("status: %s\n", narrow(status).c_str());
    check(!IsWindowEnabled(GetDlgItem(dlg, 1001)) && !IsWindowEnabled(GetDlgItem(dlg, IDCANCEL)),
          "Start and Cancel disabled during the run");
    check(processing == status, "status text during the rebuild");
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
    screenshot(L"fatal", fatal);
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
    screenshot(L"backups", box);
    return pressAndExpectExit(box, IDNO, process, 2);
}

// Started from the desktop (no console, no standard streams), every refusal
// before the dialogs is shown in a box with the program's caption, and a
// fatal error before them in the fatal-error dialog; the exit statuses stay
// those of a start from a console.
int scenarioRefusals(const std::wstring& exe, const std::wstring& dir) {
    FreeConsole();
    const struct {
        const char* name;
        std::wstring args;
        const wchar_t* fault;
        const wchar_t* caption;
        std::wstring prefix;
        DWORD status;
    } cases[] = {
        {"usage", L"--no-such-option", nullptr, L"mkldgdet", L"mkldgdet: ", 2},
        {"directory", L"-C \"" + dir + L"\\missing\"", nullptr, L"mkldgdet",
         L"mkldgdet: cannot work in directory " + dir + L"\\missing: ", 2},
        {"in-use", L"", nullptr, L"mkldgdet", L"mkldgdet: The data in ", 4},
        {"fatal-start", L"", L"open:1:5", L"mkldgdet Fatal Error", L"", 1},
    };
    for (const auto& c : cases) {
        std::printf("-- %s\n", c.name);
        DWORD holderPid = 0;
        HANDLE holderThread = nullptr, holder = nullptr;
        if (std::string(c.name) == "in-use") {
            // A first instance holds the data while it asks its question.
            holder = start(exe, dir, &holderPid, &holderThread);
            if (!holder || !waitForWindow(holderPid, L"WARNING!", L"It is very important"))
                return 1;
        }
        SetEnvironmentVariableW(L"MKLDGDET_FAULT", c.fault);
        DWORD pid = 0;
        HANDLE thread = nullptr;
        HANDLE process = start(exe, dir, &pid, &thread, c.args, true);
        SetEnvironmentVariableW(L"MKLDGDET_FAULT", nullptr);
        if (!process) return 1;
        CloseHandle(thread);
        HWND box = waitForWindow(pid, c.caption, c.prefix);
        if (!box) {
            TerminateProcess(process, 3);
            return 1;
        }
        if (holder) {
            screenshot(L"in-use", box);
            pressAndExpectExit(box, IDOK, process, c.status);
            HWND warning = waitForWindow(holderPid, L"WARNING!", L"It is very important");
            CloseHandle(holderThread);
            if (warning) pressAndExpectExit(warning, IDNO, holder, 2);
            continue;
        }
        if (c.fault) {
            std::printf("Message: %s\n", narrow(textOf(GetDlgItem(box, 1010))).c_str());
            screenshot(L"fatal-start", box);
        } else {
            std::printf("message: %s\n", narrow(textOf(GetDlgItem(box, 0xFFFF))).c_str());
        }
        pressAndExpectExit(box, IDOK, process, c.status);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(
            stderr,
            "usage: dialog_driver run|during|fatal|backups|refusals MKLDGDET DATA_DIR SHOT_DIR\n");
        return 2;
    }
    const std::wstring scenario = argv[1];
    g_shotDir = argv[4];
    if (scenario == L"refusals") return scenarioRefusals(argv[2], argv[3]) != 0 || g_failures;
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
