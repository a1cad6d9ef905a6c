/*
 * Exports a data set to CSV, one file per data file. exportDataSet checks the requested base names
 * and changes into the data directory. It writes the settings record from its raw bytes, then
 * opens an engine session and verifies each keyed billing file before exportKeyedFile walks it.
 * Each column comes from a FieldCodec built per field by codecsFor. Any value a codec cannot
 * format becomes an InputError through formatField.
 */
#include "tools/CsvExport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "data/CustomFileObj.h"
#include "data/FileRegistry.h"
#include "data/KeyedFileObj.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/error_text.h"
#include "tools/CsvWriter.h"
#include "tools/DataDir.h"
#include "tools/FieldCodec.h"
#include "tools/InputError.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

// One codec per field, in table order. The flag is true only for USER_ID of m7secclt, the same
// pairing the import passes for that field.
std::vector<FieldCodec> codecsFor(const data::FileDefObject& def, const std::string& baseName) {
    std::vector<FieldCodec> codecs;
    codecs.reserve(static_cast<size_t>(def.fieldCount()));
    for (int i = 0; i < def.fieldCount(); ++i)
        codecs.emplace_back(def, i,
                            baseName == "m7secclt" && def.field(i).name == std::string("USER_ID"));
    return codecs;
}

std::string formatField(const FieldCodec& codec, data::MainRecObj& rec, const std::string& file,
                        const std::string& recordText) {
    try {
        return codec.format(rec);
    } catch (const ValueError& e) {
        throw InputError(file, 0, codec.name(), recordText + ": " + e.what());
    }
}

// Writes a header row, then one row per record under key 0 and returns the row count. commit is
// reached only after the last record, so an exception thrown midway never calls it.
long exportKeyedFile(const data::BillingFileInfo& info, const std::string& path,
                     const fs::path& csvPath) {
    const data::FileDefObject& def = *info.def;
    std::vector<FieldCodec> codecs = codecsFor(def, info.baseName);
    CsvFile csvFile(csvPath.string());
    CsvWriter& out = csvFile.csv();
    out.field("_SEQUENCE_NO");
    for (const FieldCodec& c : codecs) out.field(c.name());
    out.endRow();

    data::KeyedFileObj file(*info.def, path, info.openFlags);
    file.selectKey(0);
    // The file's default record is refilled by every stepRecord, so rec always holds the current
    // record.
    data::KeyedRecObj& rec = file.defaultRecord();
    long count = 0;
    for (int found = file.stepRecord(data::kStepFirst); found;
         found = file.stepRecord(data::kStepNext)) {
        // Built once per record, for both the first column and any error text.
        const std::string seq = std::to_string(rec.seqNo());
        out.field(seq);
        for (const FieldCodec& c : codecs)
            out.field(formatField(c, rec, path + ".dat", "record " + seq));
        out.endRow();
        // Checked after every row, so output of a large file is written out as it grows.
        csvFile.flushIfLarge();
        ++count;
    }
    csvFile.commit();
    return count;
}

// The whole CSV, a header and one row, is built in memory and then handed to writeFileAtomically.
void exportSettings(const fs::path& csvPath) {
    const data::FileDefObject& def = data::CustomRecObj::fileDef();
    std::vector<FieldCodec> codecs = codecsFor(def, kSettingsBaseName);
    // Read the bytes as they are: opening the settings file object would
    // upgrade a record of the old length in place.
    data::CustomRecObj rec;
    std::ifstream in(data::kCustomFileName, std::ios::binary);
    in.read(reinterpret_cast<char*>(rec.buffer()), rec.length());
    // A short file is refused. Bytes past rec.length() are never read, so a longer file is not
    // noticed here.
    if (in.gcount() != static_cast<std::streamsize>(rec.length()))
        throw InputError(data::kCustomFileName, 0, "",
                         "holds " + std::to_string(in.gcount()) + " bytes, not the " +
                             std::to_string(rec.length()) + " of a settings record");
    CsvWriter out;
    for (const FieldCodec& c : codecs) out.field(c.name());
    out.endRow();
    for (const FieldCodec& c : codecs)
        out.field(formatField(c, rec, data::kCustomFileName, "record 1"));
    out.endRow();
    writeFileAtomically(csvPath.string(), out.text());
}

}  // namespace

// Every name is checked before any directory is touched, so a misspelt name fails with nothing
// written.
void exportDataSet(const std::string& dataDir, const std::string& csvDir,
                   const std::vector<std::string>& baseNames, std::ostream& log) {
    const std::vector<std::string> known = dataSetBaseNames();
    for (const std::string& name : baseNames)
        if (std::find(known.begin(), known.end(), name) == known.end())
            throw InputError(name + " is not a file of the data set (" + baseNameList(false) + ")");
    // With no names given, missing data files are skipped; a named file that is missing is an
    // error.
    const bool all = baseNames.empty();
    auto wanted = [&](const std::string& name) {
        return all || std::find(baseNames.begin(), baseNames.end(), name) != baseNames.end();
    };

    requireDirectory(dataDir);
    // Resolved before the directory change below, which would otherwise resolve a relative csvDir
    // inside dataDir.
    const fs::path csv = fs::absolute(csvDir);

    // From here on, relative names such as kCustomFileName and billing paths resolve in dataDir.
    WorkingDirectory cd(dataDir);
    const std::string archivePath = readArchivePath();
    if (!holdsBillingData(archivePath))
        throw InputError(dataDir, 0, "",
                         "holds no billing data files (m7custom.dat, m7client.dat, ...)");
    // The output directory is created only once dataDir is known to hold billing data.
    fs::create_directories(csv);
    if (wanted(kSettingsBaseName)) {
        if (fs::exists(data::kCustomFileName)) {
            exportSettings(csv / (std::string(kSettingsBaseName) + ".csv"));
            log << kSettingsBaseName << ": settings written\n";
        } else if (!all) {
            throw InputError(dataDir, 0, "",
                             std::string(data::kCustomFileName) + " does not exist");
        }
    }

    // The settings were exported before this session, since they are read as plain bytes.
    EngineSession engine(true);
    for (const data::BillingFileInfo& info : data::billingFiles()) {
        if (!wanted(info.baseName)) continue;
        const std::string path = billingFilePath(info, archivePath);
        // Opening a missing keyed file would create it; export never writes data.
        if (!fs::exists(path + ".dat")) {
            if (!all) throw InputError(dataDir, 0, "", path + ".dat does not exist");
            continue;
        }
        // A damaged file is refused with what is wrong rather than read half.
        std::vector<std::string> problems;
        // The file is verified before any record is read, and problems collects the faults found.
        const isam::Status status = data::engine().verifyFile(path, &problems);
        if (status == isam::kFileInUse)
            throw InputError(path + " is in use by another program; nothing exported from it");
        // Any failure other than kCorrupt reports the engine's detail and the system error text.
        if (!status.ok() && status.code() != isam::kCorrupt)
            throw InputError(path + ".dat", 0, "",
                             "cannot be read: " + status.detail() + " (" +
                                 platform::errorText(status.sysError()) + ")");
        if (!status.ok()) {
            std::string text = path + " is damaged; nothing exported from it:";
            // With no listed problem, the status detail alone is shown.
            if (problems.empty()) problems.push_back(status.detail());
            for (const std::string& p : problems) text += "\n  " + p;
            throw InputError(text);
        }
        // An exception in a later file stops the loop, but CSVs already written stay in csvDir.
        long n = exportKeyedFile(info, path, csv / (std::string(info.baseName) + ".csv"));
        log << info.baseName << ": " << n << " records\n";
    }
}

}  // namespace tools
