/*
 * Helpers that the m7data commands share to locate a data set's files and to scope the working
 * directory and the engine. The paths are relative, so readArchivePath and holdsBillingData only
 * see the data set while a WorkingDirectory for the data directory is alive.
 */
#include "tools/DataDir.h"

#include <filesystem>
#include <fstream>

#include "data/ArchFileObj.h"
#include "data/CustomFileObj.h"
#include "data/Field.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/error_text.h"
#include "platform/file.h"
#include "platform/system.h"
#include "tools/InputError.h"

namespace tools {

std::vector<std::string> dataSetBaseNames() {
    std::vector<std::string> names{kSettingsBaseName};
    for (const data::BillingFileInfo& info : data::billingFiles()) names.push_back(info.baseName);
    return names;
}

std::string baseNameList(bool keyedOnly, const std::string& ending, const std::string& separator) {
    std::string list;
    for (const std::string& name : dataSetBaseNames()) {
        if (keyedOnly && name == kSettingsBaseName) continue;
        if (!list.empty()) list += separator;
        list += name + ending;
    }
    return list;
}

std::string billingFilePath(const data::BillingFileInfo& info, const std::string& archivePath) {
    // Only the archive's location depends on the settings. Every other file sits directly in the
    // working directory.
    if (info.inArchivePath) return data::ArchFileObj::archiveFileName(archivePath);
    return info.baseName;
}

std::string readArchivePath() {
    std::ifstream in(data::kCustomFileName, std::ios::binary);
    // A missing or unreadable settings file gives "" instead of an error.
    if (!in) return "";
    data::CustomRecObj rec;
    in.read(reinterpret_cast<char*>(rec.buffer()), rec.length());
    // The field definition is static, so it is looked up once and reused by later calls.
    static const data::TextField kArchivePath(data::CustomRecObj::fileDef(), "ARCHIVE_PATH");
    return kArchivePath.get(rec);
}

WorkingDirectory::WorkingDirectory(const std::string& dir)
    : previous_(platform::currentDirectory()) {
    if (!platform::changeDirectory(dir))
        throw InputError(dir, 0, "", platform::errorText(platform::lastError()));
}

WorkingDirectory::~WorkingDirectory() {
    // The result is ignored because a destructor has no way to report it.
    platform::changeDirectory(previous_);
}

// The tool loads and reads whole files: a cache of 4096 pages (16 MiB)
// holds much more of the indexes than the program's 180 and makes an import
// about a quarter faster. wvxiFHBufs still overrides it.
constexpr long kToolBuffers = 4096;

EngineSession::EngineSession(bool readOnly) {
    data::initializeDatabase(data::kSingleUser, kToolBuffers);
    data::engine().setReadOnly(readOnly);
}

EngineSession::~EngineSession() {
    data::shutdownDatabase();
}

void requireDirectory(const std::string& dir) {
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be examined leads to the "No such
    // file or directory" message unless exists() finds it.
    if (std::filesystem::is_directory(dir, ec)) return;
    const bool exists = std::filesystem::exists(dir, ec);
    throw InputError(
        dir, 0, "",
        platform::errorText(std::make_error_code(exists ? std::errc::not_a_directory
                                                        : std::errc::no_such_file_or_directory)));
}

bool holdsBillingData(const std::string& archivePath) {
    if (std::filesystem::exists(data::kCustomFileName)) return true;
    for (const data::BillingFileInfo& info : data::billingFiles())
        if (std::filesystem::exists(billingFilePath(info, archivePath) + ".dat")) return true;
    return false;
}

}  // namespace tools
