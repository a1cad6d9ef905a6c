// Names the programs make in a data directory that somebody else put there
// first, as a symbolic link: every one is refused by name with exit status 2,
// and the file it leads to (or the missing file it names) is left as it was.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system.h"
#include "tests/e2e_util.h"

namespace {

namespace fs = std::filesystem;
using e2e::contains;
using e2e::shellWord;

const char* const kOutsideBytes = "belongs to somebody else\n";

struct Plant {
    const char* command;  // what runs, with DIR (the firm), CSV and OUT (folders) in it
    const char* name;     // the planted name, relative to the folder it is in
    const char* folder;   // "DIR", "CSV" or "OUT"
};

// Every name either program makes, under each command that makes it.
const Plant kPlants[] = {
    // mkldgdet run
    {"mkldgdet --yes -C DIR", "m7inuse.lck", "DIR"},
    {"mkldgdet --yes -C DIR", "vxerror.log", "DIR"},
    {"mkldgdet --yes -C DIR", "vxerror.tmp", "DIR"},
    {"mkldgdet --yes -C DIR", "vxilock.dat", "DIR"},
    {"mkldgdet --yes -C DIR", "vxitask.dat", "DIR"},
    {"mkldgdet --yes -C DIR", "m7ledger.bak", "DIR"},
    {"mkldgdet --yes -C DIR", "m7ldgidx.bak", "DIR"},
    {"mkldgdet --yes -C DIR", "m7pymalc.bak", "DIR"},
    {"mkldgdet --yes -C DIR", "m7pymidx.bak", "DIR"},
    {"mkldgdet --yes -C DIR", "m7ledger.bak.tmp", "DIR"},
    {"mkldgdet --yes -C DIR", "m7pymalc.bak.tmp", "DIR"},
    {"mkldgdet --yes -C DIR", "m7pymidx.bak.tmp", "DIR"},
    {"mkldgdet --yes -C DIR", "m7ldgnew.dat", "DIR"},
    {"mkldgdet --yes -C DIR", "m7ldgnew.idx", "DIR"},
    {"mkldgdet --yes -C DIR", "m7ldgdet.dat", "DIR"},
    {"mkldgdet --yes -C DIR", "m7ldgdet.idx", "DIR"},
    {"mkldgdet --yes -C DIR", "rebldLdg.log", "DIR"},
    // mkldgdet --check
    {"mkldgdet --check -C DIR", "m7inuse.lck", "DIR"},
    {"mkldgdet --check -C DIR", "vxilock.dat", "DIR"},
    {"mkldgdet --check -C DIR", "rebldLdg.log", "DIR"},
    {"mkldgdet --check --report OUT/r.csv -C DIR", "r.csv", "OUT"},
    {"mkldgdet --check --report OUT/r.csv -C DIR", "r.csv.tmp", "OUT"},
    // mkldgdet --restore (backups are there)
    {"mkldgdet --restore -C DIR", "m7inuse.lck", "DIR"},
    {"mkldgdet --restore -C DIR", "m7verify.dat", "DIR"},
    {"mkldgdet --restore -C DIR", "m7verify.idx", "DIR"},
    {"mkldgdet --restore -C DIR", "m7pymalc.bak", "DIR"},
    {"mkldgdet --restore -C DIR", "m7pymidx.bak", "DIR"},
    // m7data
    {"m7data verify DIR", "m7inuse.lck", "DIR"},
    {"m7data repair DIR m7client", "m7inuse.lck", "DIR"},
    {"m7data repair DIR m7client", "m7client.idx.tmp", "DIR"},
    {"m7data repair DIR m7client", "m7client.lost", "DIR"},
    {"m7data export DIR OUT", "m7inuse.lck", "DIR"},
    {"m7data export DIR OUT", "m7client.csv", "OUT"},
    {"m7data export DIR OUT", "m7ledger.csv.tmp", "OUT"},
    {"m7data import CSV OUT", "m7inuse.lck", "OUT"},
    {"m7data import CSV OUT", "m7client.dat", "OUT"},
    {"m7data import CSV OUT", "m7ledger.idx", "OUT"},
    {"m7data generate OUT --clients 3", "m7client.csv", "OUT"},
    {"m7data generate OUT --clients 3", "m7custom.csv.tmp", "OUT"},
};

class PlantedNameTest : public e2e::FirmTest {
  protected:
    void SetUp() override {
        FirmTest::SetUp();
        e2e::addSampleClients(firm());
        firm().close();
        root_ = fs::path(dir_).parent_path().string() + "/plant-" +
                std::to_string(platform::processId());
        fs::remove_all(root_);
        fs::create_directories(root_ + "/out");
        fs::create_directories(root_ + "/outside");
        csv_ = root_ + "/csv";
        ASSERT_EQ(runProgram(e2e::kM7Data, "export " + shellWord(dir_) + " " + shellWord(csv_)), 0)
            << err;
    }
    void TearDown() override {
        fs::remove_all(root_);
        FirmTest::TearDown();
    }

    std::string expand(std::string text) const {
        const std::pair<std::string, std::string> words[] = {{"mkldgdet", shellWord(e2e::kBin)},
                                                             {"m7data", shellWord(e2e::kM7Data)},
                                                             {"DIR", shellWord(dir_)},
                                                             {"CSV", shellWord(csv_)},
                                                             {"OUT", shellWord(root_ + "/out")}};
        for (const auto& [word, value] : words)
            for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at))
                text.replace(at, word.size(), value), at += value.size();
        return text;
    }
    std::string folder(const std::string& name) const {
        return name == "DIR" ? dir_ : root_ + "/out";
    }

    std::string root_, csv_;
};

TEST_F(PlantedNameTest, EveryMadeNameIsRefusedAndWhatItLeadsToIsUntouched) {
    int tried = 0, refused = 0;
    for (const Plant& p : kPlants) {
        for (const bool toMissing : {false, true}) {
            SCOPED_TRACE(std::string(p.command) + " / " + p.name +
                         (toMissing ? " -> missing" : " -> file"));
            // The run that --restore needs: backups a failed run left.
            for (const char* b : {"m7ledger.bak", "m7ldgidx.bak", "m7pymalc.bak", "m7pymidx.bak"})
                fs::remove(path(b));
            if (contains(p.command, "--restore")) {
                fs::copy_file(path("m7ledger.dat"), path("m7ledger.bak"));
                fs::copy_file(path("m7ledger.idx"), path("m7ldgidx.bak"));
            }
            fs::remove_all(root_ + "/out");
            fs::create_directories(root_ + "/out");
            const std::string outside = root_ + "/outside/victim";
            fs::remove(outside);
            if (!toMissing) testutil::writeFile(outside, kOutsideBytes);
            const std::string planted = folder(p.folder) + "/" + p.name;
            const bool replaced = fs::exists(fs::symlink_status(planted));
            const std::string kept = replaced ? root_ + "/kept" : "";
            if (replaced) fs::rename(planted, kept);
            fs::create_symlink(outside, planted);

            firm_->close();
            const std::string cmd = expand(p.command);
            const int status = runProgram("/bin/sh", "-c " + shellWord(cmd));
            ++tried;
            const bool clean = status == 2 && contains(err, p.name) &&
                               contains(err, "symbolic link") &&
                               fs::is_symlink(fs::symlink_status(planted));
            EXPECT_EQ(status, 2) << err;
            EXPECT_TRUE(contains(err, p.name)) << err;
            if (toMissing) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
            } else {
                EXPECT_EQ(testutil::readFile(outside), kOutsideBytes);
            }
            if (clean && fs::exists(fs::symlink_status(outside)) != toMissing &&
                (toMissing || testutil::readFile(outside) == kOutsideBytes))
                ++refused;
            fs::remove(planted);
            if (replaced) fs::rename(kept, planted);
        }
    }
    RecordProperty("plants_tried", tried);
    RecordProperty("plants_refused", refused);
    std::printf("planted names: %d tried, %d refused cleanly\n", tried, refused);
    EXPECT_EQ(refused, tried);
}

}  // namespace
