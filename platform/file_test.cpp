/*
 * Checks the platform file layer against real files in a fresh temporary folder for each test: the
 * error numbering, open modes, copies, moves, locks, the fault seam, durable copy and link, and
 * the refusal of planted symbolic links. The fixture makes the folder in SetUp and removes it in
 * TearDown. Before that removal it disarms any armed fault and gives write permission back to the
 * read-only file. Its write and read helpers go through openFile, writeAt and readAt themselves,
 * so a broken layer also shows in each test's setup.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/system.h"

namespace platform {
namespace {

class PlatformFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        // create_directory returns false when the name already exists, so the loop draws new
        // random numbers until it has made a folder of its own; runs going on at the same time get
        // separate folders.
        do {
            dir_ =
                (std::filesystem::temp_directory_path() / ("mk_platform_" + std::to_string(rd())))
                    .string();
        } while (!std::filesystem::create_directory(dir_));
    }
    void TearDown() override {
        // Disarmed first, so a fault that a failed assertion left armed cannot carry over into the
        // next test.
        fault::disarm();
        std::error_code ec;
        // ReadOnlyFileRefusesWriting takes the write permission away; giving it back lets
        // remove_all delete the file where a read-only file cannot be removed. The error_code
        // forms do not throw, so a test that never made the file is no problem.
        std::filesystem::permissions(path("readonly"), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    void write(const char* name, const std::string& text) {
        Handle h = openFile(path(name), Access::ReadWrite, Disposition::CreateAlways);
        // An ASSERT_ inside a helper ends only the helper: the failure is recorded, but the
        // calling test goes on. CreateAlways truncates, so rewriting a name replaces its whole
        // contents.
        ASSERT_NE(h, kInvalidHandle);
        ASSERT_EQ(writeAt(h, 0, text.data(), text.size()), static_cast<int64_t>(text.size()));
        ASSERT_TRUE(closeFile(h));
    }
    std::string read(const char* name) const {
        DirEntry e;
        // The size comes from findEntry, so a name that does not exist reads as (missing), and one
        // whose bytes cannot all be read reads as (unreadable); tests compare both outcomes as
        // plain strings.
        if (!findEntry(path(name), &e)) return "(missing)";
        Handle h = openFile(path(name), Access::Read, Disposition::OpenExisting);
        std::string text(e.size, '\0');
        const int64_t got = h == kInvalidHandle ? -1 : readAt(h, 0, text.data(), text.size());
        if (h != kInvalidHandle) closeFile(h);
        return got == static_cast<int64_t>(text.size()) ? text : "(unreadable)";
    }
    std::string dir_;
};

TEST(PlatformErrno, TranslatesToTheLogNumbering) {
    struct Case {
        int err;
        int expected;
    } cases[] = {{0, 0},        {ENOENT, 2},
                 {ENOTDIR, 3},  {EMFILE, 4},
                 {ENFILE, 4},   {EACCES, 5},
                 {EPERM, 5},    {EROFS, 19},
                 {EIO, 23},     {EBUSY, 32},
                 {ETXTBSY, 32}, {EEXIST, 80},
                 {ENOSPC, 112}, {EINVAL, 10000 + EINVAL}};
    // An errno with no mapping comes back as 10000 plus the errno (EINVAL here), which keeps it
    // apart from the small mapped numbers; different errno values such as EMFILE and ENFILE may
    // share one number.
    for (const auto& c : cases) EXPECT_EQ(translateErrno(c.err), c.expected) << c.err;
}

TEST_F(PlatformFileTest, CreateNewFailsOnExistingFile) {
    write("a", "x");
    // CreateNew opens with O_CREAT|O_EXCL through openOwnName. Its planted-name check finds a
    // plain file, so the saved EEXIST is restored and reads as 80.
    EXPECT_EQ(openFile(path("a"), Access::ReadWrite, Disposition::CreateNew), kInvalidHandle);
    EXPECT_EQ(lastError(), 80);
    EXPECT_EQ(openFile(path("missing"), Access::Read, Disposition::OpenExisting), kInvalidHandle);
    EXPECT_EQ(lastError(), 2);
}

TEST_F(PlatformFileTest, MoveWithoutReplaceRefusesExistingTarget) {
    write("a", "old");
    write("b", "new");
    // Without replace the move tries link first; an existing b makes link fail with EEXIST,
    // reported as 80, and both files stay as they were.
    EXPECT_FALSE(moveFile(path("a"), path("b"), false));
    EXPECT_EQ(lastError(), 80);
    // With replace it is a plain rename, so b ends with a's 3 bytes and a is gone.
    EXPECT_TRUE(moveFile(path("a"), path("b"), true));
    DirEntry e;
    ASSERT_TRUE(findEntry(path("b"), &e));
    EXPECT_EQ(e.size, 3u);
    EXPECT_FALSE(findEntry(path("a"), &e));
}

// The bytes of a file, read through the platform layer.
std::string contents(const std::string& p) {
    std::string out;
    Handle h = openFile(p, Access::Read, Disposition::OpenExisting);
    // A file that cannot be opened yields a marker instead of an empty string, so a missing target
    // does not compare equal to an empty source.
    if (h == kInvalidHandle) return "<cannot open>";
    char buf[65536];
    for (uint64_t at = 0;;) {
        const int64_t n = readAt(h, at, buf, sizeof buf);
        // 0 marks the end of the file and -1 a read error; either one ends the loop, so an error
        // shows up as contents shorter than the source's.
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        at += static_cast<uint64_t>(n);
    }
    closeFile(h);
    return out;
}

TEST_F(PlatformFileTest, CopyGivesTheSameBytesWhereverTheKernelCannotCopy) {
    // Sizes around the piece size of the read loop, and a file whose size the
    // kernel reports as 0 (so that a copy done by the kernel alone would be
    // empty); /dev/shm lies on another file system than /tmp where it exists.
    std::string big(3u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + i / 4099);
    write("empty", "");
    write("big", big + "tail");
    write("piece", big.substr(0, 1u << 20));
    struct Case {
        std::string from, to;
    };
    std::vector<Case> cases = {
        {path("empty"), path("c1")}, {path("big"), path("c2")}, {path("piece"), path("c3")}};
    // /proc/version has text but a reported size of 0. Whether copy_file_range returns 0 or
    // refuses, kernelCopy returns true, and readWriteCopy then reads the real bytes from the
    // current offset.
    if (findEntry("/proc/version", nullptr)) cases.push_back({"/proc/version", path("c4")});
    // The same unique name as the test's folder.
    const std::string shm = "/dev/shm/" + dir_.substr(dir_.find_last_of("/\\") + 1);
    // Where both exist, a copy from the test folder into /dev/shm crosses file systems; a refusal
    // such as EXDEV makes kernelCopy leave every byte to the read loop.
    if (findEntry("/dev/shm", nullptr)) cases.push_back({path("big"), shm});
    for (const Case& c : cases) {
        EXPECT_TRUE(copyFile(c.from, c.to, true)) << c.from << " " << lastError();
        EXPECT_EQ(contents(c.to), contents(c.from)) << c.from << " to " << c.to;
    }
    // Copying back checks the other direction. The file under /dev/shm lies outside dir_, so
    // TearDown would not remove it.
    if (findEntry("/dev/shm", nullptr)) {
        EXPECT_TRUE(copyFile(shm, path("back"), true));
        EXPECT_EQ(contents(path("back")), big + "tail");
        removeFile(shm);
    }
}

TEST_F(PlatformFileTest, CopyOverwritesUnlessAsked) {
    write("a", "hello");
    write("b", "x");
    // The third argument is failIfExists: true opens b with O_EXCL and fails, while false
    // truncates it, so b ends with hello's 5 bytes.
    EXPECT_FALSE(copyFile(path("a"), path("b"), true));
    EXPECT_TRUE(copyFile(path("a"), path("b"), false));
    DirEntry e;
    ASSERT_TRUE(findEntry(path("b"), &e));
    EXPECT_EQ(e.size, 5u);
}

TEST_F(PlatformFileTest, FlushDirectoryReportsAMissingDirectory) {
    EXPECT_TRUE(flushDirectory(dir_));
    // Opening a missing directory fails with ENOENT, which reads as 2.
    EXPECT_FALSE(flushDirectory(path("missing")));
    EXPECT_EQ(lastError(), 2);
}

TEST_F(PlatformFileTest, SecondHandleCannotTakeAHeldLock) {
    write("lock", "0000");
    Handle a = openFile(path("lock"), Access::ReadWrite, Disposition::OpenExisting);
    Handle b = openFile(path("lock"), Access::ReadWrite, Disposition::OpenExisting);
    ASSERT_TRUE(lockRange(a, 0, 4));
    // setLock uses F_OFD_SETLK, whose locks belong to the open file description, so a second open
    // in the same process conflicts; EAGAIN or EACCES becomes kErrLockViolation, read here as 33.
    EXPECT_FALSE(lockRange(b, 0, 4));
    EXPECT_EQ(lastError(), 33);
    ASSERT_TRUE(unlockRange(a, 0, 4));
    EXPECT_TRUE(lockRange(b, 0, 4));
    closeFile(a);
    closeFile(b);
}

TEST_F(PlatformFileTest, InjectedFaultFailsTheChosenCall) {
    write("a", "abc");
    // As the expectations below show, only the second Write call after arming fails, with 112 as
    // its error; the write before it and the one after it go through.
    fault::arm(fault::Op::Write, 2, 112);
    Handle h = openFile(path("a"), Access::ReadWrite, Disposition::OpenExisting);
    EXPECT_EQ(writeAt(h, 0, "x", 1), 1);
    EXPECT_EQ(writeAt(h, 0, "y", 1), -1);
    EXPECT_EQ(lastError(), 112);
    EXPECT_EQ(writeAt(h, 0, "z", 1), 1);
    closeFile(h);
}

// The same failure reads as the same number on every system: the error log
// and the callers that test for a code (2 = missing, 80 = exists, 33 = lock
// conflict) depend on it.
TEST_F(PlatformFileTest, FailuresReadAsTheSameErrorNumberEverywhere) {
    write("a", "x");
    write("b", "y");
    write("locked", "z");
    makeDirectory(path("dir"));
    Handle held = openFile(path("locked"), Access::ReadWrite, Disposition::OpenExisting);
    ASSERT_TRUE(lockRange(held, 0, 1));
    // A second open of the file held locked above, so its lockRange in the last case meets a
    // conflict.
    Handle other = openFile(path("locked"), Access::ReadWrite, Disposition::OpenExisting);
    const struct {
        const char* what;
        std::function<bool()> call;
        int expected;
    } cases[] = {
        {"open a missing file",
         [&] {
             return openFile(path("none"), Access::Read, Disposition::OpenExisting) !=
                    kInvalidHandle;
         },
         2},
        {"create an existing file",
         [&] {
             return openFile(path("a"), Access::ReadWrite, Disposition::CreateNew) !=
                    kInvalidHandle;
         },
         80},
        {"move onto an existing file", [&] { return moveFile(path("a"), path("b"), false); }, 80},
        {"copy onto an existing file", [&] { return copyFile(path("a"), path("b"), true); }, 80},
        {"make an existing directory", [&] { return makeDirectory(path("dir")); }, 80},
        {"remove a missing file", [&] { return removeFile(path("none")); }, 2},
        {"look up a missing file", [&] { return findEntry(path("none"), nullptr); }, 2},
        {"lock a range another handle holds", [&] { return lockRange(other, 0, 1); }, 33},
    };
    for (const auto& c : cases) {
        // Cleared before each call, so a number left by an earlier case cannot pass for this one.
        setLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(lastError(), c.expected) << c.what;
    }
    closeFile(other);
    closeFile(held);
}

TEST_F(PlatformFileTest, LongestPathTheProgramAcceptsWorks) {
    // The file layer refuses paths above 255 characters; every call must
    // take one of exactly that length.
    std::string name = dir_ + "/";
    // Pads the name with 'n' up to exactly 255 characters: if dir_ plus the slash takes 40, then
    // 215 'n's are added.
    name += std::string(255 - name.size(), 'n');
    ASSERT_EQ(name.size(), 255u);
    Handle h = openFile(name, Access::ReadWrite, Disposition::CreateNew);
    ASSERT_NE(h, kInvalidHandle) << lastError();
    EXPECT_EQ(writeAt(h, 0, "abc", 3), 3);
    EXPECT_TRUE(closeFile(h));
    DirEntry e;
    ASSERT_TRUE(findEntry(name, &e));
    EXPECT_EQ(e.size, 3u);
    EXPECT_TRUE(copyFile(name, path("copy"), true));
    EXPECT_TRUE(moveFile(path("copy"), name, true));
    EXPECT_TRUE(removeFile(name));
    // Mode 0 checks only that the name exists (F_OK), which fails once the file is removed.
    EXPECT_FALSE(pathAccessible(name, 0));
}

TEST_F(PlatformFileTest, ReadOnlyFileRefusesWriting) {
    write("readonly", "data");
    std::filesystem::permissions(path("readonly"),
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    Handle w = openFile(path("readonly"), Access::ReadWrite, Disposition::OpenExisting);
    // A user whom permissions do not bind, such as the superuser on POSIX, can still open the file
    // for writing; the test then skips.
    if (w != kInvalidHandle) {
        closeFile(w);
        GTEST_SKIP() << "this user may write to read-only files";
    }
    // The EACCES from open reads as 5.
    EXPECT_EQ(lastError(), 5);
    EXPECT_FALSE(pathAccessible(path("readonly"), 2));
    EXPECT_EQ(lastError(), 5);
    // Mode 4 asks only for read access (R_OK), which the owner still has; mode 2 above added W_OK
    // and was refused.
    EXPECT_TRUE(pathAccessible(path("readonly"), 4));
    Handle r = openFile(path("readonly"), Access::Read, Disposition::OpenExisting);
    ASSERT_NE(r, kInvalidHandle);
    char buf[4];
    EXPECT_EQ(readAt(r, 0, buf, 4), 4);
    closeFile(r);
}

// Where the systems differ by nature: Windows locks are mandatory and an
// open file cannot be deleted; POSIX locks only stop other locks, and a
// file that is open can be unlinked.
TEST_F(PlatformFileTest, FileInUseByAnotherHandle) {
    write("a", "0123456789");
    Handle holder = openFile(path("a"), Access::ReadWrite, Disposition::OpenExisting);
    Handle reader = openFile(path("a"), Access::Read, Disposition::OpenExisting);
    ASSERT_TRUE(lockRange(holder, 0, 4));
    char buf[4];
#ifdef _WIN32
    // Wine keeps byte-range locks between lock calls only.
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
        EXPECT_EQ(readAt(reader, 0, buf, 4), -1);
        EXPECT_EQ(lastError(), 33);
    }
    EXPECT_EQ(readAt(reader, 4, buf, 4), 4);  // outside the locked range
    EXPECT_FALSE(removeFile(path("a")));
    EXPECT_EQ(lastError(), 32);
#else
    // POSIX locks here stop only other lock calls, so the reader gets the locked bytes.
    EXPECT_EQ(readAt(reader, 0, buf, 4), 4);
#endif
    ASSERT_TRUE(unlockRange(holder, 0, 4));
    EXPECT_EQ(readAt(reader, 0, buf, 4), 4);
    closeFile(reader);
    closeFile(holder);
    // With both handles closed, the name can be removed on either system.
    EXPECT_TRUE(removeFile(path("a")));
}

TEST_F(PlatformFileTest, FullDiskThroughTheFaultSeam) {
    // The seam's free-space value is returned before statvfs runs, whatever path is given; after
    // disarming, an empty path is measured as the current directory.
    fault::armFreeSpace(0.0);
    EXPECT_EQ(freeDiskSpace(""), 0.0);
    fault::disarm();
    EXPECT_GT(freeDiskSpace(""), 0.0);
    EXPECT_GT(freeDiskSpace(dir_), 0.0);
    write("a", "abc");
    // A count of 1 fails only the first flush; the second call below reaches fdatasync.
    fault::arm(fault::Op::Flush, 1, 112);
    Handle h = openFile(path("a"), Access::ReadWrite, Disposition::OpenExisting);
    EXPECT_FALSE(flushFile(h));
    EXPECT_EQ(lastError(), 112);
    EXPECT_TRUE(flushFile(h));
    closeFile(h);
}

TEST_F(PlatformFileTest, TransfersAtAnOffsetAndTruncate) {
    Handle h = openFile(path("a"), Access::ReadWrite, Disposition::CreateAlways);
    ASSERT_NE(h, kInvalidHandle);
    // Writing at 5 into an empty file leaves a gap of 5 bytes before xyz, so the size becomes 5 +
    // 3 = 8.
    EXPECT_EQ(writeAt(h, 5, "xyz", 3), 3);
    EXPECT_EQ(fileSize(h), 8);
    char buf[8] = {};
    // readAt returns only what lies before the end: asking for 8 bytes at offset 5 of an 8-byte
    // file gives 3.
    EXPECT_EQ(readAt(h, 5, buf, 8), 3);  // a short read at the end
    EXPECT_EQ(std::string(buf, 3), "xyz");
    // At or past the end the result is 0, not the -1 of an error.
    EXPECT_EQ(readAt(h, 100, buf, 8), 0);
    // Shrinking to 6 keeps the 5-byte gap and the x.
    EXPECT_TRUE(truncateFile(h, 6));
    EXPECT_EQ(fileSize(h), 6);
    EXPECT_TRUE(closeFile(h));
}

TEST(PlatformPath, DirectoryOfAPath) {
    const struct {
        const char* path;
        const char* dir;
    } cases[] = {{"name", ""},
                 {"dir/name", "dir"},
                 {"/name", "/"},
                 {"/a/b/name", "/a/b"},
                 {"C:\\data\\name", "C:\\data"}};
    // The directory has no trailing separator, except that a file in the root gives /. A name with
    // no separator gives an empty string, and a backslash counts as a separator too.
    for (const auto& c : cases) EXPECT_EQ(directoryOf(c.path), c.dir) << c.path;
}

TEST_F(PlatformFileTest, DurableCopyLeavesTheTargetWholeOrUntouched) {
    // A failure at each step of the copy: the old target stays as it was and
    // no temporary is left behind.
    for (fault::Op op : {fault::Op::Copy, fault::Op::Move}) {
        // Both files are rewritten each round, so the second fault starts from the same state as
        // the first.
        write("from", "new contents");
        write("to", "old");
        fault::arm(op, 1, 112);
        EXPECT_FALSE(copyFileDurably(path("from"), path("to")));
        EXPECT_EQ(lastError(), 112);
        fault::disarm();
        DirEntry e;
        ASSERT_TRUE(findEntry(path("to"), &e));
        EXPECT_EQ(e.size, 3u);
        // Copy and Move are each failed in turn; either way, to keeps the 3 bytes of old and no
        // to.tmp remains.
        EXPECT_FALSE(findEntry(path("to.tmp"), &e));
    }
    // Once disarmed, the same call replaces to with the 12 bytes of new contents.
    EXPECT_TRUE(copyFileDurably(path("from"), path("to")));
    DirEntry e;
    ASSERT_TRUE(findEntry(path("to"), &e));
    EXPECT_EQ(e.size, 12u);
    EXPECT_FALSE(findEntry(path("to.tmp"), &e));
}

TEST_F(PlatformFileTest, DurableLinkGivesTheFileASecondNameOrLeavesTheTargetUntouched) {
    write("from", "contents");
    write("other", "contents");
    // A failure at each step: the old target stays and no temporary is left.
    for (fault::Op op : {fault::Op::Copy, fault::Op::Move}) {
        write("to", "old");
        fault::arm(op, 1, 112);
        // Starting at true shows that the call clears it: an injected fault is a failure, not a
        // lack of support.
        bool unsupported = true;
        EXPECT_FALSE(linkFileDurably(path("from"), path("to"), &unsupported));
        EXPECT_EQ(lastError(), 112);
        EXPECT_FALSE(unsupported);
        fault::disarm();
        EXPECT_EQ(read("to"), "old");
        EXPECT_FALSE(findEntry(path("to.tmp"), nullptr));
    }
    // A temporary that a crash left behind must neither stop the link nor outlast it.
    write("to.tmp", "left by a crash");
    bool unsupported = true;
    ASSERT_TRUE(linkFileDurably(path("from"), path("to"), &unsupported)) << lastError();
    EXPECT_FALSE(unsupported);
    EXPECT_FALSE(findEntry(path("to.tmp"), nullptr));

    const struct {
        const char* a;
        const char* b;
        bool same;
        int error;
    } cases[] = {
        {"from", "to", true, 0},     {"to", "from", true, 0},
        {"from", "other", false, 0},  // equal contents, another file
        {"from", "none", false, 2},  {"none", "from", false, 2},
    };
    for (const auto& c : cases) {
        setLastError(0);
        // sameFile compares device and inode, so other, with equal bytes but its own inode, counts
        // as a different file; a missing name fails stat and reads as 2.
        EXPECT_EQ(sameFile(path(c.a), path(c.b)), c.same) << c.a << " " << c.b;
        EXPECT_EQ(lastError(), c.error) << c.a << " " << c.b;
    }
}

// Between two file systems there is no second name: the caller is told to
// copy instead (here /dev/shm, where it is a file system of its own).
TEST_F(PlatformFileTest, LinkAcrossFileSystemsIsUnsupported) {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    if (!std::filesystem::is_directory(shm, ec)) GTEST_SKIP() << "no /dev/shm here";
    // The process id keeps runs going on at the same time apart in the shared /dev/shm.
    const std::string from = (shm / ("mk_link_test_" + std::to_string(processId()))).string();
    const Handle h = openFile(from, Access::ReadWrite, Disposition::CreateAlways);
    if (h == kInvalidHandle) GTEST_SKIP() << "/dev/shm is not writable here";
    closeFile(h);
    bool unsupported = false;
    const bool linked = linkFile(from, path("to"), &unsupported);
    // Removed before any skip or check, because TearDown cleans only dir_.
    std::filesystem::remove(from, ec);
    if (linked) GTEST_SKIP() << "/dev/shm is on the same file system here";
    EXPECT_TRUE(unsupported) << lastError();
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A name somebody else made a symbolic link: every call that makes, writes,
// renames or removes through such a name refuses it, naming it, and the file
// it leads to keeps its bytes (or stays missing).
TEST_F(PlatformFileTest, PlantedLinksAreNeverFollowed) {
    const std::string victim = path("victim");
    const std::string link = path("planted");
    struct Call {
        const char* what;
        std::function<bool()> call;
    };
    write("own", "own file\n");
    const std::vector<Call> calls = {
        {"create always",
         [&] { return openFile(link, Access::ReadWrite, Disposition::CreateAlways) != -1; }},
        {"open always",
         [&] { return openFile(link, Access::ReadWrite, Disposition::OpenAlways) != -1; }},
        {"create new",
         [&] { return openFile(link, Access::ReadWrite, Disposition::CreateNew) != -1; }},
        {"copy onto", [&] { return copyFile(path("own"), link, false); }},
        {"durable copy onto", [&] { return copyFileDurably(path("own"), link); }},
        {"move from", [&] { return moveFile(link, path("moved"), true); }},
        {"move onto", [&] { return moveFile(path("own"), link, true); }},
        {"remove", [&] { return removeFile(link); }},
        {"replace", [&] { return writeFileReplacing(link, "new\n"); }},
        {"replace through its temporary",
         [&] { return writeFileReplacing(path("own"), "new\n", link); }},
    };
    // Each call is tried against a link to an existing file and against a dangling link; both must
    // be refused.
    for (const bool victimExists : {true, false}) {
        for (const Call& c : calls) {
            SCOPED_TRACE(std::string(c.what) + (victimExists ? "" : " (to a missing file)"));
            std::filesystem::remove(victim);
            if (victimExists) write("victim", "somebody else's\n");
            std::error_code ec;
            std::filesystem::remove(link, ec);
            // The link is made again each round, before the call under test.
            std::filesystem::create_symlink(victim, link, ec);
            // Symbolic links may be unavailable to the user, as on Windows without the privilege
            // for them; the test then skips instead of failing.
            if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
            EXPECT_TRUE(plantedName(link));
            // For CreateNew, O_EXCL makes open fail with EEXIST at any link, dangling or not;
            // openOwnName then sees the planted name through lstat and reports kErrPlantedName.
            EXPECT_FALSE(c.call());
            EXPECT_EQ(lastError(), kErrPlantedName);
            EXPECT_EQ(lastPlantedName(), link);
            // The file the link leads to keeps its bytes, or still does not exist.
            EXPECT_EQ(read("victim"), victimExists ? "somebody else's\n" : "(missing)");
            EXPECT_EQ(read("own"), "own file\n");
            EXPECT_TRUE(std::filesystem::is_symlink(link));
        }
    }
}

TEST_F(PlatformFileTest, ReplacingFileKeepsTheOldFileUntilCommitted) {
    write("log", "old\n");
    {
        ReplacingFile f;
        ASSERT_TRUE(f.open(path("log")));
        ASSERT_TRUE(f.append("half"));
        // Until it is committed, appended text does not reach log, which still reads old.
        EXPECT_EQ(read("log"), "old\n");
    }
    // Destroyed without a commit, the object leaves log as it was and leaves no log.tmp behind.
    EXPECT_EQ(read("log"), "old\n");
    EXPECT_EQ(read("log.tmp"), "(missing)");
    // A stale temporary does not block the next replace and is gone once the replace is done.
    write("log.tmp", "left by a crash");
    ASSERT_TRUE(writeFileReplacing(path("log"), "new\n"));
    EXPECT_EQ(read("log"), "new\n");
    EXPECT_EQ(read("log.tmp"), "(missing)");
}

#ifndef _WIN32
// A replaced file keeps the permissions the firm gave it, whatever the
// process's own defaults; a new file follows those defaults.
TEST_F(PlatformFileTest, ReplacedFileKeepsItsModeAndGroup) {
    namespace fs = std::filesystem;
    write("kept", "old\n");
    fs::permissions(path("kept"), fs::perms(0640));
    ASSERT_TRUE(writeFileReplacing(path("kept"), "new\n"));
    EXPECT_EQ(fs::status(path("kept")).permissions(), fs::perms(0640));
    // The durable copy's new target also ends with the source's mode, 0640.
    ASSERT_TRUE(copyFileDurably(path("kept"), path("copy")));
    EXPECT_EQ(fs::status(path("copy")).permissions(), fs::perms(0640));
    ASSERT_TRUE(writeFileReplacing(path("fresh"), "new\n"));
    EXPECT_NE(fs::status(path("fresh")).permissions(), fs::perms(0640));
}
#endif

}  // namespace
}  // namespace platform
