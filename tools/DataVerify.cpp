#include "tools/DataVerify.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "data/CustomFileObj.h"
#include "data/Field.h"
#include "data/FileRegistry.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/error_text.h"
#include "tools/DataDir.h"
#include "tools/InputError.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

bool verifySettings(std::ostream& out) {
    const char* name = data::kCustomFileName;
    if (!fs::exists(name)) {
        out << name << ": absent\n";
        return true;
    }
    const auto size = fs::file_size(name);
    data::CustomRecObj rec;
    std::ifstream in(name, std::ios::binary);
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
    return sound;
}

}  // namespace

bool verifyDataSet(const std::string& dataDir, std::ostream& out) {
    requireDirectory(dataDir);
    WorkingDirectory cd(dataDir);
    const std::string archivePath = readArchivePath();
    if (!holdsBillingData(archivePath))
        throw InputError(dataDir, 0, "",
                         "holds no billing data files (m7custom.dat, m7client.dat, ...)");
    bool sound = verifySettings(out);
    EngineSession engine(true);
    for (const data::BillingFileInfo& info : data::billingFiles()) {
        const std::string path = billingFilePath(info, archivePath);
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
        if (status.ok() && problems.empty()) {
            out << path << ": sound\n";
            continue;
        }
        sound = false;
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
        if (problems.empty()) problems.push_back(status.detail());
        out << path << ": damaged (status " << status.code() << ")\n";
        for (const std::string& p : problems) out << "  " << p << "\n";
    }
    return sound;
}

}  // namespace tools
