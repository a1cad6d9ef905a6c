// The terminal: the only code that drives the screen and reads keys. A thin
// layer of drawing primitives over the terminal library; the dialogs are
// built on top of it in app/.
//
// While started, the terminal shows a separate full screen in raw-key mode.
// stop() puts it back to its normal state; so do the signal handlers that
// start() installs for SIGINT, SIGTERM, SIGHUP and SIGQUIT before the signal
// takes its usual course.
#pragma once

#include <string_view>

namespace platform::terminal {

// Text attributes, combinable.
enum Attr : unsigned {
    kNormal = 0,
    kBold = 1u << 0,
    kReverse = 1u << 1,
    kDim = 1u << 2,
    kUnderline = 1u << 3,
};

enum class Key {
    None,  // nothing arrived within the timeout
    Char,  // a printable character (Input::ch)
    Enter,
    Escape,
    Tab,
    BackTab,
    Left,
    Right,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Resize,  // the terminal changed its size; size() has the new one
    Other,
};

struct Input {
    Key key = Key::None;
    int ch = 0;
};

struct Size {
    int rows = 0;
    int cols = 0;
};

// Takes over the terminal on standard input and output. Returns false (and
// leaves the terminal untouched) when it cannot be driven, for example when
// TERM names an unknown terminal. Calling it while started does nothing.
bool start();
// Restores the terminal's normal state. Safe to call at any time.
void stop();
bool started();

Size size();
// Blanks the whole screen (shown on the next flush()).
void clearScreen();
// Writes text at row/col; whatever lies outside the screen is cut off.
void put(int row, int col, std::string_view text, unsigned attrs = kNormal);
// Draws a line frame with the given outer size.
void frame(int row, int col, int rows, int cols, unsigned attrs = kNormal);
// Sends what was drawn to the terminal.
void flush();

// Waits up to timeoutMs for a key; a negative timeout waits without limit, 0
// only looks at what is already pending.
Input readKey(int timeoutMs);

}  // namespace platform::terminal
