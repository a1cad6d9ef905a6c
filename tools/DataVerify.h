// m7data verify: checks every data file of a data set.
#pragma once

#include <ostream>
#include <string>

namespace tools {

// Checks each keyed file's data against its indexes and the settings file's
// length and signature; prints one line per file and every problem found.
// True when everything is sound. Files that are absent are reported as such
// and are no fault (an import makes every keyed file).
bool verifyDataSet(const std::string& dataDir, std::ostream& out);

}  // namespace tools
