// m7data end to end: reading data one may not change, and the reasons it
// gives when a directory cannot be used.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e_util.h"

namespace {

namespace fs = std::filesystem;
using e2e::contains;
using e2e::shellWord;

// The sample firm imported into data/, then made read-only: the directory
// and its files lose every write permission. As root, which permissions do
// not bind, m7data runs as the user nobody.
class M7DataTest : public e2e::FirmTest {
  protected:
    void SetUp() override {
        FirmTest::SetUp();
        data_ = path("data");
        ASSERT_EQ(runProgram(e2e::kM7Data, "import " + shellWord(MK_SOURCE_DIR "/sample") + " " +
                                               shellWord(data_)),
                  0)
            << err;
        fs::permissions(dir_, fs::perms::all);
        fs::create_directory(path("out"));
        fs::permissions(path("out"), fs::perms::all);
    }
    void TearDown() override {
        // Writable again, so that the scratch directory can be removed.
        fs::permissions(data_, fs::perms::owner_all, fs::perm_options::add);
        for (const auto& e : fs::recursive_directory_iterator(data_))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        FirmTest::TearDown();
    }
    void makeReadOnly() {
        for (const auto& e : fs::recursive_directory_iterator(data_))
            fs::permissions(
                e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        fs::permissions(data_,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // m7data with args, as a user the permissions bind.
    int m7data(const std::string& args) {
        const std::string asUser =
            ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
        // The prefix goes before the command, where an environment would.
        return runProgram(e2e::kM7Data, args, asUser);
    }
    std::string data_;
};

TEST_F(M7DataTest, ReadOnlyDataIsVerifiedAndExportedUnchanged) {
    makeReadOnly();
    const auto before = snapshotOf(data_);
    EXPECT_EQ(m7data("verify " + shellWord(data_)), 0) << out << err;
    EXPECT_FALSE(contains(out, "damaged")) << out;
    EXPECT_EQ(m7data("export " + shellWord(data_) + " " + shellWord(path("out"))), 0) << err;
    EXPECT_TRUE(fs::exists(path("out/m7ledger.csv")));
    EXPECT_EQ(snapshotOf(data_), before);
}

TEST_F(M7DataTest, AnUnreadableFileIsNotCalledDamaged) {
    fs::permissions(data_ + "/m7ledger.idx", fs::perms::none);
    EXPECT_EQ(m7data("verify " + shellWord(data_)), 1);
    EXPECT_TRUE(contains(out, "m7ledger: cannot be checked:")) << out;
    EXPECT_TRUE(contains(out, "Permission denied")) << out;
    EXPECT_FALSE(contains(out, "damaged")) << out;
    EXPECT_EQ(m7data("export " + shellWord(data_) + " " + shellWord(path("out"))), 1);
    EXPECT_TRUE(contains(err, "Permission denied")) << err;
}

// Directories that hold no data: each command says why and fails.
TEST_F(M7DataTest, DirectoriesWithoutDataAreRefusedWithTheReason) {
    fs::create_directory(path("empty"));
    testutil::writeFile(path("plain"), "not a directory");
    struct Case {
        std::string dir;
        std::string reason;
    } const cases[] = {
        {path("empty"), "holds no billing data files"},
        {path("missing"), "No such file or directory"},
        {path("plain"), "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(runProgram(e2e::kM7Data, "verify " + shellWord(c.dir)), 1);
        EXPECT_TRUE(contains(err, c.reason)) << err;
        EXPECT_EQ(
            runProgram(e2e::kM7Data, "export " + shellWord(c.dir) + " " + shellWord(path("out2"))),
            1);
        EXPECT_TRUE(contains(err, c.reason)) << err;
        EXPECT_FALSE(fs::exists(path("out2")));
    }
}

}  // namespace
