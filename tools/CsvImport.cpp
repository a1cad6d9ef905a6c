#include "tools/CsvImport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "data/CustomFileObj.h"
#include "data/Field.h"
#include "data/FileRegistry.h"
#include "data/KeyedFileObj.h"
#include "data/Settings.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/file.h"
#include "platform/system.h"
#include "tools/CsvReader.h"
#include "tools/DataDir.h"
#include "tools/FieldCodec.h"
#include "tools/ImportWarnings.h"
#include "tools/InputError.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

constexpr const char* kSequenceColumn = "_SEQUENCE_NO";

struct Column {
    size_t csvIndex;
    FieldCodec codec;
};

// Maps the header onto the fields of def; an unknown column is an error.
std::vector<Column> mapColumns(const CsvReader& reader, const data::FileDefObject& def,
                               const std::string& baseName, bool keyed, IdRules ids,
                               std::optional<size_t>* sequenceColumn) {
    std::vector<Column> columns;
    for (size_t i = 0; i < reader.header().size(); ++i) {
        const std::string& name = reader.header()[i];
        if (keyed && name == kSequenceColumn) {
            *sequenceColumn = i;
            continue;
        }
        int index = def.searchFldTable(name);
        if (index >= def.fieldCount())
            throw InputError(reader.fileName(), 1, name,
                             "unknown column: " + baseName + " has no such field");
        bool scrambled = baseName == "m7secclt" && name == "USER_ID";
        columns.push_back({i, FieldCodec(def, index, scrambled, ids)});
    }
    return columns;
}

void parseRow(const CsvReader& reader, const CsvRow& row, const std::vector<Column>& columns,
              data::MainRecObj& rec) {
    for (const Column& c : columns) {
        try {
            c.codec.parse(row.fields[c.csvIndex], rec);
        } catch (const ValueError& e) {
            throw InputError(reader.fileName(), row.fieldLines[c.csvIndex], c.codec.name(),
                             e.what());
        }
    }
}

// The serial number a row gives in its _SEQUENCE_NO column: 1 to 2147483647,
// the range of the fields that refer to records by their number.
uint32_t parseSerial(const CsvReader& reader, const CsvRow& row, size_t column) {
    const std::string& text = row.fields[column];
    int64_t value = -1;
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        try {
            value = std::stoll(text);
        } catch (const std::out_of_range&) {
            value = -1;
        }
    }
    if (value <= 0 || value > INT32_MAX)
        throw InputError(reader.fileName(), row.fieldLines[column], kSequenceColumn,
                         "\"" + text + "\" is not a serial number from 1 to 2147483647");
    return static_cast<uint32_t>(value);
}

// The error for a row whose add was refused: names its serial number or the
// unique key that another record of file already holds.
InputError duplicateKeyError(data::KeyedFileObj& file, const data::KeyedRecObj& rec,
                             const CsvReader& reader, const CsvRow& row,
                             std::optional<size_t> seqColumn) {
    const data::FileDefObject& def = file.fileDef();
    data::KeyedRecObj found(def);
    if (seqColumn && file.readSeqNo(rec.seqNo(), &found))
        return InputError(
            reader.fileName(), row.fieldLines[*seqColumn], kSequenceColumn,
            "serial number " + std::to_string(rec.seqNo()) + " is given to an earlier row as well");
    for (int k = 1; k < def.keyCount(); ++k) {
        const isam::KeyDef& key = def.key(k);
        if (key.duplicates) continue;
        std::string bytes;
        for (const isam::Segment& s : key.segments)
            bytes.append(reinterpret_cast<const char*>(rec.buffer()) + s.offset, s.length);
        int previous = file.selectKey(k);
        int hit = file.searchRecord(bytes.data(), bytes.size(), data::kSearchEqual, &found);
        file.selectKey(previous);
        if (!hit) continue;
        std::string names, missing;
        for (const isam::Segment& s : key.segments) {
            for (const data::FieldInfo& f : def.fields()) {
                if (f.offset != s.offset) continue;
                names += (names.empty() ? "" : " + ") + std::string(f.name);
                const auto& header = reader.header();
                if (missing.empty() &&
                    std::find(header.begin(), header.end(), f.name) == header.end())
                    missing = f.name;
            }
        }
        if (!missing.empty())
            return InputError(reader.fileName(), 1, missing,
                              "the column is missing: it is part of unique key " +
                                  std::to_string(k) + " (" + names +
                                  "), so every row needs a value of its own in it");
        return InputError(reader.fileName(), row.line, "",
                          "duplicate key " + std::to_string(k) + " (" + names + "): record " +
                              std::to_string(found.seqNo()) + " has the same value");
    }
    return InputError(reader.fileName(), row.line, "", "duplicate key");
}

// Imports one keyed file from csvPath (empty: no CSV file, an empty data
// file), checking each row with warnings.
long importKeyedFile(const fs::path& csvPath, const data::BillingFileInfo& info,
                     const std::string& path, IdRules ids, ImportWarnings& warnings) {
    data::KeyedFileObj file(*info.def, path, info.openFlags);
    if (csvPath.empty()) return 0;

    CsvReader reader = CsvReader::open(csvPath.string());
    if (!reader.readHeader()) return 0;
    std::optional<size_t> seqColumn;
    std::vector<Column> columns =
        mapColumns(reader, *info.def, info.baseName, true, ids, &seqColumn);

    data::KeyedRecObj& rec = file.defaultRecord();
    const bool variable = info.def->variableTextLength() > 0;
    long count = 0;
    CsvRow row;
    while (reader.next(&row)) {
        rec.initializeRecord();
        if (variable) rec.setVariableText("");
        parseRow(reader, row, columns, rec);
        // Rows without the column are numbered 1, 2, 3, ... by the engine;
        // given numbers are kept, in any order and with gaps.
        int added;
        if (seqColumn) {
            rec.setSeqNo(parseSerial(reader, row, *seqColumn));
            added = file.addRecordKeepSeqNo();
        } else {
            added = file.addRecord();
        }
        if (!added) throw duplicateKeyError(file, rec, reader, row, seqColumn);
        warnings.checkRow(info.baseName, rec, reader.fileName(), row.line);
        ++count;
    }
    return count;
}

// Why an ARCHIVE_PATH would put the archive outside the data directory;
// empty when it stays inside. Both separators count: the data may come from
// Windows.
std::string archivePathProblem(const std::string& path) {
    if (path.empty()) return "";
    if (path.front() == '/' || path.front() == '\\' || path.find(':') != std::string::npos)
        return "it is an absolute path";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return "it climbs out through \"..\"";
        start = end + 1;
    }
    return "";
}

// The settings' own ranges: the matter length leaves room for at least one
// digit of the client part; the archive stays inside the data directory.
void checkSettings(const CsvReader& reader, const CsvRow& row, const data::CustomRecObj& rec) {
    static const data::ShortField kMatterLength(data::CustomRecObj::fileDef(), "MATTER_LENGTH");
    static const data::TextField kArchivePath(data::CustomRecObj::fileDef(), "ARCHIVE_PATH");
    const int matterLength = kMatterLength.get(rec);
    if (matterLength < 0 || matterLength > data::kMaxMatterLength)
        throw InputError(reader.fileName(), row.line, "MATTER_LENGTH",
                         std::to_string(matterLength) + " is outside 0 to " +
                             std::to_string(data::kMaxMatterLength) +
                             ": a client id of 12 characters holds the matter digits, the '.' "
                             "and at least one digit before it");
    const std::string archivePath = kArchivePath.get(rec);
    const std::string why = archivePathProblem(archivePath);
    if (!why.empty())
        throw InputError(reader.fileName(), row.line, "ARCHIVE_PATH",
                         "\"" + archivePath + "\" leads outside the data directory (" + why +
                             "): the archive folder must be given relative to the data "
                             "directory and lie inside it, such as \"archive/\"");
}

// Reads m7custom.csv into rec: exactly one row.
void parseSettings(const fs::path& csvPath, data::CustomRecObj& rec) {
    CsvReader reader = CsvReader::open(csvPath.string());
    if (!reader.readHeader())
        throw InputError(reader.fileName(), 0, "", "empty: the settings need a header and one row");
    std::optional<size_t> none;
    std::vector<Column> columns = mapColumns(reader, data::CustomRecObj::fileDef(),
                                             kSettingsBaseName, false, IdRules::AsWritten, &none);
    CsvRow row;
    if (!reader.next(&row))
        throw InputError(reader.fileName(), 0, "", "holds no row: the settings need one");
    parseRow(reader, row, columns, rec);
    CsvRow extra;
    if (reader.next(&extra))
        throw InputError(reader.fileName(), extra.line, "", "a second row: the settings have one");
    checkSettings(reader, row, rec);
    static const data::TextField kSystemId(data::CustomRecObj::fileDef(), "SYSTEM_ID");
    if (kSystemId.get(rec).empty()) kSystemId.set(rec, data::kDataSignature);
}

// The CSV file of each base name in csv, its name matched ignoring case:
// the data often comes from Windows, where M7LEDGER.CSV and m7ledger.csv are
// one file. A .csv file that names no data file is refused (a misspelt name
// would otherwise be skipped and its file imported empty), and so are two
// files that name the same one.
std::map<std::string, fs::path> findCsvFiles(const fs::path& csv) {
    auto lower = [](std::string t) {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return t;
    };
    const std::vector<std::string> known = dataSetBaseNames();
    std::map<std::string, fs::path> found;
    for (const fs::directory_entry& e : fs::directory_iterator(csv)) {
        if (lower(e.path().extension().string()) != ".csv") continue;
        const std::string base = lower(e.path().stem().string());
        if (std::find(known.begin(), known.end(), base) == known.end())
            throw InputError(e.path().string(), 0, "",
                             "is not a file of the data set (" + baseNameList(false, ".csv") + ")");
        auto [at, fresh] = found.emplace(base, e.path());
        if (!fresh)
            throw InputError(e.path().string(), 0, "",
                             "names the same data file as " + at->second.filename().string() +
                                 " (names are matched ignoring case); keep one of them");
    }
    return found;
}

// The hidden directory inside the data directory that an import builds its
// files in. It goes away however the import ends: the destructor removes it
// when the import returns or throws; a fatal error of the data layer ends the
// process without unwinding, and the shut-down hook removes it then.
class ImportDirectory {
  public:
    explicit ImportDirectory(const fs::path& dataDir) : dataDir_(dataDir) {
        removeStale(dataDir);
        std::random_device rd;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            fs::path dir = dataDir / (std::string(kPrefix) + std::to_string(platform::processId()) +
                                      "-" + std::to_string(rd() % 1000000));
            std::error_code ec;
            if (fs::create_directory(dir, ec)) path_ = dir;
        }
        if (path_.empty())
            throw InputError(dataDir.string(), 0, "",
                             "no temporary directory can be created in it");
        active_ = this;
    }
    ~ImportDirectory() {
        active_ = nullptr;
        remove();
    }
    ImportDirectory(const ImportDirectory&) = delete;
    ImportDirectory& operator=(const ImportDirectory&) = delete;

    const fs::path& path() const { return path_; }

    static void removeActive() {
        if (!active_) return;
        // The import works inside the directory; the error log that the
        // handler writes next belongs in the data directory.
        platform::changeDirectory(active_->dataDir_.string());
        // The files still open there go first: where an open file cannot be
        // deleted, they would keep the directory in place. The process ends
        // right after, so nothing uses them again.
        if (data::databaseInitialized()) (void)data::engine().close();
        platform::closeAllFiles();
        active_->remove();
        active_ = nullptr;
    }

  private:
    static constexpr std::string_view kPrefix = ".m7data-import-";

    // The folder of an import whose process is gone (killed, or the machine
    // went down): it named its process, and nothing else uses the folder.
    static void removeStale(const fs::path& dataDir) {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(dataDir, ec)) {
            const std::string name = e.path().filename().string();
            if (!name.starts_with(kPrefix) || e.is_symlink(ec) || !e.is_directory(ec)) continue;
            const long pid = std::atol(name.c_str() + kPrefix.size());
            if (pid != platform::processId() && !platform::processExists(pid))
                fs::remove_all(e.path(), ec);
        }
    }

    void remove() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }

    fs::path dataDir_;
    fs::path path_;
    static inline ImportDirectory* active_ = nullptr;
};

struct Placement {
    fs::path built;   // in the temporary directory
    fs::path target;  // in the data directory
};

// Pushes a built file's contents to the device before it is moved into place.
bool flushed(const fs::path& p) {
    platform::Handle h = platform::openFile(p.string(), platform::Access::ReadWrite,
                                            platform::Disposition::OpenExisting);
    if (h == platform::kInvalidHandle) return false;
    bool ok = platform::flushFile(h);
    const int error = platform::lastError();
    ok = platform::closeFile(h) && ok;
    platform::setLastError(error);
    return ok;
}

// Moves every built file into place through the platform layer, flushed
// before and its directory flushed after; on a failure the files already
// moved are taken back out and the directories made for them removed, so
// the data directory holds all of them or none, durably.
void placeFiles(const std::vector<Placement>& files) {
    std::vector<fs::path> moved, made;
    for (const Placement& p : files) {
        const fs::path parent = p.target.parent_path();
        std::error_code ec;
        for (fs::path d = parent; !d.empty() && !fs::exists(d, ec); d = d.parent_path())
            made.push_back(d);
        fs::create_directories(parent, ec);
        std::string why;
        if (ec)
            why = "its directory cannot be made: " + ec.message();
        else if (fs::exists(p.target))
            why = "the file exists";
        else if (!flushed(p.built) || !platform::commitFile(p.built.string(), p.target.string()))
            why = "moving it there failed (system error " + std::to_string(platform::lastError()) +
                  ")";
        if (why.empty()) {
            moved.push_back(p.target);
            continue;
        }
        if (fs::exists(p.target) && why != "the file exists") moved.push_back(p.target);
        bool undone = true;
        for (const fs::path& m : moved)
            undone = platform::removeFile(m.string()) &&
                     platform::flushDirectory(m.parent_path().string()) && undone;
        for (const fs::path& d : made) fs::remove(d, ec);  // innermost first; empty ones only
        throw InputError(p.target.string(), 0, "",
                         "cannot be put in place, " + why +
                             (undone ? "; nothing imported"
                                     : "; the files already moved could not all be taken back"));
    }
}

}  // namespace

void importDataSet(const std::string& csvDir, const std::string& dataDir, std::ostream& log) {
    const fs::path csv = fs::absolute(csvDir);
    const fs::path dataPath = fs::absolute(dataDir);
    requireDirectory(csvDir);

    const std::map<std::string, fs::path> csvFiles = findCsvFiles(csv);
    auto csvFile = [&](const std::string& baseName) {
        auto it = csvFiles.find(baseName);
        return it == csvFiles.end() ? fs::path() : it->second;
    };

    // The settings come first: they say where the archive goes and which
    // client ids the firm can hold. Without them ids are taken as written.
    const fs::path settingsCsv = csvFile(kSettingsBaseName);
    std::unique_ptr<data::CustomRecObj> settings;
    std::string archivePath;
    IdRules ids = IdRules::AsWritten;
    if (!settingsCsv.empty()) {
        settings = std::make_unique<data::CustomRecObj>();
        parseSettings(settingsCsv, *settings);
        static const data::TextField kArchivePath(data::CustomRecObj::fileDef(), "ARCHIVE_PATH");
        archivePath = kArchivePath.get(*settings);
        data::installClientIdRules(*settings);
        ids = IdRules::Firm;
    }

    std::vector<Placement> placements;
    std::vector<std::string> present;
    auto plan = [&](const std::string& builtName, const std::string& targetName) {
        fs::path target = dataPath / targetName;
        placements.push_back({builtName, target});
        if (platform::plantedName(target.string()))
            throw PlantedNameError(common::plantedNameRefusal(target.string()));
        if (fs::exists(target)) present.push_back(target.string());
    };
    for (const data::BillingFileInfo& info : data::billingFiles()) {
        std::string path = billingFilePath(info, archivePath);
        plan(std::string(info.baseName) + ".dat", path + ".dat");
        plan(std::string(info.baseName) + ".idx", path + ".idx");
    }
    if (settings) plan(data::kCustomFileName, data::kCustomFileName);
    if (!present.empty()) {
        std::string list;
        for (const std::string& p : present) list += "\n  " + p;
        throw InputError(dataDir, 0, "", "already holds data files; nothing imported:" + list);
    }

    fs::create_directories(dataPath);
    const ImportDirectory temp(dataPath);
    for (Placement& p : placements) p.built = temp.path() / p.built;
    {
        WorkingDirectory cd(temp.path().string());
        EngineSession engine;
        ImportWarnings warnings(log);
        for (const data::BillingFileInfo& info : data::billingFiles()) {
            long n = importKeyedFile(csvFile(info.baseName), info, info.baseName, ids, warnings);
            log << info.baseName << ": " << n << " records\n";
        }
        if (warnings.count() > 0) log << warnings.summary() << "\n";
        if (settings) {
            data::CustomFileObj file;
            file.record() = *settings;
            file.writeRecord();
            log << kSettingsBaseName << ": settings written\n";
        }
    }
    placeFiles(placements);
}

void removeImportDirectoryForFatalError() {
    ImportDirectory::removeActive();
}

}  // namespace tools
