/*
 * Lists every fixed name the programs create in a data directory. These are lock and log files,
 * each backup and its .tmp, data/index pairs for three bases, and a repair's temporary index and
 * lost-record list for each billing file. firstPlantedName checks those names in order under a
 * directory and returns the path of the first one that platform::plantedName reports.
 */
#include "data/MadeNames.h"

#include "data/DataDirLock.h"
#include "data/FileRegistry.h"
#include "data/RunBackups.h"
#include "platform/file.h"

namespace data {

std::vector<std::string> madeNames() {
    // Fixed names come first: the lock file, error logs, task and lock data, the rebuild log and
    // the placing mark with its temporary.
    std::vector<std::string> names = {kDataDirLockName, "vxerror.log",
                                      "vxerror.tmp",    "vxilock.dat",
                                      "vxitask.dat",    kRebuildLogName,
                                      kPlacingMarkName, std::string(kPlacingMarkName) + ".tmp"};
    // Each run backup adds its own name and a .tmp beside it.
    for (const RunBackup& b : runBackups()) {
        names.push_back(b.backup);
        names.push_back(std::string(b.backup) + ".tmp");
    }
    // Three bases give six names, a .dat and an .idx for each.
    for (const char* base : {kNewLedgerDetailName, kVerifyScratchName, "m7ldgdet"}) {
        names.push_back(std::string(base) + ".dat");
        names.push_back(std::string(base) + ".idx");
    }
    // A repair's new index and its list of records it could not keep.
    for (const BillingFileInfo& info : billingFiles()) {
        names.push_back(std::string(info.baseName) + ".idx.tmp");
        names.push_back(std::string(info.baseName) + ".lost");
    }
    return names;
}

std::string firstPlantedName(const std::string& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::string path = dir;
        // An empty dir leaves the bare name, which resolves against the current directory.
        if (!path.empty()) path += '/';
        path += name;
        if (platform::plantedName(path)) return path;
    }
    return std::string();
}

}  // namespace data
