#include <cstdio>
#include <iostream>

#include "app/DialogChoice.h"
#include "app/PlainBackend.h"
#include "app/Win32Backend.h"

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

}  // namespace

// A windowed program starts without standard streams unless its caller
// redirected them. The ones missing go to the console of the parent
// process, when it has one.
void prepareConsoleOutput() {
    const bool out = usable(STD_OUTPUT_HANDLE);
    const bool err = usable(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out && std::freopen("CONOUT$", "w", stdout)) std::cout.clear();
    if (!err && std::freopen("CONOUT$", "w", stderr)) std::cerr.clear();
}

std::unique_ptr<DialogBackend> makeDialogBackend(bool assumeYes, const std::string&) {
    if (assumeYes) return std::make_unique<PlainBackend>(std::cerr, true);
    return std::make_unique<Win32Backend>();
}

}  // namespace app
