// The names mkldgdet and m7data make in a data directory (the lock file,
// temporaries, backups, logs, scratch copies, the new ledger-detail file).
// The directory may be writable by others: a program refuses to start while
// any of these names is a symbolic link or a special file, which it did not
// make, rather than follow it.
#pragma once

#include <string>
#include <vector>

namespace data {

// The new ledger-detail file is built under this base name beside the old one.
inline constexpr const char* kNewLedgerDetailName = "m7ldgnew";
// Exists while the new ledger-detail file is complete and taking the old
// one's place: whoever finds it finishes the placing.
inline constexpr const char* kPlacingMarkName = "m7ldgnew.rdy";
// The pair a restore checks a backup under.
inline constexpr const char* kVerifyScratchName = "m7verify";
// The rebuild's log of what it did.
inline constexpr const char* kRebuildLogName = "rebldLdg.log";

// Every fixed name either program makes or replaces in a data directory.
std::vector<std::string> madeNames();

// The first of names, each taken inside dir ("" = the current directory),
// that is a symbolic link or a special file; "" when there is none.
std::string firstPlantedName(const std::string& dir, const std::vector<std::string>& names);

}  // namespace data
