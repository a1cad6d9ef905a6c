// The run procedure behind Start: the ledger-detail question, the free-space
// and backups checks, the backups of the ledger and payment-allocation
// files, the rebuild over every client, the restore from the backups and the
// final count.
#pragma once

#include <cstdint>
#include <string>

#include "app/MainDlg.h"

namespace app {

// Asked when the ledger-detail file already holds records.
extern const char* const kLedgerDetailExistsQuestion;
// Asked instead when the present ledger-detail file cannot be opened.
extern const char* const kLedgerDetailDamagedQuestion;
// Shown when backups of an earlier run are still there.
extern const char* const kBackupsExistMessage;
// Asked after it where someone answers questions (not with --yes).
extern const char* const kRestoreQuestion;

// What the ledger-detail question needs to know of the present file: its
// record count, or why it cannot be opened. A missing file holds no records;
// opening it would create it, and a run that stops at one of the checks must
// leave the directory as it was. The run replaces this file whatever it
// holds, so a file the engine cannot open (not closed properly, damaged, its
// index missing) must not stop the run: it is probed with the engine directly
// instead of through the error path.
struct LedgerDetailState {
    int64_t records = 0;
    std::string damage;  // why it cannot be opened; empty when it can
};
LedgerDetailState ledgerDetailState();

// Runs between MainDlg::onStart's first step (buttons disabled) and its
// closing steps. Returns true when the run reached its final count, false
// when a question was declined or a check refused the run (no file touched
// then). Any failure goes to the error handler, which does not return; the
// backups stay on disk in that case.
bool runProcedure(MainDlg& dlg);
// The threads runProcedure's rebuild uses (1 until set).
void setRebuildJobs(int jobs);

}  // namespace app
