/*
 * Checks a data set in place: it moves into the data directory, reads where the archive lives, and
 * checks the settings file first, because that check also installs the client id rules used later
 * to judge each file's client ids. Each registered keyed file is then checked by the engine within
 * one session and reported on one line, with its problems listed below that line. Client ids are
 * checked only for files the engine finds sound, and only when a settings file exists. The result
 * is false when the settings are unsound or any file is damaged, lacks one of its two parts,
 * cannot be read or is in use.
 */
#include "tools/DataVerify.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "data/CustomFileObj.h"
#include "data/Field.h"
#include "data/FileRegistry.h"
#include "data/KeyedFileObj.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/error_text.h"
#include "tools/DataDir.h"
#include "tools/InputError.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

// Absent settings are no fault. A record of the old length is only noted. Any other length, or a
// SYSTEM_ID other than the signature, makes the file unsound, and each finding is printed.
bool verifySettings(std::ostream& out) {
    const char* name = data::kCustomFileName;
    if (!fs::exists(name)) {
        out << name << ": absent\n";
        return true;
    }
    const auto size = fs::file_size(name);
    data::CustomRecObj rec;
    std::ifstream in(name, std::ios::binary);
    // Reads at most one record's length. The length verdict goes by the file's size, not by how
    // much was read.
    in.read(reinterpret_cast<char*>(rec.buffer()), rec.length());
    static const data::TextField kSystemId(data::CustomRecObj::fileDef(), "SYSTEM_ID");
    bool sound = true;
    if (size == data::kOldCustomRecordLength) {
        out << name << ": record of the old length " << size
            << " (the utility upgrades it at start-up)\n";
    } else if (size != data::kCustomRecordLength) {
        out << name << ": " << size << " bytes, expected " << data::kCustomRecordLength << "\n";
        sound = false;
    }
    if (kSystemId.get(rec) != data::kDataSignature) {
        out << name << ": SYSTEM_ID is \"" << kSystemId.get(rec) << "\", expected \""
            << data::kDataSignature << "\"\n";
        sound = false;
    }
    if (sound) out << name << ": sound\n";
    // The client ids of the files are judged by these settings' rules.
    data::installClientIdRules(rec);
    return sound;
}

// Lists the records of a sound file whose client id the settings make
// invalid: the rebuild never reaches those clients, so their money would be
// missing from the ledger detail without a word. False when there are any.
bool verifyClientIds(const data::BillingFileInfo& info, const std::string& path,
                     std::ostream& out) {
    // Takes the last field of client id type; a file with no such field has nothing to check.
    int idField = -1;
    for (int i = 0; i < info.def->fieldCount(); ++i)
        if (info.def->field(i).type == data::kClientId) idField = i;
    if (idField < 0) return true;
    constexpr long kListed = 20;
    const data::ClientIdField caseId(*info.def, info.def->field(idField).name);
    data::KeyedFileObj file(*info.def, path, info.openFlags);
    // Walks the records in key 0 order, from the first to the last.
    file.selectKey(0);
    long invalid = 0;
    for (int found = file.stepRecord(data::kStepFirst); found;
         found = file.stepRecord(data::kStepNext)) {
        const data::KeyedRecObj& rec = file.defaultRecord();
        const std::string id = caseId.text(rec);
        const std::string why = data::ClientIdObj::invalidReason(id);
        if (why.empty()) continue;
        // The heading comes before the first invalid id only. The first kListed ids are listed and
        // the rest are only counted, so 25 invalid ids give 20 lines and "... 5 more".
        if (invalid++ == 0) out << path << ": client ids the settings make invalid\n";
        if (invalid <= kListed)
            out << "  record " << rec.seqNo() << ": " << caseId.name() << " \"" << id
                << "\": " << why << "\n";
    }
    if (invalid > kListed) out << "  ... " << invalid - kListed << " more\n";
    return invalid == 0;
}

}  // namespace

bool verifyDataSet(const std::string& dataDir, std::ostream& out) {
    requireDirectory(dataDir);
    WorkingDirectory cd(dataDir);
    const std::string archivePath = readArchivePath();
    if (!holdsBillingData(archivePath))
        throw InputError(dataDir, 0, "",
                         "holds no billing data files (m7custom.dat, m7client.dat, ...)");
    // Taken before verifySettings runs. Without a settings file no client id rules are installed,
    // so the client id check is skipped.
    const bool hasSettings = fs::exists(data::kCustomFileName);
    bool sound = verifySettings(out);
    EngineSession engine(true);
    for (const data::BillingFileInfo& info : data::billingFiles()) {
        const std::string path = billingFilePath(info, archivePath);
        // A file with neither part is absent and no fault. A file with only one part is unsound
        // and is not given to the engine.
        const bool dat = fs::exists(path + ".dat");
        const bool idx = fs::exists(path + ".idx");
        if (!dat && !idx) {
            out << path << ": absent\n";
            continue;
        }
        if (!dat || !idx) {
            out << path << ": " << (dat ? ".idx" : ".dat") << " is missing\n";
            sound = false;
            continue;
        }
        std::vector<std::string> problems;
        const isam::Status status = data::engine().verifyFile(path, &problems);
        // Sound only when the engine finds nothing and, if settings exist, no client id is
        // invalid; verifyClientIds has then already listed the invalid ids.
        if (status.ok() && problems.empty()) {
            if (!hasSettings || verifyClientIds(info, path, out))
                out << path << ": sound\n";
            else
                sound = false;
            continue;
        }
        sound = false;
        // Tested before the other failures, so a file locked by another process gets its own line
        // rather than the cannot-be-checked one.
        if (status == isam::kFileInUse) {
            out << path << ": in use by another program; not checked\n";
            continue;
        }
        // Only what the files hold is damage; a file that cannot be read
        // says why (permission, a lock) and is not called damaged.
        if (!status.ok() && status.code() != isam::kCorrupt) {
            out << path << ": cannot be checked: " << status.detail() << " ("
                << platform::errorText(status.sysError()) << ")\n";
            continue;
        }
        // A corrupt status with no listed problem still prints one line, the status detail.
        if (problems.empty()) problems.push_back(status.detail());
        out << path << ": damaged (status " << status.code() << ")\n";
        for (const std::string& p : problems) out << "  " << p << "\n";
    }
    return sound;
}

}  // namespace tools
