/*
 * Routes message boxes and confirmations through hooks held in two file-level pointers that
 * setMessageBoxHook and setConfirmHook replace; with no hook, text goes to standard error as
 * "caption: text".
 */
#include "common/ui.h"

#include <cstdio>

#include "common/error.h"

namespace common {
namespace {
MessageBoxHook g_messageBoxHook = nullptr;
ConfirmHook g_confirmHook = nullptr;

std::string captionOrTitle(const char* caption) {
    return caption ? caption : appTitle();
}

void printText(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}
}  // namespace

void setMessageBoxHook(MessageBoxHook hook) {
    g_messageBoxHook = hook;
}
void setConfirmHook(ConfirmHook hook) {
    g_confirmHook = hook;
}

int MsgBox(const std::string& text, int style, const char* caption) {
    if (g_messageBoxHook) {
        // The hook's return value is ignored; MsgBox reports 1 either way.
        g_messageBoxHook(text, style, captionOrTitle(caption));
    } else {
        printText(captionOrTitle(caption), text);
    }
    return 1;
}

int confirmMsg(const std::string& text, const char* caption, int defaultNo) {
    if (g_confirmHook) return g_confirmHook(text, captionOrTitle(caption), defaultNo != 0) ? 1 : 0;
    printText(captionOrTitle(caption), text);
    // Without a hook no question is asked: a non-zero defaultNo answers No (0), and zero answers
    // Yes (1).
    return defaultNo ? 0 : 1;
}

}  // namespace common
