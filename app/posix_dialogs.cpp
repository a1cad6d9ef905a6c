#include <iostream>

#include "app/DialogChoice.h"
#include "app/PlainBackend.h"
#include "app/TerminalBackend.h"
#include "platform/system.h"

namespace app {

std::unique_ptr<CollectedMessages> prepareConsoleOutput(const std::string&) {
    return nullptr;
}

// Interactive when both standard input and output are a terminal that can be
// driven, unless --yes asks for no questions at all.
std::unique_ptr<DialogBackend> makeDialogBackend(bool assumeYes, const std::string& program) {
    if (!assumeYes && platform::isTerminal(0) && platform::isTerminal(1)) {
        auto terminal = std::make_unique<TerminalBackend>();
        if (terminal->open()) return terminal;
        std::cerr << program
                  << ": this terminal cannot show the dialogs (check TERM); every question "
                     "takes its default answer\n";
    }
    return std::make_unique<PlainBackend>(std::cerr, assumeYes);
}

}  // namespace app
