// What differs between the operating systems in how the program meets its
// user: which dialog backend a run gets, and where --help, --version and the
// plain dialogs write. One implementation per system, chosen at build time
// (posix_dialogs.cpp, win32_dialogs.cpp).
#pragma once

#include <memory>
#include <string>

#include "app/DialogBackend.h"

namespace app {

// Where messages go that are written to standard error before or outside
// the dialogs, when standard error does not reach the user. finish() shows
// what was collected; status is the program's exit status.
class CollectedMessages {
  public:
    virtual ~CollectedMessages() = default;
    virtual void finish(int status) = 0;
};

// Makes standard output and standard error reach the user before anything
// is written: a windowed program attaches to the console it was started
// from, when there is one and the streams are not redirected already. With
// no console at all it returns what collects the messages for program's
// windows; otherwise null.
std::unique_ptr<CollectedMessages> prepareConsoleOutput(const std::string& program);

// The backend for a run: with assumeYes the plain one on standard error;
// otherwise the system's own dialogs, or the plain one (every question
// answered by default) when they cannot be shown. program names the
// executable in messages.
std::unique_ptr<DialogBackend> makeDialogBackend(bool assumeYes, const std::string& program);

}  // namespace app
