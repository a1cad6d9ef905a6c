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
        // Anyone may enter the firm directory and write to out/, so the unprivileged user can
        // reach data/ and write the export.
        fs::permissions(dir_, fs::perms::all);
        fs::create_directory(path("out"));
        fs::permissions(path("out"), fs::perms::all);
    }
    // FirmTest::TearDown is called last, because the tree can only be removed once its write bits
    // are back.
    void TearDown() override {
        // Writable again, so that the scratch directory can be removed.
        fs::permissions(data_, fs::perms::owner_all, fs::perm_options::add);
        // Every entry gets its owner rights back as well, since files inside a directory without
        // write cannot be deleted.
        for (const auto& e : fs::recursive_directory_iterator(data_))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        FirmTest::TearDown();
    }
    // Removes only the write bits, from every entry and then from data/ itself. Read and search
    // remain, so verify and export can still open everything.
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
        // As root the write bits would not stop anything, so setpriv runs the command as nobody,
        // with no supplementary groups. Any other user is already bound by the bits.
        const std::string asUser =
            ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
        // The prefix goes before the command, where an environment would.
        return runProgram(e2e::kM7Data, args, asUser);
    }
    std::string data_;
};

TEST_F(M7DataTest, ReadOnlyDataIsVerifiedAndExportedUnchanged) {
    makeReadOnly();
    // The snapshot holds each file's size and a hash. An equal snapshot afterwards shows that
    // neither command wrote anything into data/.
    const auto before = snapshotOf(data_);
    EXPECT_EQ(m7data("verify " + shellWord(data_)), 0) << out << err;
    EXPECT_FALSE(contains(out, "damaged")) << out;
    EXPECT_EQ(m7data("export " + shellWord(data_) + " " + shellWord(path("out"))), 0) << err;
    EXPECT_TRUE(fs::exists(path("out/m7ledger.csv")));
    EXPECT_EQ(snapshotOf(data_), before);
}

// Locks a single index file. Verify must report it as impossible to check, with the system's
// reason, and exit 1 rather than call it damaged.
TEST_F(M7DataTest, AnUnreadableFileIsNotCalledDamaged) {
    fs::permissions(data_ + "/m7ledger.idx", fs::perms::none);
    EXPECT_EQ(m7data("verify " + shellWord(data_)), 1);
    EXPECT_TRUE(contains(out, "m7ledger: cannot be checked:")) << out;
    EXPECT_TRUE(contains(out, "Permission denied")) << out;
    EXPECT_FALSE(contains(out, "damaged")) << out;
    // Export must fail on the same file and pass the system's reason on to standard error.
    EXPECT_EQ(m7data("export " + shellWord(data_) + " " + shellWord(path("out"))), 1);
    EXPECT_TRUE(contains(err, "Permission denied")) << err;
}

// Directories that hold no data: each command says why and fails.
TEST_F(M7DataTest, DirectoriesWithoutDataAreRefusedWithTheReason) {
    // Three directories that hold no data: an empty directory, a path that does not exist, and a
    // plain file.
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
        // A refused export must not create its target directory.
        EXPECT_FALSE(fs::exists(path("out2")));
    }
}

// The command line: every usage error is one line naming what is wrong and
// where help is, exit status 2; help and version go to standard output.
TEST_F(M7DataTest, CommandLine) {
    const std::string sample = shellWord(MK_SOURCE_DIR "/sample");
    const std::string gen = shellWord(path("gen"));
    // out is compared only as a prefix, because help texts are long. err is compared in full.
    struct Case {
        std::string args;
        int status;
        std::string out;  // standard output starts with this
        std::string err;  // standard error, exactly
    } const cases[] = {
        {"--version", 0, std::string("m7data ") + MK_VERSION + "\n", ""},
        {"--help", 0, "m7data: data sets of the billing files in CSV form\n", ""},
        {"help", 0, "m7data: data sets of the billing files in CSV form\n", ""},
        {"help repair", 0, "Usage: m7data repair DATA_DIR [BASE_NAME...]\n", ""},
        {"export --help", 0, "Usage: m7data export DATA_DIR CSV_DIR [BASE_NAME...]\n", ""},
        {"generate -h --bogus", 0, "Usage: m7data generate", ""},
        {"", 2, "", "m7data: missing command\nTry 'm7data --help' for more information.\n"},
        {"bogus", 2, "",
         "m7data: unknown command 'bogus'\nTry 'm7data --help' for more information.\n"},
        {"help bogus", 2, "",
         "m7data: unknown command 'bogus'\nTry 'm7data --help' for more information.\n"},
        {"--bogus", 2, "",
         "m7data: unrecognized option '--bogus'\nTry 'm7data --help' for more information.\n"},
        {"import " + sample, 2, "",
         "m7data: import: missing operand DATA_DIR\n"
         "Try 'm7data help import' for more information.\n"},
        {"verify a b", 2, "",
         "m7data: verify: extra operand 'b'\nTry 'm7data help verify' for more information.\n"},
        {"verify --all a", 2, "",
         "m7data: verify: unrecognized option '--all'\n"
         "Try 'm7data help verify' for more information.\n"},
        {"generate " + gen, 2, "",
         "m7data: generate: missing option --clients=N\n"
         "Try 'm7data help generate' for more information.\n"},
        {"generate " + gen + " --clients", 2, "",
         "m7data: generate: option '--clients' requires an argument\n"
         "Try 'm7data help generate' for more information.\n"},
        {"generate " + gen + " --clients=x", 2, "",
         "m7data: generate: option '--clients' wants a number, not 'x'\n"
         "Try 'm7data help generate' for more information.\n"},
        // Both forms of a value; "--" ends the options.
        {"generate --clients=2 --seed 3 " + gen, 0, "2 clients,", ""},
        {"generate --clients 2 -- " + shellWord(path("gen2")), 0, "2 clients,", ""},
        // The system's reasons.
        {"repair " + shellWord(path("missing")), 1, "",
         "m7data: " + path("missing") + ": No such file or directory\n"},
        {"import " + shellWord(path("e2e.out")) + " " + shellWord(path("x")), 1, "",
         "m7data: " + path("e2e.out") + ": Not a directory\n"},
    };
    // These cases call runProgram directly rather than m7data(), because none of them depends on
    // permissions.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(runProgram(e2e::kM7Data, c.args), c.status);
        // When out is shorter than c.out, substr returns all of out and the comparison fails as it
        // should.
        EXPECT_EQ(out.substr(0, c.out.size()), c.out) << out;
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(M7DataTest, ImportIntoADirectoryOneMayNotWriteSaysSo) {
    fs::create_directory(path("locked"));
    // Read and search are allowed for all, write for none. Creating data/ inside must fail even
    // when the test runs as root, because m7data() drops to nobody.
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(m7data("import " + shellWord(MK_SOURCE_DIR "/sample") + " " +
                     shellWord(path("locked/data"))),
              1);
    EXPECT_TRUE(contains(err, "Permission denied")) << err;
    // A failed import must leave no partial data directory behind.
    EXPECT_FALSE(fs::exists(path("locked/data")));
}

}  // namespace
