#include "app/runApplication.h"

#include <cctype>
#include <iostream>
#include <memory>

#include "app/CommandLine.h"
#include "app/DialogChoice.h"
#include "app/DialogHooks.h"
#include "app/LedgerDetailCheck.h"
#include "app/Recovery.h"
#include "app/RunProcedure.h"
#include "common/cmdline.h"
#include "common/error.h"
#include "data/DataDirLock.h"
#include "data/EngineCalls.h"
#include "platform/error_text.h"
#include "platform/file.h"
#include "platform/system.h"

namespace app {
namespace {

constexpr int kExitNoRun = 2;

// The executable's name without directory and without a ".exe" ending.
std::string baseName(const char* path) {
    std::string p = path ? path : "";
    size_t slash = p.find_last_of("/\\");
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.size() > 4) {
        std::string ending = name.substr(name.size() - 4);
        for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ending == ".exe") name.resize(name.size() - 4);
    }
    return name.empty() ? "mkldgdet" : name;
}

// Everything after the output is prepared: the command, the checks before
// the run and the run itself.
int runCommand(const CommandLine& cl, const std::string& program, AppServices services) {
    switch (cl.action) {
        case CommandLine::Action::Help:
            std::cout << usageText(program);
            return 0;
        case CommandLine::Action::Version:
            std::cout << common::versionText(program, MK_VERSION, MK_COPYRIGHT_HOLDER);
            return 0;
        case CommandLine::Action::Usage:
            std::cerr << common::usageErrorText(program, cl.error);
            return kExitNoRun;
        case CommandLine::Action::Run:
        case CommandLine::Action::Restore:
        case CommandLine::Action::Check:
            break;
    }
    common::setAppTitle(program);
    if (!cl.directory.empty() && !platform::changeDirectory(cl.directory)) {
        std::cerr << program << ": cannot work in directory " << cl.directory << ": "
                  << platform::errorText(platform::lastError()) << '\n';
        return kExitNoRun;
    }
    // One program at a time on the data, from before the first check to
    // the end of the process.
    platform::DirectoryLock lock;
    std::string refusal;
    // A check changes no data file, but it makes the engine's files and its
    // scratch folder in the directory: it holds the directory alone too.
    int refusedStatus = kExitNoRun;
    if (!data::lockDataDirectory(lock, "", false, &refusal, &refusedStatus)) {
        std::cerr << program << ": " << refusal << '\n';
        return refusedStatus;
    }
    if (cl.action == CommandLine::Action::Restore) return restoreCommand(std::cout, std::cerr);
    const int jobs = cl.jobs > 0 ? cl.jobs : defaultJobs();
    if (cl.action == CommandLine::Action::Check)
        return checkCommand({cl.report, cl.firstClient, cl.lastClient, jobs}, std::cout, std::cerr);
    setRebuildJobs(jobs);

    std::unique_ptr<DialogBackend> backend = makeDialogBackend(cl.assumeYes, program);
    installDialogHooks(backend.get());
    services.offerRestore = !cl.assumeYes;
    MkLdgDetApp theApp(*backend, std::move(services));
    theApp.InitInstance();
    int status = theApp.ExitInstance();
    if (cl.stats) std::cerr << program << ": " << data::engineCalls().summary() << '\n';
    backend->farewell(status);
    backend->shutdown();
    installDialogHooks(nullptr);
    return status;
}

}  // namespace

int runApplication(int argc, char** argv, AppServices services) {
    const std::string program = baseName(argc > 0 ? argv[0] : nullptr);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine cl = parseCommandLine(args);
    std::unique_ptr<CollectedMessages> collected = prepareConsoleOutput(program);
    // A closed pipe on standard error (mkldgdet ... 2>&1 | head) is no
    // reason to stop a run half way and leave its backups behind.
    platform::ignoreBrokenPipes();
    const int status = runCommand(cl, program, std::move(services));
    if (collected) collected->finish(status);
    return status;
}

}  // namespace app
