#include "app/runApplication.h"

#include <iostream>
#include <memory>

#include "app/CommandLine.h"
#include "app/DialogHooks.h"
#include "app/PlainBackend.h"
#include "app/TerminalBackend.h"
#include "common/error.h"
#include "data/EngineCalls.h"
#include "platform/file.h"
#include "platform/system.h"

namespace app {
namespace {

constexpr int kExitNoRun = 2;

std::string baseName(const char* path) {
    std::string p = path ? path : "";
    size_t slash = p.find_last_of('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    return name.empty() ? "mkldgdet" : name;
}

// Interactive when both standard input and output are a terminal that can be
// driven, unless --yes asks for no questions at all.
std::unique_ptr<DialogBackend> makeBackend(bool assumeYes, const std::string& program) {
    if (!assumeYes && platform::isTerminal(0) && platform::isTerminal(1)) {
        auto terminal = std::make_unique<TerminalBackend>();
        if (terminal->open()) return terminal;
        std::cerr << program
                  << ": this terminal cannot show the dialogs (check TERM); every question "
                     "takes its default answer\n";
    }
    return std::make_unique<PlainBackend>(std::cerr, assumeYes);
}

}  // namespace

int runApplication(int argc, char** argv, AppServices services) {
    std::string program = baseName(argc > 0 ? argv[0] : nullptr);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    CommandLine cl = parseCommandLine(args);
    switch (cl.action) {
        case CommandLine::Action::Help:
            std::cout << usageText(program);
            return 0;
        case CommandLine::Action::Version:
            std::cout << program << ' ' << MK_VERSION << '\n';
            return 0;
        case CommandLine::Action::Usage:
            std::cerr << program << ": " << cl.error << '\n' << usageText(program);
            return kExitNoRun;
        case CommandLine::Action::Run:
            break;
    }
    common::setAppTitle(program);
    if (!cl.directory.empty() && !platform::changeDirectory(cl.directory)) {
        std::cerr << program << ": cannot work in directory " << cl.directory << '\n';
        return kExitNoRun;
    }

    std::unique_ptr<DialogBackend> backend = makeBackend(cl.assumeYes, program);
    installDialogHooks(backend.get());
    MkLdgDetApp theApp(*backend, std::move(services));
    theApp.InitInstance();
    int status = theApp.ExitInstance();
    if (cl.stats) std::cerr << program << ": " << data::engineCalls().summary() << '\n';
    backend->shutdown();
    installDialogHooks(nullptr);
    return status;
}

}  // namespace app
