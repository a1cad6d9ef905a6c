// The backups of the files the rebuild uses as its working state, and the
// way back after a run that did not finish: the run's own restore at its end
// and `mkldgdet --restore`.
//
// Each backup is whole or absent (copied under a temporary name, flushed,
// then renamed). A file that did not exist before the run gets a marker
// backup instead, so that a restore knows to remove what the run created
// under its name. Every step of a restore is a rename or a removal that can
// be repeated: after a crash at any moment, running it again finishes it.
#pragma once

#include <iosfwd>
#include <string>

#include "app/MainDlg.h"

namespace app {

// True when any of the four backups (or a marker) is there.
bool backupsExist();

// Copies the ledger and payment-allocation files to their backups, each
// step announced in the status text; stops the run between copies when an
// interrupt came. Failures go to the error handler.
void makeBackups(MainDlg& dlg);

// Puts every backup back over its file (a marker: removes the file) and
// flushes the directory. Failures go to the error handler.
void restoreFromBackups(std::ostream* report);

// Removes the half-built ledger-detail file of an earlier run, or finishes
// putting a complete one in place (placingInterrupted).
void removeNewLedgerDetail();

// Puts the new ledger-detail file in place of the old one, recoverably:
// marks it complete, renames it over the old one and drops the mark.
void commitNewLedgerDetail();
// True when a placing was interrupted: the new file is complete, and
// finishPlacing puts the rest of it in place.
bool placingInterrupted();
void finishPlacing();

// Ends the run through the error handler when an interrupt has come.
void stopIfInterrupted();

// mkldgdet --restore, in the data directory: checks every backup with the
// engine, then restores. Writes what it does to out and refusals to err.
// Returns the exit status: 0 restored, 2 refused (no backups, or a damaged
// backup; nothing changed). Failures go to the error handler (exit 1).
int restoreCommand(std::ostream& out, std::ostream& err);
// The same with the engine already started (a run that found the backups
// and was told to restore them).
int restoreCheckedBackups(std::ostream& out, std::ostream& err);

}  // namespace app
