/*
 * Renders the program's dialogs on a character terminal: the main dialog with its status, current
 * client, progress bar and two buttons, and modal boxes for messages, questions and fatal errors
 * drawn over it. Every redraw clears the screen and lays everything out again at the current
 * terminal size, so a resize shows at the next key or pump. runBox and runMainDialog loop reading
 * a key and redrawing; runBox saves the box it covers and puts it back, so boxes nest. farewell
 * collects the final text, which shutdown prints to standard output after stopping the terminal.
 */
#include "app/TerminalBackend.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "app/PlainBackend.h"
#include "app/wrapText.h"
#include "common/error.h"
#include "common/ui.h"
#include "platform/terminal.h"

namespace app {
namespace term = platform::terminal;
namespace {

// The widest the main dialog gets; a narrower screen shrinks it to the screen's width.
constexpr int kMainWidth = 72;
constexpr int kLabelWidth = 17;  // "Current Client:" and two blanks

std::string buttonText(const std::string& text) {
    return "[ " + text + " ]";
}

unsigned buttonAttrs(bool enabled, bool focused, bool isDefault) {
    // A disabled button is only dimmed; the default is bold and the focused one reversed, and the
    // two combine.
    if (!enabled) return term::kDim;
    unsigned attrs = isDefault ? term::kBold : term::kNormal;
    if (focused) attrs |= term::kReverse;
    return attrs;
}

void drawCaption(int row, int left, int width, const std::string& caption) {
    std::string text = " " + caption + " ";
    // Centres the padded caption on the top frame line, at least one column in; text wider than
    // width minus 2 is cut, e.g. width 20 shows at most 18 characters.
    int col = left + std::max(1, (width - static_cast<int>(text.size())) / 2);
    term::put(row, col, text.substr(0, static_cast<size_t>(std::max(0, width - 2))), term::kBold);
}

bool movesFocus(term::Key key) {
    return key == term::Key::Tab || key == term::Key::BackTab || key == term::Key::Left ||
           key == term::Key::Right;
}

bool movesBack(term::Key key) {
    return key == term::Key::BackTab || key == term::Key::Left;
}

char lowerChar(int c) {
    return static_cast<char>(std::tolower(c));
}

bool cancels(const term::Input& in) {
    // Escape, or q in either case.
    return in.key == term::Key::Escape || (in.key == term::Key::Char && lowerChar(in.ch) == 'q');
}

// What a user of the terminal is told after the dialogs about how the
// program ended.
std::string exitStatusMeaning(int status) {
    // 0 is a completed run, 1 a fatal error, and any other value is read as an ending without a
    // run.
    switch (status) {
        case 0:
            return "the run completed";
        case 1:
            return "a fatal error stopped the run (see vxerror.log); the backups it left "
                   "block the next run until --restore puts them back";
        default:
            return "the program ended without a run; the data was not changed";
    }
}

}  // namespace

TerminalBackend::~TerminalBackend() {
    // shutdown clears farewell_ after printing it, so this call prints nothing when an earlier
    // shutdown already did.
    shutdown();
}

bool TerminalBackend::open() {
    return term::start();
}

std::vector<std::string> TerminalBackend::keyHints(const Box& box) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        const std::string& text = box.buttons[i];
        // Each button is keyed by its first letter, lowercased; the escape button also lists q and
        // Esc, leaving out q when that is already its letter, e.g. an escape button "No" gives "n,
        // q, Esc: No".
        std::string key(1, lowerChar(text[0]));
        if (i == box.escapeButton) key += key == "q" ? ", Esc" : ", q, Esc";
        key += ": ";
        key += text;
        keys.push_back(std::move(key));
    }
    keys.push_back("Enter: press");
    return keys;
}

void TerminalBackend::farewell(int exitStatus) {
    // The last status, unless the last message repeats it ("Program
    // Finished - 5 Ledger Detail Records Created" after the status "5 Ledger
    // Detail Records Created"), then the last message and the exit status.
    std::vector<std::string> parts;
    // Text already held in farewell_, such as the fatal error line, comes first.
    if (!farewell_.empty()) parts.push_back(farewell_);
    if (!main_.status.empty() && lastMessage_.find(main_.status) == std::string::npos)
        parts.push_back("Status: " + main_.status);
    if (!lastMessage_.empty()) parts.push_back(lastMessage_);
    parts.push_back(common::appTitle() + ": exit status " + std::to_string(exitStatus) + ": " +
                    exitStatusMeaning(exitStatus));
    // Each broken at blanks for the terminal's width, as the boxes were.
    farewell_.clear();
    // Width is one less than the last drawn screen width, never below 20; e.g. 80 columns wrap at
    // 79.
    for (const std::string& part : parts)
        for (const std::string& line : reflowText(part, std::max(20, lastCols_ - 1)))
            farewell_ += line + "\n";
}

void TerminalBackend::shutdown() {
    mainShown_ = false;
    term::stop();
    if (!farewell_.empty()) {
        std::cout << farewell_ << std::flush;
        farewell_.clear();
    }
}

void TerminalBackend::redraw() {
    term::clearScreen();
    const term::Size screen = term::size();
    // Remembered so that farewell can wrap to the last drawn width after the terminal has stopped.
    lastCols_ = screen.cols;
    // A box over the main dialog goes below it when both fit on the screen,
    // so that it covers neither the status nor the bar; otherwise it is
    // centred over the dialog.
    const int mainHeight = mainShown_ ? layoutMain().height : 0;
    const int boxHeight = box_ != nullptr ? layoutBox(*box_).height : 0;
    int mainTop = std::max(0, (screen.rows - mainHeight) / 2);
    int boxTop = std::max(0, (screen.rows - boxHeight) / 2);
    // E.g. 24 rows, main dialog 13 high, box 8: both fit, mainTop is (24-13-8)/2 = 2 and the box
    // starts at row 15.
    if (mainShown_ && box_ != nullptr && mainHeight + boxHeight <= screen.rows) {
        mainTop = (screen.rows - mainHeight - boxHeight) / 2;
        boxTop = mainTop + mainHeight;
    }
    if (mainShown_) drawMain(mainTop);
    if (box_ != nullptr) drawBox(*box_, boxTop);
    term::flush();
}

TerminalBackend::MainLayout TerminalBackend::layoutMain() const {
    const term::Size screen = term::size();
    MainLayout l;
    // The width caps at 72 or the screen's width; valueWidth takes off the frame, margins and
    // label, e.g. 72 leaves 50.
    l.width = std::min(kMainWidth, screen.cols);
    l.left = std::max(0, (screen.cols - l.width) / 2);
    const int valueWidth = std::max(1, l.width - 5 - kLabelWidth);
    l.status = reflowText(main_.status, valueWidth);
    // Hints appear only while a button is enabled, so during the run, with both disabled, the
    // dialog has no hint rows.
    if (main_.start.enabled || main_.cancel.enabled) {
        std::vector<std::string> keys;
        if (main_.start.enabled) keys.push_back("s: " + main_.start.text);
        if (main_.cancel.enabled) keys.push_back("q, Esc: " + main_.cancel.text);
        if (main_.start.enabled && main_.cancel.enabled) keys.push_back("Tab: next button");
        keys.push_back("Enter: press");
        l.hints = packItems(keys, std::max(1, l.width - 6));
    }
    // Frame, blank, status lines, blank, client, blank, bar, two blanks,
    // buttons, blank, hints, frame.
    l.height = 11 + static_cast<int>(l.status.size()) + static_cast<int>(l.hints.size());
    // Height is 11 fixed rows plus the status and hint lines, e.g. 13 for one of each.
    return l;
}

TerminalBackend::BoxLayout TerminalBackend::layoutBox(const Box& box) const {
    const term::Size screen = term::size();
    BoxLayout l;
    // The inner width stays between 10 and the screen width minus 4.
    const int maxInner = std::max(10, screen.cols - 4);
    int inner = static_cast<int>(box.caption.size()) + 4;
    for (const std::string& line : reflowText(box.text, maxInner)) {
        inner = std::max(inner, static_cast<int>(line.size()));
    }
    for (const std::string& b : box.buttons) l.buttonsWidth += static_cast<int>(b.size()) + 6;
    // Takes the largest of the caption plus 4, the longest line reflowed at the maximum, the
    // buttons' total (each label plus 6) and 20, capped at the maximum; e.g. Yes and No total
    // 9+8=17, so short text gets 20.
    inner = std::min(maxInner, std::max({inner, l.buttonsWidth, 20}));
    l.lines = reflowText(box.text, inner);
    while (l.lines.size() > 1 && l.lines.back().empty()) l.lines.pop_back();
    std::vector<std::string> keys = keyHints(box);
    l.hints = packItems(keys, inner);
    // Frame, blank, text, blank, buttons, hints, frame.
    const int room = screen.rows - 5;
    // When text and hints overflow the rows left by the frame, blanks and buttons, a scroll hint
    // goes before "Enter: press" and the hints are packed again, since it may add a row.
    if (static_cast<int>(l.lines.size() + l.hints.size()) > room) {
        keys.insert(keys.end() - 1, "Up, Down: more");
        l.hints = packItems(keys, inner);
    }
    const int hintRows = static_cast<int>(l.hints.size());
    // Visible lines are the room left after the hints, at least 1 and at most the text's count;
    // e.g. 24 rows, 2 hint rows, 40 lines: room 19, 17 visible, height 24.
    l.visible = std::clamp(room - hintRows, 1, static_cast<int>(l.lines.size()));
    l.width = inner + 4;
    l.height = l.visible + 5 + hintRows;
    return l;
}

void TerminalBackend::drawMain(int top) {
    const MainLayout layout = layoutMain();
    const int width = layout.width;
    const int left = layout.left;
    const int labelCol = left + 3;
    const int valueCol = labelCol + kLabelWidth;
    const int valueWidth = std::max(1, left + width - 2 - valueCol);
    const std::vector<std::string>& status = layout.status;
    const std::vector<std::string>& hints = layout.hints;
    term::frame(top, left, layout.height, width);
    drawCaption(top, left, width, main_.caption);

    int row = top + 2;
    term::put(row, labelCol, "Status:");
    for (const std::string& line : status) term::put(row++, valueCol, line);
    ++row;
    term::put(row, labelCol, "Current Client:");
    term::put(row, valueCol, main_.currentClient.substr(0, static_cast<size_t>(valueWidth)));
    row += 2;

    // The bar: [#####     ] 37%
    int barWidth = std::max(1, width - 6 - 7);
    int span = main_.progressHigh - main_.progressLow;
    // Percent is measured from progressLow across the span, 0 when the span is not positive; e.g.
    // low 0, high 200, progress 74 gives 37%, and at width 72 the bar has 59 cells, 21 of them
    // filled.
    int percent = span > 0 ? (main_.progress - main_.progressLow) * 100 / span : 0;
    int filled = barWidth * percent / 100;
    std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(barWidth - filled), ' ') + "]";
    term::put(row, labelCol, bar);
    // Three columns past the bar's inner width puts the percent one blank after the closing
    // bracket.
    term::put(row, labelCol + barWidth + 3, std::to_string(percent) + "%");
    row += 3;

    std::string start = buttonText(main_.start.text);
    std::string cancel = buttonText(main_.cancel.text);
    int center = left + width / 2;
    // Start ends three columns left of centre and Cancel begins three columns right of it.
    term::put(row, center - 3 - static_cast<int>(start.size()), start,
              buttonAttrs(main_.start.enabled, main_.focus == DlgButton::Start,
                          main_.defaultButton == DlgButton::Start));
    term::put(row, center + 3, cancel,
              buttonAttrs(main_.cancel.enabled, main_.focus == DlgButton::Cancel,
                          main_.defaultButton == DlgButton::Cancel));
    row += 2;
    for (const std::string& line : hints) term::put(row++, labelCol, line, term::kDim);
}

void TerminalBackend::drawBox(Box& box, int top) {
    const term::Size screen = term::size();
    const BoxLayout l = layoutBox(box);
    const int visible = l.visible;
    const int width = l.width;
    const int height = l.height;
    // visible never exceeds the line count, so this does not wrap; a scroll past the end, as
    // runBox's Down and PageDown leave it, is pulled back here.
    const size_t maxScroll = l.lines.size() - static_cast<size_t>(visible);
    box.scroll = std::min(box.scroll, maxScroll);

    const int left = std::max(0, (screen.cols - width) / 2);
    std::string blank(static_cast<size_t>(width), ' ');
    // The whole box area is blanked first so the main dialog does not show through.
    for (int r = 0; r < height; ++r) term::put(top + r, left, blank);
    term::frame(top, left, height, width, term::kBold);
    drawCaption(top, left, width, box.caption);
    for (int i = 0; i < visible; ++i) {
        term::put(top + 2 + i, left + 2, l.lines[box.scroll + static_cast<size_t>(i)]);
    }
    // The "(more)" marks above and below the text show that lines are hidden in that direction.
    if (box.scroll > 0) term::put(top + 1, left + width - 8, "(more)", term::kDim);
    if (box.scroll < maxScroll)
        term::put(top + 2 + visible, left + width - 8, "(more)", term::kDim);

    int col = left + (width - l.buttonsWidth + 4) / 2;
    const int buttonRow = top + 3 + visible;
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        std::string text = buttonText(box.buttons[i]);
        // In a box the focused button is also the default, so it is drawn both bold and reversed.
        term::put(buttonRow, col, text, buttonAttrs(true, i == box.focus, i == box.focus));
        col += static_cast<int>(text.size()) + 2;
    }
    for (size_t i = 0; i < l.hints.size(); ++i)
        term::put(buttonRow + 1 + static_cast<int>(i), left + 2, l.hints[i], term::kDim);
}

size_t TerminalBackend::runBox(Box& box) {
    // The covered box is saved and put back at the end, so a box opened over another leaves the
    // outer one on screen.
    Box* outer = box_;
    box_ = &box;
    size_t pressed = box.escapeButton;
    for (bool done = false; !done;) {
        redraw();
        term::Input in = term::readKey(-1);
        size_t count = box.buttons.size();
        if (movesFocus(in.key)) {
            // Adding count minus 1 steps back with wrap-around; with two buttons any focus key
            // toggles between them.
            box.focus = (box.focus + (movesBack(in.key) ? count - 1 : 1)) % count;
        } else if (in.key == term::Key::Up && box.scroll > 0) {
            --box.scroll;
        } else if (in.key == term::Key::Down) {
            ++box.scroll;  // drawBox keeps it within the text
        } else if (in.key == term::Key::PageUp) {
            box.scroll -= std::min<size_t>(box.scroll, 10);
        } else if (in.key == term::Key::PageDown) {
            box.scroll += 10;
        } else if (in.key == term::Key::Enter) {
            pressed = box.focus;
            done = true;
        } else if (cancels(in)) {
            pressed = box.escapeButton;
            done = true;
        } else if (in.key == term::Key::Char) {
            for (size_t i = 0; i < count; ++i) {
                // A letter matching several buttons picks the last of them, since the loop
                // continues after a match.
                if (lowerChar(in.ch) == lowerChar(box.buttons[i][0])) {
                    pressed = i;
                    done = true;
                }
            }
        }
    }
    box_ = outer;
    redraw();
    return pressed;
}

void TerminalBackend::messageBox(const std::string& text, int style, const std::string& caption) {
    lastMessage_ = text;
    while (!lastMessage_.empty() && lastMessage_.back() == '\n') lastMessage_.pop_back();
    Box box;
    box.caption = caption;
    box.text = (style & common::kMsgIconError) ? "Error: " + text : text;
    box.buttons = {"OK"};
    runBox(box);
}

bool TerminalBackend::confirm(const std::string& text, const std::string& caption, bool defaultNo) {
    Box box;
    box.caption = caption;
    box.text = text;
    box.buttons = {"Yes", "No"};
    // With defaultNo the focus starts on No, so Enter alone answers No.
    box.focus = defaultNo ? 1 : 0;
    box.escapeButton = 1;  // Escape never answers Yes
    return runBox(box) == 0;
}

void TerminalBackend::fatalError(const common::ErrorReport& report) {
    // When the terminal cannot be started, the report goes as plain text to standard error
    // instead.
    if (!term::started() && !term::start()) {
        PlainBackend(std::cerr, false).fatalError(report);
        return;
    }
    auto indent = [](const std::string& text) {
        std::string out;
        for (const std::string& line : wrapText(text, 1 << 20)) out += "  " + line + "\n";
        return out;
    };
    Box box;
    box.caption = report.caption;
    box.text = "Error Number:  " + report.errorNumber + "\nFileName:      " + report.fileName +
               "\nFunction:      " + report.function + "\n\nMessage:\n" + indent(report.message) +
               "\nFunction Traceback Path:\n" + indent(report.traceback);
    box.buttons = {"Close"};
    runBox(box);
    // The error line is set before farewell, which keeps it first; shutdown then stops the
    // terminal and prints the text at once.
    farewell_ = common::appTitle() + ": error " + report.errorNumber + ": " + report.message;
    farewell(1);
    shutdown();
}

DlgButton TerminalBackend::runMainDialog(MainDlgView& view) {
    // The dialog draws from its own copy; only the focus is written back to the caller's view.
    main_ = view;
    mainShown_ = true;
    while (true) {
        redraw();
        term::Input in = term::readKey(-1);
        if (movesFocus(in.key)) {
            DlgButton other =
                main_.focus == DlgButton::Start ? DlgButton::Cancel : DlgButton::Start;
            const ButtonView& target = other == DlgButton::Start ? main_.start : main_.cancel;
            // Focus moves only to an enabled button, so with one button disabled the focus keys
            // leave it in place.
            if (target.enabled) main_.focus = other;
            view.focus = main_.focus;
        } else if (in.key == term::Key::Enter) {
            return main_.focus;
        } else if (cancels(in) && main_.cancel.enabled) {
            return DlgButton::Cancel;
        } else if (in.key == term::Key::Char && lowerChar(in.ch) == 's' && main_.start.enabled) {
            return DlgButton::Start;
        }
    }
}

void TerminalBackend::mainDialogChanged(const MainDlgView& view) {
    // The copy is replaced on each change so the next redraw shows the new status and progress;
    // nothing is drawn until runMainDialog has shown the dialog.
    main_ = view;
    if (mainShown_) redraw();
}

void TerminalBackend::pumpEvents() {
    // During the run the buttons are disabled: every key but a resize is
    // dropped.
    while (term::readKey(0).key != term::Key::None) {
    }
    // readKey(0) drains waiting input without blocking; the redraw then picks up any new screen
    // size.
    redraw();
}

void TerminalBackend::closeMainDialog() {
    // From here redraws show only boxes, if any are open.
    mainShown_ = false;
    redraw();
}

}  // namespace app
