// m7data repair: rebuilds the indexes of keyed files from their data files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tools {

// For each keyed file of the data set in dataDir (or each of baseNames),
// rebuilds the index from the data file when the file was not closed
// properly or its index is missing or damaged; a sound file is left as it
// is. Records the data file no longer holds whole are left out, each listed
// (serial number, offset) on standard error and appended to <file>.lost
// beside the data file before anything changes. Prints one line per file to
// out. True when every file is sound or was repaired; false when a file is
// in use by another program or its data file's header is damaged.
bool repairDataSet(const std::string& dataDir, const std::vector<std::string>& baseNames,
                   std::ostream& out);

}  // namespace tools
