// Flat record files, lock files and text files.
#include "data/MainFileObj.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "common/testutil.h"
#include "data/DataFileObj.h"
#include "data/SeqAsciiFileObj.h"
#include "data/testutil.h"
#include "platform/system.h"

namespace data {
namespace {

using testing::raised;

// Each test opens its files by relative name under the shared temporary-directory fixture.
class MainFileTest : public testing::TempDirTest {};

// An 8-byte record whose first byte the tests set.
std::unique_ptr<MainRecObj> rec8() {
    return std::make_unique<MainRecObj>(8u);
}

// Records 2 and 3 begin with '*' and are expected to be passed over. The trace is: next from 1
// lands on 4, previous from 4 back on 1, last is 5, and next past 5 gives 0 while 5 stays current.
TEST_F(MainFileTest, StepPassesOverDeletedRecords) {
    MainFileObj file("flat.dat", kFlatDefault, rec8());  // 0x42: shared, skip deleted
    for (char first : {'a', '*', '*', 'd', 'e'}) {
        file.defaultRecord().initializeRecord();
        file.defaultRecord().buffer()[0] = static_cast<uint8_t>(first);
        file.addRecord();
    }
    EXPECT_EQ(file.recordCount(), 5);
    EXPECT_EQ(file.stepRecord(0), 1);
    EXPECT_EQ(file.stepNext(), 4);
    EXPECT_EQ(file.defaultRecord().buffer()[0], 'd');
    EXPECT_EQ(file.stepPrev(), 1);
    EXPECT_EQ(file.stepRecord(1), 5);
    EXPECT_EQ(file.stepNext(), 0);
    EXPECT_EQ(file.currentRecord(), 5);
}

// With no records every direction returns 0 before any read.
TEST_F(MainFileTest, EmptyFileStepsNowhere) {
    MainFileObj file("flat.dat", kFlatDefault, rec8());
    EXPECT_EQ(file.stepNext(), 0);
    EXPECT_EQ(file.stepRecord(1), 0);
}

// Each body must raise through fail with the listed code and location.
TEST_F(MainFileTest, FailuresCarryTheirCodeAndLocation) {
    struct Case {
        const char* what;
        int code;
        int location;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"open of a missing read-only file", common::err::FILE_OPEN, 1,
         [] { MainFileObj("missing.dat", kFlatReadOnly, rec8()); }},
        {"read past the end", common::err::FILE_EOF, 0,
         [] {
             MainFileObj file("flat.dat", kFlatDefault, rec8());
             // The new file is empty, so reading record 3 gets zero bytes and raises FILE_EOF at
             // location 0.
             file.readRecord(3);
         }},
        {"unknown index mode", common::err::FILE_IDXVAL, 0,
         [] {
             MainFileObj file("flat.dat", kFlatDefault, rec8());
             file.setIndex(4);
         }},
        {"seek before the start", common::err::FILE_SEEK, 0,
         [] {
             MainFileObj file("flat.dat", kFlatDefault, rec8());
             // Origin 0 with offset -1 puts the target before byte 0.
             file.vxSeek(-1);
         }},
        {"write to a read-only file", common::err::FILE_WRITE, 1,
         [] {
             { MainFileObj create("ro.dat", kFlatDefault, rec8()); }
             MainFileObj file("ro.dat", kFlatReadOnly, rec8());
             // The handle was opened for reading only, so the positioned write does not write the
             // full record and raises FILE_WRITE location 1.
             file.addRecord();
         }},
    };
    for (const Case& c : cases) {
        common::ErrorReport r = raised(c.body);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.location, c.location) << c.what;
        EXPECT_EQ(r.fileName, "VXFILE.CPP") << c.what;
    }
    // 128 is kFlatReadOnly as passed by the caller.
    EXPECT_EQ(raised([] { MainFileObj("missing.dat", kFlatReadOnly, rec8()); }).additionalInfo,
              "path:missing.dat, flags:128");
}

TEST_F(MainFileTest, TemporaryAndEmptyFilesGoAwayOnClose) {
    { MainFileObj file("empty.dat", kFlatShared | kFlatDeleteIfEmpty, rec8()); }
    EXPECT_FALSE(std::filesystem::exists("empty.dat"));
    {
        MainFileObj file("kept.dat", kFlatShared | kFlatDeleteIfEmpty, rec8());
        file.addRecord();
    }
    EXPECT_TRUE(std::filesystem::exists("kept.dat"));
    std::string name;
    {
        // In an empty directory the template's first unique name is expected to be tmp000.dat;
        // kFlatTemporary removes it at the end of the scope.
        MainFileObj file("tmp%03d.dat", kFlatShared | kFlatTemporary, rec8());
        name = file.fileName();
        EXPECT_EQ(name, "tmp000.dat");
        EXPECT_TRUE(std::filesystem::exists(name));
    }
    EXPECT_FALSE(std::filesystem::exists(name));
}

// The second open appends because kFlatDefault does not truncate. A 16-byte line holds 15
// characters, so the long line is cut to "a line much lon" before the CR LF.
TEST_F(MainFileTest, WriteLineAppendsCrLf) {
    {
        SeqAsciiFileObj log("log.txt", 16, kFlatDefault);
        log.setLine("first line");
        log.writeLine();
    }
    SeqAsciiFileObj log("log.txt", 16, kFlatDefault);
    log.setLine("a line much longer than sixteen");
    log.writeLine();
    EXPECT_EQ(testutil::readFile("log.txt"), "first line\r\na line much lon\r\n");
}

// Locks nest within a process: two locks and one unlock leave a count of 1.
TEST_F(MainFileTest, LockCountsPerProcess) {
    DataFileObj file("flat.dat", kFlatDefault, rec8());
    file.lockRecord();
    file.lockRecord();
    file.unlockRecord();
    EXPECT_EQ(DataFileObj::lockCount(kMainLockFile), 1);
    EXPECT_TRUE(DataFileObj::anyLockHeld());
    // Writes while a lock is held are fenced and still land.
    file.defaultRecord().buffer()[0] = 'x';
    // The add goes through the fenced write path because a lock is still held.
    EXPECT_EQ(file.addRecord(), 1);
    file.unlockRecord();
    EXPECT_EQ(DataFileObj::lockCount(kMainLockFile), 0);
    EXPECT_FALSE(DataFileObj::anyLockHeld());
}

// Another process: the child half of the lock tests. It locks mrlock.dta in
// the directory named by MK_LOCK_HOLDER_DIR, says so with the file "held",
// waits for the file "release", then unlocks and writes "released".
TEST(LockHolder, HoldUntilReleased) {
    // Without the variable the test is skipped, so a normal run of the suite does nothing here.
    std::optional<std::string> where = platform::getEnv("MK_LOCK_HOLDER_DIR");
    if (!where) GTEST_SKIP() << "runs only as the child of the lock tests";
    ASSERT_TRUE(platform::changeDirectory(*where));
    DataFileObj file("holder.dat", kFlatDefault, rec8());
    file.lockRecord();
    testutil::writeFile("held", "");
    // Waits at most 6000 × 10 ms, about a minute, for the parent's release file.
    for (int i = 0; i < 6000 && !std::filesystem::exists("release"); ++i) platform::sleepMillis(10);
    platform::sleepMillis(200);  // let the parent start waiting
    file.unlockRecord();
    testutil::writeFile("released", "");
}

class LockContentionTest : public testing::TempDirTest {
  protected:
    void startHolder() {
        // Starts this same test binary in the background, filtered to the holder test, in the
        // fixture's directory.
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string cmd = "MK_LOCK_HOLDER_DIR='" + dir().string() + "' '" + self +
                          "' --gtest_filter=LockHolder.HoldUntilReleased >/dev/null 2>&1 &";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // Proceeds only once the child reports that it holds the lock.
        for (int i = 0; i < 6000 && !std::filesystem::exists("held"); ++i)
            platform::sleepMillis(10);
        ASSERT_TRUE(std::filesystem::exists("held"));
    }
    void waitReleased() {
        for (int i = 0; i < 6000 && !std::filesystem::exists("released"); ++i)
            platform::sleepMillis(10);
    }
    // Restores the default time-out and releases the holder, then waits for it to finish before
    // the directory is removed.
    void TearDown() override {
        setLockTimeoutSeconds(30);
        testutil::writeFile("release", "");
        waitReleased();
        TempDirTest::TearDown();
    }
};

TEST_F(LockContentionTest, SecondProcessWaitsForTheLock) {
    startHolder();
    DataFileObj file("flat.dat", kFlatDefault, rec8());
    // Release is written before locking; the holder's 200 ms delay after seeing it means
    // lockRecord must wait through some retries.
    testutil::writeFile("release", "");
    file.lockRecord();  // waits until the holder lets go
    EXPECT_EQ(DataFileObj::lockCount(kMainLockFile), 1);
    file.unlockRecord();
}

TEST_F(LockContentionTest, WaitEndsInTimeOut) {
    startHolder();
    // With a 1-second limit and no release until TearDown, the lock is never granted and the wait
    // expires.
    setLockTimeoutSeconds(1);
    DataFileObj file("flat.dat", kFlatDefault, rec8());
    common::ErrorReport r = raised([&] { file.lockRecord(); });
    EXPECT_EQ(r.code, common::err::FILE_LOCK_TIMEOUT);
    EXPECT_EQ(r.location, 3);
    // A failed lock leaves the process lock count at 0.
    EXPECT_EQ(DataFileObj::lockCount(kMainLockFile), 0);
}

}  // namespace
}  // namespace data
