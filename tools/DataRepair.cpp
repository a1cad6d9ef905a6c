/*
 * Repairs the keyed files of a data set in place, one file at a time. repairDataSet checks the
 * names, moves into the data directory, refuses while the backups of a mkldgdet run remain, and
 * then starts the engine and asks it to repair each file. The records the engine leaves out are
 * first appended to <path>.lost by recordLost. Each rebuilt file is verified again, and the result
 * is true only when every file was absent, sound, or rebuilt without remaining faults.
 */
#include "tools/DataRepair.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/error.h"
#include "common/textutil.h"
#include "data/FileRegistry.h"
#include "data/RunBackups.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/file.h"
#include "platform/system.h"
#include "tools/DataDir.h"
#include "tools/InputError.h"
#include "tools/Interrupt.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

// Appends the list to <path>.lost and makes it durable before the repair
// changes anything; a failure goes to the error handler, with nothing changed.
int recordLost(const std::string& path, const std::vector<isam::LostRecord>& lost) {
    const std::string name = path + ".lost";
    platform::LocalTime t = platform::localTime();
    std::string text = path + ".dat: records left out by m7data repair, " +
                       common::fmt("%02d/%02d/%d %02d:%02d:%02d", t.month, t.day, t.year, t.hour,
                                   t.minute, t.second) +
                       "\n";
    for (const isam::LostRecord& r : lost) {
        std::string line = "serial number " + std::to_string(r.serial) + ", offset " +
                           std::to_string(r.offset) + ", " + std::to_string(r.length) +
                           " bytes: " + r.why + "\n";
        text += line;
        std::fprintf(stderr, "m7data: %s: left out %s", path.c_str(), line.c_str());
    }
    std::fflush(stderr);
    // OpenAlways creates the list or opens one an earlier repair left behind, and writing at the
    // current size appends to it, so earlier lists are kept.
    platform::Handle h =
        platform::openFile(name, platform::Access::ReadWrite, platform::Disposition::OpenAlways);
    bool ok = h != platform::kInvalidHandle;
    if (ok) {
        int64_t at = platform::fileSize(h);
        ok = at >= 0 &&
             platform::writeAt(h, static_cast<uint64_t>(at), text.data(), text.size()) ==
                 static_cast<int64_t>(text.size()) &&
             platform::flushFile(h);
        // closeFile may overwrite the last error, so the error of the failed write or flush is
        // restored for the error handler to report.
        const int error = platform::lastError();
        ok = platform::closeFile(h) && ok;
        platform::setLastError(error);
    }
    // The directory is flushed as well, so that a newly created list survives a crash along with
    // its content.
    if (!ok || !platform::flushDirectory(platform::directoryOf(name))) {
        common::setSourceFile(__FILE__);
        common::setCurrentFileName(name);
        common::errorHandlerBase(common::err::FILE_WRITE, 0,
                                 "the list of records a repair leaves out cannot be written");
    }
    return isam::kOk;
}

}  // namespace

bool repairDataSet(const std::string& dataDir, const std::vector<std::string>& baseNames,
                   std::ostream& out) {
    requireDirectory(dataDir);
    // All the names given are checked before anything changes, so an unknown name stops the
    // command before any repair.
    std::vector<const data::BillingFileInfo*> files;
    for (const std::string& base : baseNames) {
        const data::BillingFileInfo* info = data::findBillingFile(base);
        if (!info)
            throw InputError(base, 0, "",
                             "is not a keyed file of the data set (" + baseNameList(true) + ")");
        files.push_back(info);
    }
    // When no names are given, every keyed file of the data set is repaired.
    if (baseNames.empty())
        for (const data::BillingFileInfo& info : data::billingFiles()) files.push_back(&info);

    WorkingDirectory cd(dataDir);
    // A failed rebuild leaves backups that may be second names of the data
    // files: a repair now would change them too, and a restore would pair a
    // repaired data file with the index it had before. Put them back first.
    if (data::runBackupsExist())
        throw InputError(dataDir, 0, "",
                         "holds the backups of a mkldgdet run that did not complete; run "
                         "mkldgdet --restore there first, then repair");
    const std::string archivePath = readArchivePath();
    EngineSession engine;
    bool done = true;
    for (const data::BillingFileInfo* info : files) {
        stopIfInterrupted();  // between files: each one is whole, repaired or not
        const std::string path = billingFilePath(*info, archivePath);
        // The path is relative to the data directory, which cd made the working directory.
        if (!fs::exists(path + ".dat")) {
            out << path << ": absent\n";
            continue;
        }
        isam::RepairResult result;
        const isam::Status rc = data::engine().repairFile(
            path,
            [&path](const std::vector<isam::LostRecord>& lost) { return recordLost(path, lost); },
            &result);
        // A file in use or beyond repair is reported and makes the result false, but the remaining
        // files are still processed.
        if (rc == isam::kFileInUse) {
            out << path << ": in use by another program; not repaired (try again when it ends)\n";
            done = false;
            continue;
        }
        if (rc == isam::kCorrupt) {
            out << path << ": cannot be repaired, nothing changed: " << rc.detail() << "\n";
            done = false;
            continue;
        }
        // Any other failing status goes to the error handler instead of being reported here.
        if (!rc.ok())
            data::raiseKeyedFileError(common::kderr::REBUILD, 0, path, rc, "m7data repair");
        if (!result.rebuilt) {
            out << path << ": sound; nothing changed\n";
            continue;
        }
        out << path << ": index rebuilt from the data file, " << result.records << " records";
        if (!result.lost.empty())
            out << "; " << result.lost.size() << " damaged records left out (listed in " << path
                << ".lost)";
        out << "\n";
        // At most five problems are listed; for example, 8 problems print 5 "was:" lines followed
        // by "and 3 more".
        const size_t shown = std::min<size_t>(result.problems.size(), 5);
        for (size_t i = 0; i < shown; ++i) out << "  was: " << result.problems[i] << "\n";
        if (result.problems.size() > shown)
            out << "  and " << result.problems.size() - shown << " more\n";
        // A repair that leaves a file the engine still finds fault with
        // (its data file damaged where no index can mend it) is no repair.
        std::vector<std::string> still;
        const isam::Status verified = data::engine().verifyFile(path, &still);
        if (!verified.ok() || !still.empty()) {
            out << path << ": still damaged after the repair: "
                << (still.empty() ? verified.detail() : still.front()) << "\n";
            done = false;
        }
    }
    return done;
}

}  // namespace tools
