// What differs between the operating systems in how the program meets its
// user: which dialog backend a run gets, and where --help, --version and the
// plain dialogs write. One implementation per system, chosen at build time
// (posix_dialogs.cpp, win32_dialogs.cpp).
#pragma once

#include <memory>
#include <string>

#include "app/DialogBackend.h"

namespace app {

// Makes standard output and standard error reach the user before anything
// is written: a windowed program attaches to the console it was started
// from, when there is one and the streams are not redirected already.
void prepareConsoleOutput();

// The backend for a run: with assumeYes the plain one on standard error;
// otherwise the system's own dialogs, or the plain one (every question
// answered by default) when they cannot be shown. program names the
// executable in messages.
std::unique_ptr<DialogBackend> makeDialogBackend(bool assumeYes, const std::string& program);

}  // namespace app
