/*
 * Counts lockRecord calls per lock-file name in one process-wide table, so every DataFileObj that
 * uses the same lock file shares a single count. Only the first lock opens and locks the file, and
 * only the matching last unlock releases it.
 */
#include "data/DataFileObj.h"

#include <map>

#include "common/trace.h"

namespace data {

namespace {

struct LockState {
    int count = 0;
    std::unique_ptr<MainFileObj> file;  // open and locked while count > 0
};

std::map<std::string, LockState>& lockTable() {
    static std::map<std::string, LockState> table;
    return table;
}

}  // namespace

DataFileObj::DataFileObj(const std::string& name, uint32_t flags, std::unique_ptr<MainRecObj> rec,
                         const std::string& lockFileName)
    : MainFileObj(name, flags, std::move(rec)), lockName_(lockFileName) {}

void DataFileObj::lockRecord() {
    MK_TRACE("DataFileObj::lockRecord");
    // operator[] creates a zero-count entry the first time a lock-file name is seen.
    LockState& state = lockTable()[lockName_];
    if (state.count == 0) {
        auto file = std::make_unique<MainFileObj>(lockName_, kFlatDefault,
                                                  std::make_unique<MainRecObj>(4u));
        file->vxLockFile();
        state.file = std::move(file);
    }
    ++state.count;
}

void DataFileObj::unlockRecord() {
    MK_TRACE("DataFileObj::unlockRecord");
    LockState& state = lockTable()[lockName_];
    // An unlock with no lock outstanding is ignored, so the count never goes below zero.
    if (state.count == 0) return;
    if (--state.count == 0) {
        // Moving the file out leaves the entry empty; the file object is destroyed after
        // vxUnlockFile, at the end of this block.
        std::unique_ptr<MainFileObj> file = std::move(state.file);
        file->vxUnlockFile();
    }
}

bool DataFileObj::anyLockHeld() {
    for (const auto& [name, state] : lockTable())
        if (state.count > 0) return true;
    return false;
}

int DataFileObj::lockCount(const std::string& lockFileName) {
    // Unlike operator[], find adds no entry for a name that was never locked; such a name reports
    // 0.
    auto it = lockTable().find(lockFileName);
    return it == lockTable().end() ? 0 : it->second.count;
}

}  // namespace data
