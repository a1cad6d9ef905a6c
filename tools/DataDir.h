// Where the files of a data set live, and the engine session the m7data
// commands work in.
#pragma once

#include <string>
#include <vector>

#include "data/FileRegistry.h"

namespace tools {

inline constexpr const char* kSettingsBaseName = "m7custom";

// Every base name a data set can hold: m7custom, then the billing files.
std::vector<std::string> dataSetBaseNames();

// The base names of the data set (keyedOnly: of its keyed files, without
// m7custom), each followed by ending and joined by separator, for help
// texts and messages.
std::string baseNameList(bool keyedOnly, const std::string& ending = "",
                         const std::string& separator = ", ");

// The path of a billing file without extension, relative to the data
// directory (which is the working directory while a command runs): the base
// name, or for the archive the settings' archive path followed by m7arch.
std::string billingFilePath(const data::BillingFileInfo& info, const std::string& archivePath);

// The ARCHIVE_PATH of the m7custom.dat in the working directory ("" when
// there is none). The file is read, never upgraded or written.
std::string readArchivePath();

// Runs the rest of a command in dir and returns to the previous working
// directory when it ends. Lock files and the error log of the data layer
// therefore land in the data directory, as they do for the utility.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::string& dir);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    std::string previous_;
};

// Fails (InputError) with the system's reason when dir is not a directory
// one can use: "No such file or directory", "Not a directory".
void requireDirectory(const std::string& dir);

// True when the working directory holds the settings file or any billing
// data file (the archive under archivePath).
bool holdsBillingData(const std::string& archivePath);

// The keyed-file engine, started for the scope of a command. A read-only
// session opens the files for reading only and creates nothing, so that data
// one may read but not change can be exported and verified.
class EngineSession {
  public:
    explicit EngineSession(bool readOnly = false);
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;
};

}  // namespace tools
