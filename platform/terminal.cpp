/*
 * Drives the terminal through curses. start() saves the terminal modes, opens a curses screen and
 * builds a byte string that leaves full-screen mode from terminfo capabilities. It then installs
 * handlers that send those bytes on a fatal signal. stop() puts the handlers and the terminal
 * back. The drawing and key calls do nothing until start() has succeeded, and put() and frame()
 * clip to the screen.
 */
#include "platform/terminal.h"

#include <curses.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform::terminal {
namespace {

// Not null exactly while started. Every public call checks it first.
SCREEN* g_screen = nullptr;

// What the signal handler needs to undo the full-screen mode with
// async-signal-safe calls only: the terminal modes from before start() and
// the control sequences that leave the full screen.
struct termios g_savedModes;
bool g_haveSavedModes = false;
// A fixed buffer, so the handler needs no allocation.
char g_leaveSequence[256];
size_t g_leaveLength = 0;

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Holds one saved action per entry of kSignals, matched by index, so stop() can put each back.
struct sigaction g_previousActions[sizeof(kSignals) / sizeof(kSignals[0])];

void appendCapability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    // tigetstr answers (char*)-1 for a name that is not a string capability.
    if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) return;
    size_t len = std::strlen(value);
    // A capability that would not fit is dropped, but a shorter later one can still be added. For
    // example, with 250 bytes used, a 10-byte value is skipped.
    if (g_leaveLength + len > sizeof(g_leaveSequence)) return;
    std::copy_n(value, len, g_leaveSequence + g_leaveLength);
    g_leaveLength += len;
}

// The signal is blocked while this runs, so the raise only takes effect when the handler returns.
// It then takes the default action, not the one saved in g_previousActions.
void restoreFromSignal(int sig) {
    if (g_leaveLength > 0) {
        ssize_t unused = ::write(STDOUT_FILENO, g_leaveSequence, g_leaveLength);
        (void)unused;
    }
    if (g_haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedModes);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void installSignalHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = restoreFromSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
        ::sigaction(kSignals[i], &action, &g_previousActions[i]);
    }
}

void restoreSignalHandlers() {
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
        ::sigaction(kSignals[i], &g_previousActions[i], nullptr);
    }
}

// Bits other than the four known ones are ignored. For example, kBold|kReverse (3) gives
// A_BOLD|A_REVERSE.
attr_t toCurses(unsigned attrs) {
    attr_t a = A_NORMAL;
    if (attrs & kBold) a |= A_BOLD;
    if (attrs & kReverse) a |= A_REVERSE;
    if (attrs & kDim) a |= A_DIM;
    if (attrs & kUnderline) a |= A_UNDERLINE;
    return a;
}

}  // namespace

bool start() {
    if (g_screen != nullptr) return true;
    // The modes are read before newterm changes them, so the handler restores the state from
    // before start().
    g_haveSavedModes = ::tcgetattr(STDIN_FILENO, &g_savedModes) == 0;
    g_screen = newterm(nullptr, stdout, stdin);
    if (g_screen == nullptr) return false;
    set_term(g_screen);
    cbreak();
    noecho();
    // With nonl, Enter arrives as '\r', which readKey also maps to Key::Enter.
    nonl();
    keypad(stdscr, TRUE);
    // curses waits 25 ms after an Escape byte to tell a lone Escape from the start of a key
    // sequence.
    set_escdelay(25);
    curs_set(0);
    g_leaveLength = 0;
    // The order undoes the session: reset attributes, show the cursor, leave keypad mode, then
    // leave the alternate screen.
    appendCapability("sgr0");
    appendCapability("cnorm");
    appendCapability("rmkx");
    appendCapability("rmcup");
    installSignalHandlers();
    return true;
}

void stop() {
    if (g_screen == nullptr) return;
    // The handlers go back first, so from here on a signal gets the action it had before start().
    restoreSignalHandlers();
    curs_set(1);
    endwin();
    delscreen(g_screen);
    g_screen = nullptr;
    std::fflush(stdout);
}

bool started() {
    return g_screen != nullptr;
}

Size size() {
    if (g_screen == nullptr) return {};
    return {LINES, COLS};
}

void clearScreen() {
    if (g_screen != nullptr) werase(stdscr);
}

void put(int row, int col, std::string_view text, unsigned attrs) {
    if (g_screen == nullptr || row < 0 || row >= LINES || col >= COLS) return;
    if (col < 0) {
        // A negative column cuts that many characters off the front. For example, col -3 with
        // "hello" draws "lo" at column 0.
        if (static_cast<size_t>(-col) >= text.size()) return;
        text.remove_prefix(static_cast<size_t>(-col));
        col = 0;
    }
    // For example, with COLS 80 and col 78, "abcd" is cut to "ab".
    size_t room = static_cast<size_t>(COLS - col);
    if (text.size() > room) text = text.substr(0, room);
    attr_t a = toCurses(attrs);
    attron(a);
    // The last cell of the screen cannot be written without scrolling in
    // some terminals; curses reports that as an error, which does no harm.
    mvaddnstr(row, col, text.data(), static_cast<int>(text.size()));
    attroff(a);
}

void frame(int row, int col, int rows, int cols, unsigned attrs) {
    if (g_screen == nullptr || rows < 2 || cols < 2) return;
    attr_t a = toCurses(attrs);
    attron(a);
    // Each cell is checked on its own, so a frame partly off the screen still draws its visible
    // part.
    auto at = [](int r, int c, chtype ch) {
        if (r >= 0 && r < LINES && c >= 0 && c < COLS) mvaddch(r, c, ch);
    };
    for (int c = col + 1; c < col + cols - 1; ++c) {
        at(row, c, ACS_HLINE);
        at(row + rows - 1, c, ACS_HLINE);
    }
    for (int r = row + 1; r < row + rows - 1; ++r) {
        at(r, col, ACS_VLINE);
        at(r, col + cols - 1, ACS_VLINE);
    }
    at(row, col, ACS_ULCORNER);
    at(row, col + cols - 1, ACS_URCORNER);
    at(row + rows - 1, col, ACS_LLCORNER);
    at(row + rows - 1, col + cols - 1, ACS_LRCORNER);
    attroff(a);
}

void flush() {
    if (g_screen != nullptr) refresh();
}

Input readKey(int timeoutMs) {
    if (g_screen == nullptr) return {};
    timeout(timeoutMs < 0 ? -1 : timeoutMs);
    int ch = getch();
    switch (ch) {
        case ERR:
            return {Key::None, 0};
        case '\r':
        case '\n':
        case KEY_ENTER:
            return {Key::Enter, 0};
        case 27:
            return {Key::Escape, 0};
        case '\t':
            return {Key::Tab, 0};
        case KEY_BTAB:
            return {Key::BackTab, 0};
        case KEY_LEFT:
            return {Key::Left, 0};
        case KEY_RIGHT:
            return {Key::Right, 0};
        case KEY_UP:
            return {Key::Up, 0};
        case KEY_DOWN:
            return {Key::Down, 0};
        case KEY_PPAGE:
            return {Key::PageUp, 0};
        case KEY_NPAGE:
            return {Key::PageDown, 0};
        case KEY_HOME:
            return {Key::Home, 0};
        case KEY_END:
            return {Key::End, 0};
        case KEY_RESIZE:
            return {Key::Resize, 0};
        default:
            break;
    }
    // Only printable ASCII (32 to 126) counts as Char. Any other code goes out as Other with its
    // raw value.
    if (ch >= 32 && ch < 127) return {Key::Char, ch};
    return {Key::Other, ch};
}

}  // namespace platform::terminal
