// A flat file that serialises work between processes through a lock file
// ("mrlock.dta" by default) locked on its first four bytes. The lock is
// counted per process: the first lockRecord opens and locks the lock file,
// the last unlockRecord unlocks and closes it. While any lock file is held,
// flat-file writes are fenced by byte-range locks.
#pragma once

#include <memory>
#include <string>

#include "data/MainFileObj.h"

namespace data {

inline constexpr const char* kMainLockFile = "mrlock.dta";
inline constexpr const char* kTaskLockFile = "vxilock.dat";

class DataFileObj : public MainFileObj {
  public:
    DataFileObj(const std::string& name, uint32_t flags, std::unique_ptr<MainRecObj> rec,
                const std::string& lockFileName = kMainLockFile);

    void lockRecord();
    void unlockRecord();
    const std::string& lockFileName() const { return lockName_; }

    // True while this process holds any lock file.
    static bool anyLockHeld();
    // The process's lock count of a lock file.
    static int lockCount(const std::string& lockFileName);

  private:
    std::string lockName_;
};

}  // namespace data
