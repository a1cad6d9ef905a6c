/*
 * Drives one rebuild of the ledger-detail file from the Start button. runProcedure asks about the
 * present ledger-detail file, checks free space, refuses or offers a restore when earlier backups
 * remain, and checks both inputs whole. Only then does it back up the inputs, clear any half-built
 * new file and run the rebuild into the new name with the job count from setRebuildJobs. It then
 * restores the inputs from the backups and commits the new file. Every refusal returns false
 * before the first backup is made.
 */
#include "app/RunProcedure.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/Recovery.h"
#include "common/error.h"
#include "common/textutil.h"
#include "common/ui.h"
#include "data/ClientIdObj.h"
#include "data/LedgerDetailFileObj.h"
#include "data/LedgerFileObj.h"
#include "data/MadeNames.h"
#include "data/PymtAllocFileObj.h"
#include "data/vxfile.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/file.h"
#include "platform/system.h"
#include "rebuild/MkLdgDet.h"

namespace app {

const char* const kLedgerDetailExistsQuestion =
    "You ALREADY have a Ledger Detail file.\nIf you continue you will LOSE your current Ledger "
    "Detail Information.\nDo you want to continue?";

const char* const kLedgerDetailDamagedQuestion =
    "Your Ledger Detail file is DAMAGED and cannot be read.\nIf you continue it will be "
    "rebuilt and the damaged file replaced.\nDo you want to continue?";

const char* const kRestoreQuestion =
    "Restore the data from these backups now? Each backup is checked first; nothing is "
    "changed when one is damaged.";

const char* const kBackupsExistMessage =
    "Error: The M7LEDGER.BAK or M7PYMALC.BAK files already exist.  \nThis program may have been "
    "previously run and did not complete.  \nYou must 1) restore the MERL data files; and 2) "
    "either delete \nor rename the M7LEDGER.BAK and M7PYMALC.BAK files before you \ncan "
    "successfully run this program.\n\n"
    "To restore: run mkldgdet --restore in this directory; it checks the backups and puts "
    "them back.\n"
    "Help: see \"Recovery after a failed run\" in the mkldgdet README.";

LedgerDetailState ledgerDetailState() {
    LedgerDetailState state;
    const bool dat = data::fileExists("m7ldgdet.dat");
    const bool idx = data::fileExists("m7ldgdet.idx");
    // Neither half present: zero records and no damage, so no question is asked.
    if (!dat && !idx) return state;
    if (!dat || !idx) {
        // Exactly one half present: the damage names the missing one, e.g. only the .dat gives
        // "m7ldgdet.idx is missing".
        state.damage = std::string("m7ldgdet") + (dat ? ".idx" : ".dat") + " is missing";
        return state;
    }
    isam::FileId id = -1;
    isam::FileSpec spec;
    isam::Engine& engine = data::engine();
    if (const isam::Status opened = engine.openFile(data::kLedgerDetailFileName, &id, &spec);
        !opened.ok()) {
        state.damage = opened.detail();
        return state;
    }
    (void)engine.closeFile(id);
    data::LedgerDetailFileObj ledgerDetail;
    state.records = ledgerDetail.recordCount();
    return state;
}

namespace {

// Passed as is to the rebuild driver's setJobs; nothing here checks its range.
int g_rebuildJobs = 1;

// The files the run keeps backups of, checked whole before any backup is
// made: a damaged one, found only later, would leave the run's backups
// behind it. Returns what is wrong and how to mend it ("" when sound).
std::string damagedInput() {
    for (const char* base : {data::kLedgerFileName, data::kPymtAllocFileName}) {
        const std::string name = base;
        const bool dat = data::fileExists(name + ".dat");
        const bool idx = data::fileExists(name + ".idx");
        if (!dat && !idx) continue;  // an empty firm: nothing to check
        std::vector<std::string> problems;
        if (!dat || !idx) {
            problems.push_back(name + (dat ? ".idx" : ".dat") + " is missing");
        } else if (const isam::Status status = data::engine().verifyFile(name, &problems);
                   !status.ok()) {
            // A file that could not be read is not damaged: that failure is
            // the error handler's, as any failure to read an input is.
            if (status.code() != isam::kCorrupt || status.sysError() != 0) {
                // The system error and file name are set before the handler call so its report
                // names the failing file, falling back to the base name when the status carries
                // none.
                platform::setLastError(status.sysError());
                common::setCurrentFileName(status.file().empty() ? name : status.file());
                common::setSourceFile(__FILE__);
                common::errorHandlerBase(common::err::FILE_READ, 0, status.detail());
            }
            // A corrupt status that listed no problems still counts as damage, described by the
            // status detail.
            if (problems.empty()) problems.push_back(status.detail());
        }
        if (problems.empty()) continue;
        // Only the first problem of the first damaged file is reported, then the repair command
        // for this directory and file; e.g. a missing index gives "<name> is damaged: <name>.idx
        // is missing".
        std::string text = name + " is damaged: ";
        text += problems.front();
        text += "\n\nNothing was changed. Mend it with\n  m7data repair ";
        text += platform::currentDirectory();
        text += " ";
        text += name;
        text += "\nand start mkldgdet again.";
        return text;
    }
    return std::string();
}

// The restore the backups-exist question offers; the run itself does not
// start: the administrator starts it again on the restored data.
void restoreAndReport() {
    std::ostringstream done;
    std::ostringstream refused;
    // Status 0 means restored; on any other status only the refusal text is shown.
    if (restoreCheckedBackups(done, refused) == 0) {
        common::MsgBox(done.str() + "Start mkldgdet again to rebuild the ledger detail.",
                       common::kMsgOk, nullptr);
    } else {
        common::MsgBox(refused.str(), common::kMsgIconError, nullptr);
    }
}

}  // namespace

void setRebuildJobs(int jobs) {
    g_rebuildJobs = jobs;
}

// The steps belong to MainDlg::onStart, whose trace frame is already on the
// chain; they push none of their own.
bool runProcedure(MainDlg& dlg) {
    platform::catchInterrupts();
    // The last run stopped while its rebuilt file took the old one's place.
    if (placingInterrupted() && !backupsExist()) finishPlacing();
    const LedgerDetailState ledgerDetail = ledgerDetailState();
    // A damaged file gets its own question with the reason appended; an intact file is asked about
    // only when it holds records, so an empty or absent file starts without a question.
    if (!ledgerDetail.damage.empty()) {
        if (common::confirmMsg(
                std::string(kLedgerDetailDamagedQuestion) + "\n\n(" + ledgerDetail.damage + ")",
                "WARNING!", 1) == 0)
            return false;
    } else if (ledgerDetail.records > 0 &&
               common::confirmMsg(kLedgerDetailExistsQuestion, "WARNING!", 1) == 0) {
        return false;
    }
    // Any result other than 1 ends the run before any backup.
    if (data::doFreeSpaceCheck() != 1) return false;
    if (backupsExist()) {
        // Without a restore offer the message is shown and the run refused; with one, a yes answer
        // restores, but the run returns false in both cases.
        if (!dlg.offerRestore()) {
            common::MsgBox(kBackupsExistMessage, common::kMsgOk, nullptr);
            return false;
        }
        if (common::confirmMsg(std::string(kBackupsExistMessage) + "\n\n" + kRestoreQuestion,
                               "WARNING!", 1) != 0)
            restoreAndReport();
        return false;
    }
    // Comes after the backups check and before makeBackups, so a damaged input refuses the run
    // with nothing changed.
    if (const std::string damage = damagedInput(); !damage.empty()) {
        common::MsgBox(damage, common::kMsgIconError, nullptr);
        return false;
    }

    // From here on a failure reaches the error handler with backups on disk, which the next run
    // meets at the backups check.
    makeBackups(dlg);

    dlg.setStatusText("Processing Payments, WriteOffs and Credits...");
    // Clears a new ledger-detail file left by an earlier run before the rebuild writes one.
    removeNewLedgerDetail();

    long created = 0;
    {
        rebuild::MkLdgDet driver;
        driver.setLedgerDetailName(data::kNewLedgerDetailName);
        driver.setJobs(g_rebuildJobs);
        // Covers the whole client range; the returned count is what the status and the final
        // message show.
        created = driver.entryPoint(data::ClientIdObj::lowest(), data::ClientIdObj::highest());
        dlg.setProgressPos(100);

        dlg.setStatusText("Restoring Files...");
        // The inputs are put back before the new file is committed, with no report stream.
        restoreFromBackups(nullptr);
        commitNewLedgerDetail();

        dlg.setStatusText(common::fmt("%ld Ledger Detail Records Created", created));
        common::MsgBox(common::fmt("Program Finished - %ld Ledger Detail Records Created", created),
                       common::kMsgOk, nullptr);
    }
    return true;
}

}  // namespace app
