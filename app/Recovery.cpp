#include "app/Recovery.h"

#include <cstddef>
#include <ostream>
#include <vector>

#include "common/error.h"
#include "common/trace.h"
#include "data/LedgerDetailFileObj.h"
#include "data/MadeNames.h"
#include "data/RunBackups.h"
#include "data/vxfile.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/file.h"
#include "platform/system.h"

namespace app {

namespace {

using data::RunBackup;

// The whole contents of a marker backup. No keyed file or index starts like
// this, so a marker is never taken for a backup of data.
const std::string kAbsentMarker = "mkldgdet: this file did not exist before the run\n";

[[noreturn]] void raise(int code, const std::string& fileName, const std::string& info) {
    common::setSourceFile(__FILE__);
    common::setCurrentFileName(fileName);
    common::errorHandlerBase(code, 0, info);
}

std::string readSmallFile(const std::string& path, size_t limit) {
    const platform::Handle h =
        platform::openFile(path, platform::Access::Read, platform::Disposition::OpenExisting);
    if (h == platform::kInvalidHandle) raise(common::err::FILE_OPEN, path, "filename " + path);
    std::string text(limit, '\0');
    const int64_t n = platform::readAt(h, 0, text.data(), limit);
    platform::closeFile(h);
    if (n < 0) raise(common::err::FILE_READ, path, "filename " + path);
    text.resize(static_cast<size_t>(n));
    return text;
}

bool isMarker(const std::string& backup) {
    const double size = data::fileSizeNoOpen(backup);
    return size == static_cast<double>(kAbsentMarker.size()) &&
           readSmallFile(backup, kAbsentMarker.size() + 1) == kAbsentMarker;
}

// Writes the marker as a copy is written: whole or absent.
void writeMarker(const std::string& backup) {
    if (!platform::writeFileReplacing(backup, kAbsentMarker))
        raise(common::err::FILE_WRITE, backup, "filename " + backup);
}

// A backup that is still the file itself: a second name of it (the run
// never changed the file), or a copy with the same bytes. Putting it back
// is dropping its name, and there is nothing in it to check.
bool backupIsTheFile(const RunBackup& f) {
    return data::fileExists(f.source) && platform::sameContents(f.backup, f.source);
}

// Puts one backup back. A rename over the file, or the removal of the file
// and then of its marker: repeated after a crash, it finishes the job.
void restoreOne(const RunBackup& f, std::ostream* report) {
    if (!data::fileExists(f.backup)) return;
    if (isMarker(f.backup)) {
        data::vxremove(f.source);
        data::vxremove(f.backup);
        if (report) *report << f.source << ": removed (it did not exist before the run)\n";
        return;
    }
    if (backupIsTheFile(f)) {
        data::vxremove(f.backup);
        if (report) *report << f.source << ": unchanged since " << f.backup << " was made\n";
        return;
    }
    data::vxMoveFile(f.backup, f.source, 2);
    if (report) *report << f.source << ": put back from " << f.backup << "\n";
}

// The part of a file pair a restore would leave in place: the backup when
// there is one, else the file itself (untouched by the run, or put back
// already). Empty when the part did not exist before the run.
std::string partToRestore(const RunBackup& f) {
    if (data::fileExists(f.backup)) return isMarker(f.backup) ? std::string() : f.backup;
    return data::fileExists(f.source) ? f.source : std::string();
}

// text with every from in it read as to.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool differingBackup(const RunBackup& f) {
    return data::fileExists(f.backup) && !isMarker(f.backup) && !backupIsTheFile(f);
}

// Checks, with the engine's verify, the pair each restore would leave,
// when a backup takes part in it. Returns the first problem ("" when sound).
std::string checkBackups() {
    const char* const kScratch = data::kVerifyScratchName;
    std::string problem;
    for (size_t i = 0; i + 1 < data::runBackups().size() && problem.empty(); i += 2) {
        const RunBackup& dat = data::runBackups()[i];
        const RunBackup& idx = data::runBackups()[i + 1];
        // Only a backup that differs from its file is checked: one that is
        // still the file puts back what is there, damaged or not, so damage
        // the run found in its input never blocks the way back.
        if (!differingBackup(dat) && !differingBackup(idx)) continue;
        const std::string datPart = partToRestore(dat);
        const std::string idxPart = partToRestore(idx);
        const std::string named = datPart == dat.backup ? dat.backup : idx.backup;
        if (datPart.empty() || idxPart.empty()) {
            problem = named + ": its " + (datPart.empty() ? "data file" : "index") +
                      " is missing, so the pair cannot be checked";
            continue;
        }
        // The engine verifies NAME.dat with NAME.idx; give the pair those
        // names for the check (links, or copies where links are not had).
        const std::string scratchDat = std::string(kScratch) + ".dat";
        const std::string scratchIdx = std::string(kScratch) + ".idx";
        for (const auto& [from, to] : {std::pair{datPart, scratchDat}, {idxPart, scratchIdx}}) {
            data::vxremove(to);
            if (!platform::linkFile(from, to)) data::vxCopyFile(from, to, 1);
        }
        std::vector<std::string> problems;
        const isam::Status status = data::engine().verifyFile(kScratch, &problems);
        data::vxremove(scratchDat);
        data::vxremove(scratchIdx);
        if (status.ok() && problems.empty()) continue;
        if (problems.empty()) problems.push_back(status.detail());
        // The problem names the pair by the names it has here.
        problem = renamed(renamed(named + " is damaged: " + problems.front(), scratchDat, datPart),
                          scratchIdx, idxPart);
    }
    return problem;
}

void removeLeftOverTemporaries() {
    for (const RunBackup& f : data::runBackups()) data::vxremove(std::string(f.backup) + ".tmp");
    removeNewLedgerDetail();
}

}  // namespace

bool backupsExist() {
    return data::runBackupsExist();
}

void makeBackups(MainDlg& dlg) {
    for (const RunBackup& f : data::runBackups()) {
        stopIfInterrupted();
        dlg.setStatusText(f.status);
        if (data::fileExists(f.source)) {
            data::vxBackupFile(f.source, f.backup);
        } else {
            writeMarker(f.backup);
        }
    }
    stopIfInterrupted();
}

void restoreFromBackups(std::ostream* report) {
    for (const RunBackup& f : data::runBackups()) restoreOne(f, report);
    data::vxFlushDirectory("");
}

void removeNewLedgerDetail() {
    if (placingInterrupted()) {
        finishPlacing();
        return;
    }
    data::vxremove(std::string(data::kNewLedgerDetailName) + ".dat");
    data::vxremove(std::string(data::kNewLedgerDetailName) + ".idx");
}

// Once the mark is on disk the new pair is complete, and every later step
// is a rename or a removal that a run or --restore repeats after a crash;
// before it, the old file is untouched and the new one is thrown away.
void commitNewLedgerDetail() {
    const std::string mark = data::kPlacingMarkName;
    if (!platform::writeFileReplacing(mark,
                                      "the new m7ldgdet is complete; a run or "
                                      "mkldgdet --restore puts it in place\n"))
        raise(common::err::FILE_WRITE, mark, "filename " + mark);
    finishPlacing();
}

bool placingInterrupted() {
    return platform::pathAccessible(data::kPlacingMarkName, 0);
}

void finishPlacing() {
    const std::string name = data::kNewLedgerDetailName;
    for (const char* ext : {".dat", ".idx"}) {
        if (!data::fileExists(name + ext)) continue;
        // The firm's mode, group and owner of the file replaced, not this
        // process's defaults: the billing application's users keep access.
        const std::string old = std::string(data::kLedgerDetailFileName) + ext;
        const std::string placed = name + ext;
        if (!platform::takePermissions(old, placed)) {
            std::string what = "permissions of " + old;
            what += " for ";
            what += placed;
            raise(common::err::FILE_ACCESS, old, what);
        }
        data::vxMoveFile(name + ext, old, 2);
    }
    data::vxFlushDirectory("");
    data::vxremove(data::kPlacingMarkName);
    data::vxFlushDirectory("");
}

void stopIfInterrupted() {
    const int signal = platform::interruptSignal();
    if (signal == 0) return;
    platform::setLastError(0);
    common::setSourceFile(__FILE__);
    common::errorHandlerBase(common::err::INTERRUPTED, 0,
                             "interrupted by " + platform::interruptName(signal) +
                                 "; the backups are kept: run mkldgdet --restore");
}

int restoreCommand(std::ostream& out, std::ostream& err) {
    MK_TRACE("restoreCommand");
    if (!backupsExist() && placingInterrupted()) {
        finishPlacing();
        out << "m7ldgdet: the rebuilt file of the last run is now in place.\n";
        return 0;
    }
    if (!backupsExist()) {
        err << "No backups of an earlier run are here: there is nothing to restore.\n";
        return 2;
    }
    data::initializeDatabase(data::kSingleUser);
    const int status = restoreCheckedBackups(out, err);
    data::shutdownDatabase();
    return status;
}

int restoreCheckedBackups(std::ostream& out, std::ostream& err) {
    MK_TRACE("restoreCheckedBackups");
    const std::string problem = checkBackups();
    if (!problem.empty()) {
        err << problem
            << "\nNothing was restored. Keep the backups and see the README on "
               "repairing a damaged file.\n";
        return 2;
    }
    restoreFromBackups(&out);
    removeLeftOverTemporaries();
    data::vxFlushDirectory("");
    out << "Restore finished: the data is as it was before the run that did not finish.\n";
    return 0;
}

}  // namespace app
