// m7data export: writes the CSV files of a data set from its data files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tools {

// Writes <base name>.csv into csvDir (created when missing) for each named
// file, or for every file of the data set when baseNames is empty (files
// that do not exist are then skipped). Keyed files are written in serial
// number order with _SEQUENCE_NO first and then every field in table order.
// An unknown or missing named file raises InputError; a damaged data file
// ends the process through the error handler. Progress lines go to log.
void exportDataSet(const std::string& dataDir, const std::string& csvDir,
                   const std::vector<std::string>& baseNames, std::ostream& log);

}  // namespace tools
