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

// The keyed-file engine, started for the scope of a command.
class EngineSession {
  public:
    EngineSession();
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;
};

}  // namespace tools
