#include "app/TerminalBackend.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "app/PlainBackend.h"
#include "app/wrapText.h"
#include "common/ui.h"
#include "platform/terminal.h"

namespace app {
namespace term = platform::terminal;
namespace {

constexpr int kMainWidth = 72;
constexpr int kMainHeight = 13;
constexpr int kLabelWidth = 17;  // "Current Client:" and two blanks

std::string buttonText(const std::string& text) {
    return "[ " + text + " ]";
}

unsigned buttonAttrs(bool enabled, bool focused, bool isDefault) {
    if (!enabled) return term::kDim;
    unsigned attrs = isDefault ? term::kBold : term::kNormal;
    if (focused) attrs |= term::kReverse;
    return attrs;
}

void drawCaption(int row, int left, int width, const std::string& caption) {
    std::string text = " " + caption + " ";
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

}  // namespace

TerminalBackend::~TerminalBackend() {
    shutdown();
}

bool TerminalBackend::open() {
    return term::start();
}

void TerminalBackend::shutdown() {
    mainShown_ = false;
    term::stop();
}

void TerminalBackend::redraw() {
    term::clearScreen();
    if (mainShown_) drawMain();
    if (box_ != nullptr) drawBox(*box_);
    term::flush();
}

void TerminalBackend::drawMain() {
    term::Size screen = term::size();
    int width = std::min(kMainWidth, screen.cols);
    int top = std::max(0, (screen.rows - kMainHeight) / 2);
    int left = std::max(0, (screen.cols - width) / 2);
    term::frame(top, left, kMainHeight, width);
    drawCaption(top, left, width, main_.caption);

    int labelCol = left + 3;
    int valueCol = labelCol + kLabelWidth;
    int valueWidth = std::max(0, left + width - 2 - valueCol);
    term::put(top + 2, labelCol, "Status:");
    term::put(top + 2, valueCol, main_.status.substr(0, static_cast<size_t>(valueWidth)));
    term::put(top + 4, labelCol, "Current Client:");
    term::put(top + 4, valueCol, main_.currentClient.substr(0, static_cast<size_t>(valueWidth)));

    // The bar: [#####     ] 37%
    int barWidth = std::max(1, width - 6 - 7);
    int span = main_.progressHigh - main_.progressLow;
    int percent = span > 0 ? (main_.progress - main_.progressLow) * 100 / span : 0;
    int filled = barWidth * percent / 100;
    std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(barWidth - filled), ' ') + "]";
    term::put(top + 6, labelCol, bar);
    term::put(top + 6, labelCol + barWidth + 3, std::to_string(percent) + "%");

    std::string start = buttonText(main_.start.text);
    std::string cancel = buttonText(main_.cancel.text);
    int center = left + width / 2;
    term::put(top + 9, center - 3 - static_cast<int>(start.size()), start,
              buttonAttrs(main_.start.enabled, main_.focus == DlgButton::Start,
                          main_.defaultButton == DlgButton::Start));
    term::put(top + 9, center + 3, cancel,
              buttonAttrs(main_.cancel.enabled, main_.focus == DlgButton::Cancel,
                          main_.defaultButton == DlgButton::Cancel));
    if (main_.start.enabled || main_.cancel.enabled) {
        term::put(top + kMainHeight - 2, labelCol, "Tab: next button   Enter: press   Esc: cancel",
                  term::kDim);
    }
}

void TerminalBackend::drawBox(Box& box) {
    term::Size screen = term::size();
    int maxInner = std::max(10, screen.cols - 8);
    int inner = static_cast<int>(box.caption.size()) + 4;
    for (const std::string& line : wrapText(box.text, maxInner)) {
        inner = std::max(inner, static_cast<int>(line.size()));
    }
    int buttonsWidth = 0;
    for (const std::string& b : box.buttons) buttonsWidth += static_cast<int>(b.size()) + 6;
    inner = std::min(maxInner, std::max({inner, buttonsWidth, 20}));
    std::vector<std::string> lines = wrapText(box.text, inner);
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();

    int visible = std::clamp(screen.rows - 7, 1, static_cast<int>(lines.size()));
    size_t maxScroll = lines.size() - static_cast<size_t>(visible);
    box.scroll = std::min(box.scroll, maxScroll);

    int width = inner + 4;
    int height = visible + 5;
    int top = std::max(0, (screen.rows - height) / 2);
    int left = std::max(0, (screen.cols - width) / 2);
    std::string blank(static_cast<size_t>(width), ' ');
    for (int r = 0; r < height; ++r) term::put(top + r, left, blank);
    term::frame(top, left, height, width, term::kBold);
    drawCaption(top, left, width, box.caption);
    for (int i = 0; i < visible; ++i) {
        term::put(top + 2 + i, left + 2, lines[box.scroll + static_cast<size_t>(i)]);
    }
    if (box.scroll > 0) term::put(top + 1, left + width - 8, "(more)", term::kDim);
    if (box.scroll < maxScroll)
        term::put(top + 2 + visible, left + width - 8, "(more)", term::kDim);

    int col = left + (width - buttonsWidth + 4) / 2;
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        std::string text = buttonText(box.buttons[i]);
        term::put(top + height - 2, col, text, buttonAttrs(true, i == box.focus, i == box.focus));
        col += static_cast<int>(text.size()) + 2;
    }
}

size_t TerminalBackend::runBox(Box& box) {
    Box* outer = box_;
    box_ = &box;
    size_t pressed = box.escapeButton;
    for (bool done = false; !done;) {
        redraw();
        term::Input in = term::readKey(-1);
        size_t count = box.buttons.size();
        if (movesFocus(in.key)) {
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
        } else if (in.key == term::Key::Escape) {
            pressed = box.escapeButton;
            done = true;
        } else if (in.key == term::Key::Char) {
            for (size_t i = 0; i < count; ++i) {
                if (std::tolower(in.ch) == std::tolower(box.buttons[i][0])) {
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
    box.focus = defaultNo ? 1 : 0;
    box.escapeButton = 1;  // Escape never answers Yes
    return runBox(box) == 0;
}

void TerminalBackend::fatalError(const common::ErrorReport& report) {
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
    shutdown();
}

DlgButton TerminalBackend::runMainDialog(MainDlgView& view) {
    main_ = view;
    mainShown_ = true;
    while (true) {
        redraw();
        term::Input in = term::readKey(-1);
        if (movesFocus(in.key)) {
            DlgButton other =
                main_.focus == DlgButton::Start ? DlgButton::Cancel : DlgButton::Start;
            const ButtonView& target = other == DlgButton::Start ? main_.start : main_.cancel;
            if (target.enabled) main_.focus = other;
            view.focus = main_.focus;
        } else if (in.key == term::Key::Enter) {
            return main_.focus;
        } else if (in.key == term::Key::Escape) {
            return DlgButton::Cancel;
        }
    }
}

void TerminalBackend::mainDialogChanged(const MainDlgView& view) {
    main_ = view;
    if (mainShown_) redraw();
}

void TerminalBackend::pumpEvents() {
    // During the run the buttons are disabled: every key but a resize is
    // dropped.
    while (term::readKey(0).key != term::Key::None) {
    }
    redraw();
}

void TerminalBackend::closeMainDialog() {
    mainShown_ = false;
    redraw();
}

}  // namespace app
