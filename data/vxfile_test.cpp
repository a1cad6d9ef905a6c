/*
 * Tests for the file utilities of data/vxfile.h, run with the error handler set to throw so that
 * each raised error comes back to the test as a common::RaisedError whose report can be checked.
 * Failures of the OS are injected with platform::fault::arm, which makes the named operation fail
 * with the given OS error, and TearDown disarms any fault a test left armed. The helper raised()
 * runs a call that must raise and hands back the composed report; the tests then compare its code,
 * error number, function name and message text against the arguments the call was given.
 */
#include "data/vxfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/error.h"
#include "common/testutil.h"
#include "common/ui.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/system.h"

namespace data {
namespace {

class VxFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Makes the handler throw instead of ending the run, which is what lets raised() catch
        // each report.
        common::setThrowOnError(true);
        // The title is checked later as the caption of the free-space message.
        common::setAppTitle("mkldgdet");
        // Starts every test with an empty current file name, so the MakeUnique test sees only
        // names the code under test recorded.
        common::setCurrentFileName("");
    }
    // An armed fault that no call used would otherwise fail an operation in the next test.
    void TearDown() override { platform::fault::disarm(); }

    // Runs f, which must raise; returns what the handler composed.
    template <typename F>
    static common::ErrorReport raised(F f) {
        try {
            f();
        } catch (const common::RaisedError& e) {
            return e.report;
        }
        // Reached only when f returned normally; the empty report then fails whatever the caller
        // checks next.
        ADD_FAILURE() << "nothing was raised";
        return common::ErrorReport();
    }

    testutil::ScratchDir dir_;
};

TEST_F(VxFileTest, Access) {
    // These names let "q:", "1:" and "sub\" be tested where a name may hold a colon or end in a
    // dot.
    for (const char* name : {"present", "q:.", "1:.", "sub."}) testutil::writeFile(name, "x");
    // 254 characters fits kMaxPath (255), while "./" plus the same name is 256 and does not.
    const std::string longName(254, 'a');
    testutil::writeFile(longName, "x");
    struct Case {
        std::string path;
        int result;
    };
    // A drive: its letter passes and "q:." is tested, which is the file of
    // that name where names may hold a colon, and otherwise the current
    // directory of a drive Q that does not exist.
    const int driveQ = std::filesystem::exists("q:.") ? 0 : -1;
    // "sub\\" is read as "sub." and so finds the file written above; "Q:" looks for "Q:.", which
    // was never written in that case.
    const Case cases[] = {
        {"", -1},      {"present", 0},        {"absent", -1}, {"q:", driveQ},
        {"Q:", -1},                            // "Q:." does not exist
        {"1:", -1},                            // no such drive letter, whatever exists
        {"sub\\", 0},  {"./" + longName, -1},  // 256 characters
        {longName, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vxaccess(c.path, 0), c.result) << c.path;
        // fileExists must agree with vxaccess in mode 0 in every case.
        EXPECT_EQ(fileExists(c.path), c.result == 0) << c.path;
    }
}

TEST_F(VxFileTest, RemoveTreatsMissingFileAsRemoved) {
    testutil::writeFile("gone", "x");
    EXPECT_EQ(vxremove("gone"), 1);
    EXPECT_FALSE(std::filesystem::exists("gone"));
    // A second remove finds no file and still reports success.
    EXPECT_EQ(vxremove("gone"), 1);
}

TEST_F(VxFileTest, RemoveFailuresNameTheFile) {
    struct Case {
        int osError;
        const char* errorNumber;
    };
    // Each injected OS error yields its own error number, whose last part is that OS error.
    const Case cases[] = {{5, "1030-0-5"}, {32, "1150-0-32"}};
    for (const Case& c : cases) {
        testutil::writeFile("m7ledger.bak", "x");
        platform::fault::arm(platform::fault::Op::Remove, 1, c.osError);
        common::ErrorReport r = raised([] { vxremove("m7ledger.bak"); });
        EXPECT_EQ(r.errorNumber, c.errorNumber);
        // The message names the source file and carries the file name both as Filename and in the
        // additional information.
        EXPECT_NE(r.message.find(" has occurred in VXFILE.CPP.\nFilename: \"m7ledger.bak\"\n\n"
                                 "Additional Information:\nfilename m7ledger.bak"),
                  std::string::npos)
            << r.message;
        EXPECT_EQ(r.function, "vxremove");
    }
    // A real failure: a directory cannot be unlinked. Linux calls it a
    // directory (a remove error), Windows refuses access.
    std::filesystem::create_directory("adir");
    // Which of the two codes is raised depends on how the platform refuses to unlink a directory.
    const int code = raised([] { vxremove("adir"); }).code;
    EXPECT_TRUE(code == common::err::FILE_REMOVE || code == common::err::FILE_ACCESS) << code;
    // A missing directory on the path: nothing to remove.
    EXPECT_EQ(vxremove("no-such-dir/m7ledger.bak"), 1);
}

TEST_F(VxFileTest, MakeUniqueTakesTheFirstFreeName) {
    // Names 0 and 1 are taken, so the first free number is 2.
    testutil::writeFile("tmp000.dat", "");
    testutil::writeFile("tmp001.dat", "");
    std::string name;
    platform::Handle h = vxMakeUnique("tmp%03d.dat", &name, false);
    ASSERT_NE(h, platform::kInvalidHandle);
    EXPECT_EQ(name, "tmp002.dat");
    // The handle returned is open for writing.
    EXPECT_EQ(platform::writeAt(h, 0, "ab", 2), 2);
    platform::closeFile(h);
    EXPECT_EQ(testutil::readFile("tmp002.dat"), "ab");

    // "%ld" takes the number 0 and "%%" stays a literal "%", giving "n0%".
    h = vxMakeUnique("n%ld%%", &name, false);  // a long conversion and a literal "%"
    EXPECT_NE(h, platform::kInvalidHandle);
    EXPECT_EQ(name, "n0%");
    platform::closeFile(h);
}

TEST_F(VxFileTest, MakeUniqueWithoutAUsableName) {
    // u0 to u999 all exist, so "u%d" runs through all 1000 numbers without a free one.
    for (int i = 0; i < 1000; ++i) testutil::writeFile("u" + std::to_string(i), "");
    // Apart from "u%d", none of these holds a single integer conversion that yields a usable name:
    // no conversion, a string conversion, two conversions, %n, a huge width, or a name far over
    // kMaxPath.
    const std::string patterns[] = {
        "u%d", "tmp.dat", "%s.dat", "%d%d", "%n", "%99999d", std::string(300, 'p') + "%d"};
    for (const std::string& pattern : patterns) {
        SCOPED_TRACE(pattern);
        // A failure must clear the caller's name, not leave the old value.
        std::string name = "stale";
        EXPECT_EQ(vxMakeUnique(pattern, &name, true), platform::kInvalidHandle);
        EXPECT_EQ(name, "");
        common::ErrorReport r = raised([&] { vxMakeUnique(pattern, &name, false); });
        EXPECT_EQ(r.code, common::err::FILE_TEMP);
    }
    // After the failing calls the current file name is the over-long pattern itself; for "u%d" it
    // is the last name tried, u999, and a null name pointer is accepted.
    EXPECT_EQ(common::currentFileName(), std::string(300, 'p') + "%d");
    raised([] { vxMakeUnique("u%d", nullptr, false); });
    EXPECT_EQ(common::currentFileName(), "u999");
}

TEST_F(VxFileTest, CreateRetriesOnceWhileTheEngineRuns) {
    using platform::Access;
    using platform::Disposition;
    // Engine not running: a failed open stays failed.
    platform::fault::arm(platform::fault::Op::Open, 1, 4);
    // Without a running engine there is no retry, and the injected error is what lastError
    // reports.
    EXPECT_EQ(createFileRetry("a.dat", Access::ReadWrite, Disposition::CreateAlways),
              platform::kInvalidHandle);
    EXPECT_EQ(platform::lastError(), 4);

    // With the engine running, the retry runs after the one injected failure and succeeds.
    initializeDatabase();
    platform::fault::arm(platform::fault::Op::Open, 1, 4);
    platform::Handle h = createFileRetry("a.dat", Access::ReadWrite, Disposition::CreateAlways);
    EXPECT_NE(h, platform::kInvalidHandle);
    platform::closeFile(h);
    // Only one retry.
    platform::fault::arm(platform::fault::Op::Open, 1, 4);
    // The retry meets the real missing file; lastError is now that real error, not the injected 4,
    // so there was exactly one retry.
    EXPECT_EQ(createFileRetry("missing.dat", Access::Read, Disposition::OpenExisting),
              platform::kInvalidHandle);
    EXPECT_EQ(platform::lastError(), 2);
    shutdownDatabase();
}

TEST_F(VxFileTest, MoveMethods) {
    testutil::writeFile("old", "new contents");
    testutil::writeFile("target", "old contents");
    // Method 0 refuses an existing target, and the target keeps its old contents.
    common::ErrorReport r = raised([] { vxMoveFile("old", "target", 0); });
    EXPECT_EQ(r.code, common::err::FILE_MOVE);
    EXPECT_NE(
        r.message.find("Additional Information:\noldFile:\"old\", newFile:\"target\", method:0"),
        std::string::npos)
        << r.message;
    EXPECT_EQ(testutil::readFile("target"), "old contents");

    // Method 1 deletes the existing target first, so the move goes through and the source name is
    // gone.
    vxMoveFile("old", "target", 1);
    EXPECT_EQ(testutil::readFile("target"), "new contents");
    EXPECT_FALSE(std::filesystem::exists("old"));

    vxMoveFile("target", "moved", 0);
    EXPECT_EQ(testutil::readFile("moved"), "new contents");
    // A missing source raises FILE_MOVE with the OS error at the end of the number.
    EXPECT_EQ(raised([] { vxMoveFile("nothing", "elsewhere", 1); }).errorNumber, "1050-0-2");
}

TEST_F(VxFileTest, CopySkipsMissingSourceAndHonoursTheFlag) {
    // A missing source is skipped without error and creates nothing.
    vxCopyFile("missing", "copy", 0);
    EXPECT_FALSE(std::filesystem::exists("copy"));

    testutil::writeFile("src", "first");
    vxCopyFile("src", "copy", 1);
    EXPECT_EQ(testutil::readFile("copy"), "first");
    testutil::writeFile("src", "second");
    // Flag 0 overwrites the copy made by the previous call.
    vxCopyFile("src", "copy", 0);
    EXPECT_EQ(testutil::readFile("copy"), "second");

    // Flag 1 against an existing target raises, with the OS error in the number.
    common::ErrorReport r = raised([] { vxCopyFile("src", "copy", 1); });
    EXPECT_EQ(r.errorNumber, "1160-0-80");
    EXPECT_NE(
        r.message.find("\n\nAdditional Information:\nfromFile:\"src\", toFile:\"copy\", flag:1"),
        std::string::npos)
        << r.message;
}

// A backup is a second name of the file where the file system has them, a
// copy where it has not (here a source on another file system), and a
// failure to make it is raised with both names.
TEST_F(VxFileTest, BackupIsASecondNameOrACopy) {
    vxBackupFile("missing", "backup");
    EXPECT_FALSE(std::filesystem::exists("backup"));

    testutil::writeFile("src", "rows");
    vxBackupFile("src", "backup");
    // On this file system the backup is a hard link of the source.
    EXPECT_TRUE(platform::sameFile("src", "backup"));
    EXPECT_EQ(testutil::readFile("backup"), "rows");

    std::error_code ec;
    // /dev/shm is normally a separate tmpfs on Linux, so a link from it to here is impossible and
    // the backup must fall back to a copy.
    const std::string elsewhere =
        "/dev/shm/mk_backup_test_" + std::to_string(platform::processId());
    if (std::filesystem::is_directory("/dev/shm", ec)) {
        testutil::writeFile(elsewhere, "other rows");
        vxBackupFile(elsewhere, "backup");
        std::filesystem::remove(elsewhere, ec);
        EXPECT_EQ(testutil::readFile("backup"), "other rows");
        EXPECT_FALSE(platform::sameFile("src", "backup"));
        // Replacing the backup, which was a link to src, must leave src's own contents untouched.
        EXPECT_EQ(testutil::readFile("src"), "rows");
    }

    platform::fault::arm(platform::fault::Op::Copy, 1, 112);
    common::ErrorReport r = raised([] { vxBackupFile("src", "backup2"); });
    EXPECT_EQ(r.errorNumber, "1160-0-112");
    EXPECT_NE(r.additionalInfo.find("fromFile:\"src\", toFile:\"backup2\""), std::string::npos)
        << r.additionalInfo;
    // A failed backup leaves no partial target behind.
    EXPECT_FALSE(std::filesystem::exists("backup2"));
}

TEST_F(VxFileTest, PathsOver255CharactersAreRefused) {
    // 256 characters in all, one over kMaxPath.
    const std::string longPath = "./" + std::string(254, 'a');
    testutil::writeFile(longPath, "x");
    struct Case {
        const char* op;
        int code;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"vxremove", common::err::FILE_REMOVE, [&] { vxremove(longPath); }},
        {"vxMoveFile", common::err::FILE_MOVE, [&] { vxMoveFile(longPath, "b", 1); }},
        {"vxMoveFile", common::err::FILE_MOVE, [&] { vxMoveFile("b", longPath, 1); }},
        {"vxCopyFile", common::err::FILE_COPY, [&] { vxCopyFile(longPath, "b", 0); }},
        {"vxBackupFile", common::err::FILE_COPY, [&] { vxBackupFile(longPath, "b"); }},
        {"fileSizeNoOpen", common::err::FILE_SIZE, [&] { fileSizeNoOpen(longPath); }},
        {"createFileRetry", common::err::FILE_OPEN,
         [&] {
             createFileRetry(longPath, platform::Access::Read, platform::Disposition::OpenExisting);
         }},
    };
    // Each operation raises its own code, under its own function name, and quotes the refused
    // path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        common::ErrorReport r = raised(c.call);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.function, c.op);
        EXPECT_NE(r.additionalInfo.find("path longer than 255 characters: " + longPath),
                  std::string::npos);
    }
    // None of the refused calls removed or moved the long-named file.
    EXPECT_TRUE(std::filesystem::exists(longPath));
}

TEST_F(VxFileTest, SizesWithoutOpening) {
    EXPECT_EQ(fileSizeNoOpen("missing"), -1.0);
    testutil::writeFile("three", "abc");
    EXPECT_EQ(fileSizeNoOpen("three"), 3.0);

    platform::Handle h =
        platform::openFile("big", platform::Access::ReadWrite, platform::Disposition::CreateNew);
    ASSERT_NE(h, platform::kInvalidHandle);
    // Extends the file to 2^32 bytes without writing; a size that needs more than 32 bits must
    // come back exact as a double.
    bool sparse = platform::truncateFile(h, uint64_t{1} << 32);
    platform::closeFile(h);
    if (!sparse) GTEST_SKIP() << "the file system holds no 4 GiB sparse file";
    EXPECT_EQ(fileSizeNoOpen("big"), 4294967296.0);
}

TEST_F(VxFileTest, DiskSpace) {
    // Neither an empty path nor a relative one holds ":", so both measure the current directory's
    // file system.
    EXPECT_GT(getDiskSpaceRemaining(""), 0.0);
    EXPECT_GT(getDiskSpaceRemaining("relative/path"), 0.0);
    // A path with ":" asks for drive Q's root, which is not found, giving -1.0.
    EXPECT_EQ(getDiskSpaceRemaining("Q:\\data"), -1.0);  // no such drive
}

std::string g_shownText;
int g_shownStyle = -1;
std::string g_shownCaption;
// Stands in for the message box: records what was shown and reports button 1.
int recordMessage(const std::string& text, int style, const std::string& caption) {
    g_shownText = text;
    g_shownStyle = style;
    g_shownCaption = caption;
    return 1;
}

TEST_F(VxFileTest, FreeSpaceCheckCountsThePaymentAllocationFilesTwice) {
    // The ledger files come to 5000 bytes and the payment-allocation files to 2500; counting the
    // latter twice gives 5000 + 2 × 2500 = 10000 bytes needed, with no ledger-detail file present.
    testutil::writeFile("m7ledger.dat", std::string(4000, 'l'));
    testutil::writeFile("m7ledger.idx", std::string(1000, 'i'));
    testutil::writeFile("m7pymalc.dat", std::string(2000, 'p'));
    testutil::writeFile("m7pymalc.idx", std::string(500, 'q'));
    common::setMessageBoxHook(recordMessage);
    struct Case {
        double available;
        int result;
    };
    // 10000 is exactly enough and 9999 one byte short; -1.0 (space not known) fails too.
    const Case cases[] = {{10000.0, 1}, {1e12, 1}, {9999.0, 0}, {-1.0, 0}};
    for (const Case& c : cases) {
        g_shownText.clear();
        EXPECT_EQ(doFreeSpaceCheck(c.available), c.result) << c.available;
        if (c.result == 0) {
            EXPECT_EQ(g_shownText, "You do not have enough free disk space to run this program.");
            EXPECT_EQ(g_shownStyle, common::kMsgIconError);
            EXPECT_EQ(g_shownCaption, "mkldgdet");
        } else {
            EXPECT_EQ(g_shownText, "");
        }
    }
    // Measures the real disk, which the test expects to have 10000 bytes free.
    EXPECT_EQ(doFreeSpaceCheck(), 1);  // this disk has room for 10,000 bytes
    common::setMessageBoxHook(nullptr);
}

}  // namespace
}  // namespace data
