// m7data repair over a generated data set: each kind of damage to a
// fixed-length file (m7ledger) and to a variable-length one (m7arch).
#include "tools/DataRepair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "data/testutil.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/file.h"
#include "tools/CsvExport.h"
#include "tools/CsvImport.h"
#include "tools/DataDir.h"
#include "tools/DataVerify.h"
#include "tools/FirmGenerator.h"
#include "tools/InputError.h"
#include "tools/testutil.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

using testing::slurp;

// The page size the damage table counts in: the record and index damage is written from one page
// in, and the zeroed pages are this long.
constexpr uint64_t kPage = 4096;

// Opening for both reading and writing keeps the file's length and contents; the given bytes
// overwrite those at offset `at` in place.
void patch(const fs::path& p, uint64_t at, const std::string& bytes) {
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file only to take the byte at `at`. It flips one bit and writes the byte back,
// so the length never changes: 'A' (0x41) becomes 0x01.
void flipByte(const fs::path& p, uint64_t at) {
    std::string b = slurp(p).substr(at, 1);
    b[0] = static_cast<char>(b[0] ^ 0x40);
    patch(p, at, b);
}

// Makes `path` look like a file whose process died while changing it: the
// first record is rewritten unchanged (which marks the file as being
// written) and the files are copied before the close.
void leaveUnclosed(const fs::path& dataDir, const std::string& base) {
    // The engine opens base relative to the working directory, so the data directory must stay
    // current while the file is open.
    WorkingDirectory cd(dataDir.string());
    EngineSession engine;
    isam::Engine& keyed = data::engine();
    isam::FileId id;
    isam::FileSpec spec;
    ASSERT_EQ(keyed.openFile(base, &id, &spec), isam::kOk);
    {
        isam::Cursor c;
        ASSERT_EQ(c.open(keyed, id), isam::kOk);
        // Sized for the fixed part plus the longest variable part, so readVariable can take a
        // record of either file kind.
        std::vector<uint8_t> rec(spec.recordLength + spec.maxVariableLength);
        size_t len = 0;
        ASSERT_EQ(c.step(0, isam::StepDir::First, nullptr), isam::kOk);
        ASSERT_EQ(c.readVariable(rec.data(), rec.size(), &len), isam::kOk);
        ASSERT_EQ(c.rewrite(rec.data(), len), isam::kOk);
        // Copies are taken while the file is still open after the rewrite, before closeFile can
        // mark it closed.
        for (const char* ext : {".dat", ".idx"}) fs::copy_file(base + ext, base + ext + ".crash");
    }
    ASSERT_EQ(keyed.closeFile(id), isam::kOk);
    // The copies replace what the close wrote, so on disk the file looks as if the process died.
    for (const char* ext : {".dat", ".idx"})
        fs::rename(base + ext + std::string(".crash"), base + ext);
}

// One kind of damage, applied to the keyed file at path base relative to dataDir; dataIntact tells
// the test which checks apply.
struct Damage {
    const char* label;
    void (*apply)(const fs::path& dataDir, const std::string& base);
    bool dataIntact;  // only the index or the clean mark is hit: nothing is lost
};

// Each entry runs against both files. The first four entries hit the data file and cost records;
// the last three leave every record whole.
const Damage kDamages[] = {
    {"flipped byte in a record",
     [](const fs::path& d, const std::string& b) { flipByte(d / (b + ".dat"), kPage + 30); },
     false},
    {"zeroed record header",
     [](const fs::path& d, const std::string& b) {
         patch(d / (b + ".dat"), kPage, std::string(20, '\0'));
     },
     false},
    {"zeroed data page",
     [](const fs::path& d, const std::string& b) {
         patch(d / (b + ".dat"), kPage, std::string(kPage, '\0'));
     },
     false},
    {"truncated data file",
     [](const fs::path& d, const std::string& b) {
         // 100 bytes short of the end of the records the header records.
         const std::string head = slurp(d / (b + ".dat")).substr(48, 8);
         uint64_t end = 0;
         // Assembles the eight header bytes least significant first. For example, bytes 00 20 00
         // 00 00 00 00 00 give 0x2000 = 8192, and the file is cut to 8092.
         for (int i = 7; i >= 0; --i) end = end << 8 | static_cast<uint8_t>(head[i]);
         fs::resize_file(d / (b + ".dat"), end - 100);
     },
     false},
    {"zeroed index page",
     [](const fs::path& d, const std::string& b) {
         patch(d / (b + ".idx"), kPage, std::string(kPage, '\0'));
     },
     true},
    {"index missing", [](const fs::path& d, const std::string& b) { fs::remove(d / (b + ".idx")); },
     true},
    {"not closed", [](const fs::path& d, const std::string& b) { leaveUnclosed(d, b); }, true},
};

class RepairTest : public data::testing::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Each test starts from a freshly generated firm's CSV under dir()/csv; data sets are
        // imported from it on demand.
        generateFirm((dir() / "csv").string(), GenerateOptions{6, 3});
    }
    void TearDown() override {
        TempDirTest::TearDown();
        // Turned off after each test, so an error-throwing mode set by one test does not reach the
        // next.
        common::setThrowOnError(false);
    }
    // A fresh data set from the generated firm and its export.
    fs::path freshDataSet(const std::string& name) {
        fs::path data = dir() / name;
        std::ostringstream log;
        importDataSet((dir() / "csv").string(), data.string(), log);
        // The export taken right after the import is the reference each repaired data set is
        // compared with.
        exportDataSet(data.string(), (dir() / (name + "-before")).string(), {}, log);
        return data;
    }
    std::map<std::string, std::string> exported(const fs::path& data, const std::string& name) {
        std::ostringstream log;
        exportDataSet(data.string(), (dir() / name).string(), {}, log);
        return testing::filesIn(dir() / name, ".csv");
    }
    bool sound(const fs::path& data) {
        std::ostringstream out;
        bool ok = verifyDataSet(data.string(), out);
        // A failed verification is recorded here with the verifier's report. The caller still gets
        // the result, so it can skip comparisons that would only repeat the failure.
        EXPECT_TRUE(ok) << out.str();
        return ok;
    }
};

// Lines as a set: row order is ignored, and equal lines collapse into one.
std::set<std::string> lines(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.insert(l);
    return out;
}

TEST_F(RepairTest, EachDamageIsRepairedAndEveryLossListed) {
    // Counts the runs so that each run, over 2 files times 7 damages, gets its own data set and
    // export directories.
    int n = 0;
    for (const char* base : {"m7ledger", "m7arch"}) {
        for (const Damage& d : kDamages) {
            SCOPED_TRACE(std::string(base) + ": " + d.label);
            const std::string name = "set" + std::to_string(n++);
            fs::path data = freshDataSet(name);
            const auto before = testing::filesIn(dir() / (name + "-before"), ".csv");
            // The generated firm keeps its archive in a folder of its own.
            const std::string path = fs::exists(data / (std::string(base) + ".dat"))
                                         ? base
                                         : "archive/" + std::string(base);
            // The path is relative to the data directory. The same path prefixes the report line
            // and names the .lost file.
            d.apply(data, path);

            std::ostringstream out;
            ::testing::internal::CaptureStderr();
            // Standard error is captured because lost records are listed there as well as in the
            // .lost file.
            EXPECT_TRUE(repairDataSet(data.string(), {}, out)) << out.str();
            const std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(out.str().find(path + ": index rebuilt"), std::string::npos) << out.str();
            if (!sound(data)) continue;

            const auto after = exported(data, name + "-after");
            const std::string csv = std::string(base) + ".csv";
            for (const auto& [file, text] : before) {
                // Only the damaged file's export may differ; every other file must match the
                // reference exactly.
                if (file == csv) continue;
                EXPECT_EQ(after.at(file), text) << file;
            }
            const fs::path lostFile = data / (path + ".lost");
            if (d.dataIntact) {
                EXPECT_EQ(after.at(csv), before.at(csv));
                EXPECT_FALSE(fs::exists(lostFile));
                EXPECT_EQ(err, "");
                continue;
            }
            // What is left is what was there, less the records listed as lost.
            std::set<std::string> was = lines(before.at(csv)), now = lines(after.at(csv));
            // Damage to the data must cost at least one record, and every remaining line, the
            // header included, must be one exported before.
            EXPECT_LT(now.size(), was.size());
            for (const std::string& l : now) {
                EXPECT_TRUE(was.count(l)) << l;
            }
            const std::string lost = slurp(lostFile);
            EXPECT_NE(lost.find("records left out by m7data repair"), std::string::npos) << lost;
            EXPECT_NE(lost.find("serial number "), std::string::npos) << lost;
            EXPECT_NE(err.find("left out serial number"), std::string::npos) << err;
        }
    }
}

TEST_F(RepairTest, SoundDataSetIsNotTouched) {
    fs::path data = freshDataSet("sound");
    const auto files = testing::filesIn(data);
    std::ostringstream out;
    // With names given, only those files are considered. The byte-for-byte listing comparison
    // below shows that a sound pair is left untouched.
    EXPECT_TRUE(repairDataSet(data.string(), {"m7ledger", "m7arch"}, out));
    EXPECT_EQ(out.str(),
              "m7ledger: sound; nothing changed\narchive/m7arch: sound; nothing changed\n");
    EXPECT_EQ(testing::filesIn(data), files);
}

// Backups of a failed run may be second names of the data files: a repair
// is refused, with nothing changed, until they are put back.
TEST_F(RepairTest, BackupsOfAFailedRunAreRestoredFirst) {
    fs::path data = freshDataSet("backed-up");
    fs::remove(data / "m7ledger.idx");
    // A second name for the data file with a backup's extension. The missing index would otherwise
    // be rebuilt.
    fs::create_hard_link(data / "m7ledger.dat", data / "m7ledger.bak");
    const auto files = testing::filesIn(data);
    std::ostringstream out;
    try {
        repairDataSet(data.string(), {"m7ledger"}, out);
        // Reached only when no InputError was thrown.
        ADD_FAILURE() << "the repair went ahead: " << out.str();
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("run mkldgdet --restore there first"),
                  std::string::npos)
            << e.what();
    }
    // The listing, contents included, must equal the one before the call, so nothing was written
    // before the refusal.
    EXPECT_EQ(testing::filesIn(data), files);
}

TEST_F(RepairTest, FileHeldByAnotherProgramIsRefusedUnchanged) {
    fs::path data = freshDataSet("held");
    // The engine's open lock, as another process holding the file has it.
    platform::Handle h =
        platform::openFile((data / "m7ledger.dat").string(), platform::Access::ReadWrite,
                           platform::Disposition::OpenExisting);
    // Held until closeFile below, so both verify and repair run while the range is locked.
    ASSERT_TRUE(platform::lockRange(h, 0x7FFFFFFF00000000ull, 1));
    std::ostringstream checked, repaired;
    // verify says so rather than calling the file damaged.
    EXPECT_FALSE(verifyDataSet(data.string(), checked));
    // With the index gone the file would need a rebuild, so the refusal must come from the lock
    // and not from the file being sound.
    fs::remove(data / "m7ledger.idx");
    EXPECT_FALSE(repairDataSet(data.string(), {"m7ledger"}, repaired));
    platform::closeFile(h);
    EXPECT_NE(checked.str().find("m7ledger: in use by another program; not checked"),
              std::string::npos)
        << checked.str();
    EXPECT_NE(repaired.str().find("m7ledger: in use by another program; not repaired"),
              std::string::npos)
        << repaired.str();
    // No index was made while the file was held.
    EXPECT_FALSE(fs::exists(data / "m7ledger.idx"));
}

TEST_F(RepairTest, DamagedDataHeaderCannotBeRepaired) {
    fs::path data = freshDataSet("header");
    // A byte of the data file's header is flipped. The index is kept so the test can show that the
    // refused repair leaves it alone.
    flipByte(data / "m7ledger.dat", 70);
    const std::string idx = slurp(data / "m7ledger.idx");
    std::ostringstream out;
    EXPECT_FALSE(repairDataSet(data.string(), {"m7ledger"}, out));
    EXPECT_NE(out.str().find("m7ledger: cannot be repaired, nothing changed"), std::string::npos)
        << out.str();
    EXPECT_EQ(slurp(data / "m7ledger.idx"), idx);
}

}  // namespace
}  // namespace tools
