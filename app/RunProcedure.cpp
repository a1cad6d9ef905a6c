#include "app/RunProcedure.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "common/textutil.h"
#include "common/ui.h"
#include "data/ClientIdObj.h"
#include "data/LedgerDetailFileObj.h"
#include "data/vxfile.h"
#include "rebuild/MkLdgDet.h"

namespace app {

const char* const kLedgerDetailExistsQuestion =
    "You ALREADY have a Ledger Detail file.\nIf you continue you will LOSE your current Ledger "
    "Detail Information.\nDo you want to continue?";

const char* const kBackupsExistMessage =
    "Error: The M7LEDGER.BAK or M7PYMALC.BAK files already exist.  \nThis program may have been "
    "previously run and did not complete.  \nYou must 1) restore the MERL data files; and 2) "
    "either delete \nor rename the M7LEDGER.BAK and M7PYMALC.BAK files before you \ncan "
    "successfully run this program.\n\n"
    "To restore: copy m7ledger.bak over m7ledger.dat, m7ldgidx.bak over m7ledger.idx, "
    "m7pymalc.bak over m7pymalc.dat and m7pymidx.bak over m7pymalc.idx, then delete the .bak "
    "files.\n"
    "Help: see \"Restoring after a failed run\" in the mkldgdet README.";

namespace {

// The files the rebuild changes as its working state, each with the backup
// that returns it to its state before the run.
struct BackedUpFile {
    const char* status;
    const char* source;
    const char* backup;
};
constexpr BackedUpFile kBackedUpFiles[] = {
    {"Copying m7ledger.dat...", "m7ledger.dat", "m7ledger.bak"},
    {"Copying m7ledger.idx...", "m7ledger.idx", "m7ldgidx.bak"},
    {"Copying m7pymalc.dat...", "m7pymalc.dat", "m7pymalc.bak"},
    {"Copying m7pymalc.idx...", "m7pymalc.idx", "m7pymidx.bak"},
};
constexpr size_t kBackedUpCount = std::size(kBackedUpFiles);

// Only the two data-file backups mark an unfinished run.
bool backupsExist() {
    return data::fileExists("m7ledger.bak") || data::fileExists("m7pymalc.bak");
}

// A missing file holds no records; opening it would create it, and a run
// that stops at one of the checks must leave the directory as it was.
int64_t ledgerDetailRecordCount() {
    if (!data::fileExists("m7ldgdet.dat")) return 0;
    data::LedgerDetailFileObj ledgerDetail;
    return ledgerDetail.recordCount();
}

}  // namespace

// The steps belong to MainDlg::onStart, whose trace frame is already on the
// chain; they push none of their own.
bool runProcedure(MainDlg& dlg) {
    if (ledgerDetailRecordCount() > 0 &&
        common::confirmMsg(kLedgerDetailExistsQuestion, "WARNING!", 1) == 0)
        return false;
    if (data::doFreeSpaceCheck() != 1) return false;
    if (backupsExist()) {
        common::MsgBox(kBackupsExistMessage, common::kMsgOk, nullptr);
        return false;
    }

    // A missing source gets no backup (vxCopyFile skips it); the restore
    // then removes what the run created under its name instead of moving a
    // backup that is not there.
    bool backedUp[kBackedUpCount] = {};
    for (size_t i = 0; i < kBackedUpCount; ++i) {
        const BackedUpFile& f = kBackedUpFiles[i];
        dlg.setStatusText(f.status);
        backedUp[i] = data::fileExists(f.source);
        data::vxCopyFile(f.source, f.backup, 0);
    }

    dlg.setStatusText("Processing Payments, WriteOffs and Credits...");
    data::vxremove("m7ldgdet.dat");
    data::vxremove("m7ldgdet.idx");

    long created = 0;
    {
        rebuild::MkLdgDet driver;
        created = driver.entryPoint(data::ClientIdObj::lowest(), data::ClientIdObj::highest());
        dlg.setProgressPos(100);

        dlg.setStatusText("Restoring Files...");
        for (size_t i = 0; i < kBackedUpCount; ++i) {
            const BackedUpFile& f = kBackedUpFiles[i];
            data::vxremove(f.source);
            if (backedUp[i]) data::vxMoveFile(f.backup, f.source, 0);
        }

        dlg.setStatusText(common::fmt("%ld Ledger Detail Records Created", created));
        common::MsgBox(common::fmt("Program Finished - %ld Ledger Detail Records Created", created),
                       common::kMsgOk, nullptr);
    }
    return true;
}

}  // namespace app
