#include "app/DialogHooks.h"

#include "common/ui.h"

namespace app {
namespace {

DialogBackend* g_backend = nullptr;

int showMessageBox(const std::string& text, int style, const std::string& caption) {
    g_backend->messageBox(text, style, caption);
    return 1;
}

int showConfirm(const std::string& text, const std::string& caption, bool defaultNo) {
    return g_backend->confirm(text, caption, defaultNo) ? 1 : 0;
}

// The handler ends the process after this returns, so the terminal has to
// be back to normal here.
void showFatalError(const common::ErrorReport& report) {
    g_backend->fatalError(report);
    g_backend->shutdown();
}

}  // namespace

void installDialogHooks(DialogBackend* backend) {
    g_backend = backend;
    common::setMessageBoxHook(backend ? showMessageBox : nullptr);
    common::setConfirmHook(backend ? showConfirm : nullptr);
    common::setFatalDialogHook(backend ? showFatalError : nullptr);
}

}  // namespace app
