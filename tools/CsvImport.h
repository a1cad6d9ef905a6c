// m7data import: builds the data files of a data set from its CSV files.
#pragma once

#include <ostream>
#include <string>

namespace tools {

// Creates the data files in dataDir (created when missing) from the CSV
// files in csvDir: one <base name>.csv per file, a missing one meaning an
// empty file (for m7custom.csv: no settings file). The archive goes under
// the settings' ARCHIVE_PATH, relative to dataDir.
//
// Refuses (InputError) when dataDir already holds any of the files. Every
// fault in the CSV raises InputError naming the file, line and field; the
// files are built in a temporary directory inside dataDir and moved into
// place only when all of them are complete, so a failed import leaves
// nothing behind. Progress lines go to log.
void importDataSet(const std::string& csvDir, const std::string& dataDir, std::ostream& log);

// For the shut-down hook of the error handler, which ends the process
// without unwinding: removes the temporary directory of an import under way
// (if any) and makes the data directory the working directory, so that the
// error log lands there.
void removeImportDirectoryForFatalError();

}  // namespace tools
