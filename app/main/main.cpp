// mkldgdet: rebuilds the ledger-detail file of the billing data in the
// current directory.
#include "app/ProgramServices.h"
#include "app/runApplication.h"

int main(int argc, char** argv) {
    app::installEngineHooks();
    return app::runApplication(argc, argv, app::programServices());
}
