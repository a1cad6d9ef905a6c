#include <cstdio>
#include <iostream>
#include <sstream>

#include "app/DialogChoice.h"
#include "app/DialogHooks.h"
#include "app/PlainBackend.h"
#include "app/Win32Backend.h"
#include "common/ui.h"

// After the program's headers: windows.h defines FILE_OPEN and FILE_CREATE,
// names the error codes use.
// clang-format off
#include <windows.h>
// clang-format on

namespace app {
namespace {

bool usable(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// Started from the desktop, the program has neither a console nor standard
// error: what it writes there is kept and shown in one message box with the
// program's caption at the end, and message boxes, questions and a fatal
// error before the main dialog are shown as windows.
class MessageBoxMessages : public CollectedMessages {
  public:
    explicit MessageBoxMessages(std::string caption)
        : caption_(std::move(caption)), before_(std::cerr.rdbuf(text_.rdbuf())) {
        std::cerr.clear();
        common::setAppTitle(caption_);
        installDialogHooks(&windows_);
    }
    ~MessageBoxMessages() override {
        installDialogHooks(nullptr);
        std::cerr.rdbuf(before_);
    }

    void finish(int status) override {
        std::cerr.flush();
        const std::string text = text_.str();
        text_.str("");
        if (text.empty()) return;
        windows_.messageBox(text, status != 0 ? common::kMsgIconError : 0, caption_);
    }

  private:
    std::string caption_;
    std::ostringstream text_;
    std::streambuf* before_;
    Win32Backend windows_;
};

}  // namespace

// A windowed program starts without standard streams unless its caller
// redirected them. The ones missing go to the console of the parent
// process, when it has one.
std::unique_ptr<CollectedMessages> prepareConsoleOutput(const std::string& program) {
    const bool out = usable(STD_OUTPUT_HANDLE);
    const bool err = usable(STD_ERROR_HANDLE);
    if (out && err) return nullptr;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return err ? nullptr : std::make_unique<MessageBoxMessages>(program);
    if (!out && std::freopen("CONOUT$", "w", stdout)) std::cout.clear();
    if (!err && std::freopen("CONOUT$", "w", stderr)) std::cerr.clear();
    return nullptr;
}

std::unique_ptr<DialogBackend> makeDialogBackend(bool assumeYes, const std::string&) {
    if (assumeYes) return std::make_unique<PlainBackend>(std::cerr, true);
    return std::make_unique<Win32Backend>();
}

}  // namespace app
