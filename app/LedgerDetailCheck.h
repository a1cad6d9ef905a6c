// mkldgdet --check: a dry run. Rebuilds the ledger detail into a scratch
// folder inside the data directory, compares the present ledger-detail file
// with the rebuilt one record by record, reports the differences, and removes
// the scratch folder again; nothing else in the directory changes.
#pragma once

#include <iosfwd>
#include <string>

namespace app {

// The scratch folder, "mkldgdet-check-<process id>.tmp"; it exists only
// while a check runs, and is made afresh (never an existing one reused).
std::string checkScratchDir();
// Exit status of a check whose files differ (0: the same; 1: a fatal error;
// 2: refused).
inline constexpr int kExitCheckDiffers = 3;

struct CheckOptions {
    std::string reportPath;   // CSV of every difference: "" none, "-" standard output
    std::string firstClient;  // a range of client ids; both empty: every client
    std::string lastClient;
    int jobs = 1;  // threads for the rebuild
};

// Runs the check in the current directory. Writes the summary to out and
// refusals to err. Returns 0, kExitCheckDiffers or 2; failures go to the
// error handler.
int checkCommand(const CheckOptions& options, std::ostream& out, std::ostream& err);

// Removes the scratch folder of a check that ends on a fatal error or an
// interrupt (the engine is shut down first).
void removeCheckScratchForFatalError();

}  // namespace app
