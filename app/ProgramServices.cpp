#include "app/ProgramServices.h"

#include <cstdio>

#include "app/LedgerDetailCheck.h"
#include "app/Recovery.h"
#include "app/RunProcedure.h"
#include "app/progress.h"
#include "common/error.h"
#include "data/CustomFileObj.h"
#include "data/Settings.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "rebuild/progress.h"

namespace app {
namespace {

// Called by the error handler on its way out. It must not raise again (a
// second entry ends the process before the error log is written), so it
// stops the engine directly and lets a failing close go: the handler is
// already reporting the failure that matters.
void shutDownEngineForFatalError() {
    if (data::databaseInitialized()) (void)data::engine().close();
    removeCheckScratchForFatalError();
    if (placingInterrupted())
        std::fputs(
            "The rebuilt ledger detail is complete but not all in place: run mkldgdet "
            "--restore (or mkldgdet again) to finish putting it in place.\n",
            stderr);
}

void showProgress(long done, long total, long created, const data::ClientIdObj& client) {
    updCurrPos(done, total, created, client.displayText());
}

}  // namespace

AppServices programServices() {
    AppServices services;
    services.initializeDatabase = [] { data::initializeDatabase(data::kSingleUser); };
    services.enableSensitiveCaseBypass = [] { data::setSensitiveCaseBypass(true); };
    services.readCustomFile = data::readCustomFile;
    // readCustomFile installs the key type and matter length itself when it
    // has read them; there is nothing left for that step to do.
    services.installClientIdRules = nullptr;
    services.runProcedure = runProcedure;
    services.shutdownDatabase = data::shutdownDatabase;
    return services;
}

void installEngineHooks() {
    common::setShutdownHook(shutDownEngineForFatalError);
    rebuild::setProgressHook(showProgress);
    rebuild::setSafePointHook(stopIfInterrupted);
}

}  // namespace app
