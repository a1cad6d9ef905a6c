// Damaged, truncated and foreign files: each must give kCorrupt with a text
// that says what is wrong, never a crash and never wrong data.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/testutil.h"
#include "isam/test_support.h"

namespace isam::test {
namespace {

constexpr uint64_t kPage = 4096;

void patch(const std::string& path, uint64_t at, uint8_t xorMask) {
    platform::Handle h =
        platform::openFile(path, platform::Access::ReadWrite, platform::Disposition::OpenExisting);
    ASSERT_NE(h, platform::kInvalidHandle);
    uint8_t b = 0;
    ASSERT_EQ(platform::readAt(h, at, &b, 1), 1);
    b ^= xorMask;
    ASSERT_EQ(platform::writeAt(h, at, &b, 1), 1);
    platform::closeFile(h);
}

void truncate(const std::string& path, uint64_t size) {
    platform::Handle h =
        platform::openFile(path, platform::Access::ReadWrite, platform::Disposition::OpenExisting);
    ASSERT_NE(h, platform::kInvalidHandle);
    ASSERT_TRUE(platform::truncateFile(h, size));
    platform::closeFile(h);
}

uint64_t sizeOf(const std::string& path) {
    platform::DirEntry e;
    EXPECT_TRUE(platform::findEntry(path, &e));
    return e.size;
}

struct Damage {
    const char* label;
    void (*apply)(const std::string& name, const std::string& other);
    bool failsAtOpen;  // otherwise the first walk over the records fails
    const char* text;  // part of the detail text
};

const Damage kDamages[] = {
    {"bad magic", [](const std::string& n, const std::string&) { patch(n + ".dat", 0, 0x20); },
     true, "bad magic"},
    {"truncated header", [](const std::string& n, const std::string&) { truncate(n + ".dat", 40); },
     true, "truncated"},
    {"flipped header byte",
     [](const std::string& n, const std::string&) { patch(n + ".dat", 80, 0x01); }, true,
     "checksum"},
    {"records cut off",
     [](const std::string& n, const std::string&) {
         truncate(n + ".dat", sizeOf(n + ".dat") - 5000);
     },
     true, "truncated"},
    {"index magic", [](const std::string& n, const std::string&) { patch(n + ".idx", 4, 0xFF); },
     true, "bad magic"},
    {"index header byte",
     [](const std::string& n, const std::string&) { patch(n + ".idx", 40, 0x10); }, true,
     "checksum"},
    {"truncated index",
     [](const std::string& n, const std::string&) {
         truncate(n + ".idx", sizeOf(n + ".idx") - 100);
     },
     true, "truncated"},
    {"index of another file",
     [](const std::string& n, const std::string& o) {
         ASSERT_TRUE(platform::copyFile(o + ".idx", n + ".idx", false));
     },
     true, "another data file"},
    {"flipped index page byte",
     [](const std::string& n, const std::string&) { patch(n + ".idx", kPage + 100, 0x04); }, false,
     "checksum"},
    {"truncated index page",
     [](const std::string& n, const std::string&) {
         // Drop the last page but keep the header's page count: the file is short.
         truncate(n + ".idx", sizeOf(n + ".idx") - kPage / 2);
     },
     true, "truncated"},
    {"flipped record byte",
     [](const std::string& n, const std::string&) { patch(n + ".dat", kPage + 20 + 30, 0x40); },
     false, "checksum"},
    {"zeroed data page",
     [](const std::string& n, const std::string&) {
         platform::Handle h = platform::openFile(n + ".dat", platform::Access::ReadWrite,
                                                 platform::Disposition::OpenExisting);
         ASSERT_NE(h, platform::kInvalidHandle);
         const std::vector<uint8_t> zeros(kPage, 0);
         ASSERT_EQ(platform::writeAt(h, 3 * kPage, zeros.data(), kPage), 4096);
         platform::closeFile(h);
     },
     false, "record at offset"},
    {"flipped record header",
     [](const std::string& n, const std::string&) { patch(n + ".dat", kPage + 84 + 4, 0x7F); },
     false, "record at offset"},
};

class DamageTest : public EngineTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamageTest, GivesCorruptWithAClearText) {
    const Damage& d = GetParam();
    FileSpec fileDesc = testSpec();
    std::string name = path("damaged"), other = path("other");
    ASSERT_EQ(engine.createFile(name, fileDesc), kOk);
    ASSERT_EQ(engine.createFile(other, fileDesc), kOk);
    {
        FileId id;
        ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
        Cursor c;
        ASSERT_EQ(c.open(engine, id), kOk);
        for (int i = 0; i < 700; ++i) {
            Rec r = Rec{}.name("r" + std::to_string(i)).number(i % 7).big(i);
            ASSERT_EQ(c.add(r.b.data(), r.b.size()), kOk);
        }
        c.close();
        ASSERT_EQ(engine.closeFile(id), kOk);
    }
    d.apply(name, other);

    FileId id;
    Status rc = engine.openFile(name, &id, nullptr);
    if (d.failsAtOpen) {
        EXPECT_EQ(rc, kCorrupt);
    } else {
        ASSERT_EQ(rc, kOk);
        Cursor c;
        ASSERT_EQ(c.open(engine, id), kOk);
        Rec r;
        for (int key = 0; key < 6 && rc == kOk; ++key) {
            rc = c.step(key, StepDir::First, r.b.data());
            while (rc == kOk) rc = c.step(key, StepDir::Next, r.b.data());
            if (rc == kNotFound) rc = Status();
        }
        EXPECT_EQ(rc, kCorrupt);
        c.close();
        (void)engine.closeFile(id);
    }
    EXPECT_NE(rc.detail().find(d.text), std::string::npos);
    EXPECT_NE(rc.detail().find("damaged."), std::string::npos);

    std::vector<std::string> problems;
    EXPECT_EQ(engine.verifyFile(name, &problems), kCorrupt);
    EXPECT_FALSE(problems.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, DamageTest, ::testing::ValuesIn(kDamages), [](const auto& info) {
    std::string s = info.param.label;
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
});

TEST_F(EngineTest, UncleanFileIsRefusedUntilItsIndexIsRebuilt) {
    FileSpec fileDesc = testSpec();
    std::string name = path("unclean"), copy = path("copy");
    ASSERT_EQ(engine.createFile(name, fileDesc), kOk);
    FileId id;
    ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
    Cursor c;
    ASSERT_EQ(c.open(engine, id), kOk);
    for (int i = 0; i < 3000; ++i) {  // enough that pages are written on eviction
        Rec r = Rec{}.name("u" + std::to_string(i)).big(i);
        ASSERT_EQ(c.add(r.b.data(), r.b.size()), kOk);
    }
    // The files as a crash would leave them.
    ASSERT_TRUE(platform::copyFile(name + ".dat", copy + ".dat", false));
    ASSERT_TRUE(platform::copyFile(name + ".idx", copy + ".idx", false));
    c.close();
    ASSERT_EQ(engine.closeFile(id), kOk);

    const Status unclean = engine.openFile(copy, &id, nullptr);
    EXPECT_EQ(unclean, kCorrupt);
    EXPECT_NE(unclean.detail().find("not closed properly"), std::string::npos);
    ASSERT_EQ(engine.rebuildIndex(copy), kOk);
    std::vector<std::string> problems;
    EXPECT_EQ(engine.verifyFile(copy, &problems), kOk);
    for (const auto& p : problems) ADD_FAILURE() << p;
    ASSERT_EQ(engine.openFile(copy, &id, nullptr), kOk);
    ASSERT_EQ(c.open(engine, id), kOk);
    int64_t n = 0;
    ASSERT_EQ(c.countRecords(&n), kOk);
    EXPECT_GT(n, 0);  // what reached the disk is back, in every key
    int64_t stepped = 0;
    Rec r;
    for (Status rc = c.step(1, StepDir::First, r.b.data()); rc == kOk;
         rc = c.step(1, StepDir::Next, r.b.data()))
        ++stepped;
    EXPECT_EQ(stepped, n);
    Rec more = Rec{}.name("after").big(-1);
    ASSERT_EQ(c.add(more.b.data(), more.b.size()), kOk);
    EXPECT_GT(more.serial(), static_cast<uint32_t>(n));
}

// Creates the file name with 1,500 records (names prefix0, prefix1, ...,
// big = their number) and leaves it open in *c.
void createFilled(Engine& engine, const std::string& name, const std::string& prefix, FileId* id,
                  Cursor* c) {
    ASSERT_EQ(engine.createFile(name, testSpec()), kOk);
    ASSERT_EQ(engine.openFile(name, id, nullptr), kOk);
    ASSERT_EQ(c->open(engine, *id), kOk);
    for (int i = 0; i < 1500; ++i) {
        Rec r = Rec{}.name(prefix + std::to_string(i)).big(i);
        ASSERT_EQ(c->add(r.b.data(), r.b.size()), kOk);
    }
}

// A record is checked once while its page stays in the cache. Once the page
// has left the cache, damage that reached the disk meanwhile is found when the
// page comes back, and a record rewritten in the cache reads back as written.
TEST_F(EngineTest, RecordsAreCheckedAgainWhenTheirPageComesBack) {
    std::string name = path("reread");
    FileId id;
    Cursor c;
    // About twice as many data pages as the cache holds.
    ASSERT_NO_FATAL_FAILURE(createFilled(engine, name, "p", &id, &c));
    auto walk = [&](int* records) {
        Rec r;
        *records = 0;
        Status rc = c.step(kPhysicalOrder, StepDir::First, r.b.data());
        for (; rc == kOk; rc = c.step(kPhysicalOrder, StepDir::Next, r.b.data())) {
            EXPECT_EQ(r.get<int64_t>(Layout::kBig), *records);
            ++*records;
        }
        return rc;
    };
    int records = 0;
    ASSERT_EQ(walk(&records), kNotFound);  // every record read and checked once
    ASSERT_EQ(records, 1500);

    Rec first;
    ASSERT_EQ(c.step(0, StepDir::First, first.b.data()), kOk);
    first.money(7.25);
    ASSERT_EQ(c.rewrite(first.b.data(), first.b.size()), kOk);
    Rec back;
    ASSERT_EQ(c.step(0, StepDir::First, back.b.data()), kOk);
    EXPECT_EQ(back.get<double>(Layout::kMoney), 7.25);
    ASSERT_EQ(walk(&records), kNotFound);
    c.close();
    ASSERT_EQ(engine.closeFile(id), kOk);

    ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
    ASSERT_EQ(c.open(engine, id), kOk);
    ASSERT_EQ(walk(&records), kNotFound);
    // The first data page has left the cache when the walk ends; the damage
    // done to it now is met when it is read in again.
    patch(name + ".dat", kPage + 20 + 30, 0x40);
    const Status damaged = walk(&records);
    EXPECT_EQ(damaged, kCorrupt);
    EXPECT_EQ(records, 0);
    EXPECT_NE(damaged.detail().find("checksum"), std::string::npos);
    EXPECT_NE(damaged.detail().find("reread.dat"), std::string::npos);
    c.close();
    (void)engine.closeFile(id);
}

// A file opened for reading is read through a map of it. Cut short beneath
// the map by a program that ignores the locks, it reads as a truncated file:
// an error that names it, never a crash of the reader.
TEST_F(EngineTest, FileCutShortWhileMappedIsReportedNotFatal) {
    std::string name = path("mapped");
    FileId id;
    Cursor c;
    ASSERT_NO_FATAL_FAILURE(createFilled(engine, name, "m", &id, &c));
    c.close();
    ASSERT_EQ(engine.closeFile(id), kOk);

    for (const char* cut : {".dat", ".idx"}) {
        SCOPED_TRACE(cut);
        ASSERT_EQ(engine.openFile(name, &id, nullptr, true), kOk);
        ASSERT_EQ(c.open(engine, id), kOk);
        const std::string victim = name + cut;
        const auto size = std::filesystem::file_size(victim);
        // Another handle, as another program would use; the map stays.
        platform::Handle other = platform::openFile(victim, platform::Access::ReadWrite,
                                                    platform::Disposition::OpenExisting);
        ASSERT_NE(other, platform::kInvalidHandle);
        const std::string saved = testutil::readFile(victim);
        // Windows refuses to cut short a file that is mapped: the reader
        // then reads it whole.
        const bool cutShort = platform::truncateFile(other, kPage * 2);
        Rec r;
        int records = 0;
        const int key = std::string(cut) == ".dat" ? kPhysicalOrder : 1;
        Status rc = c.step(key, StepDir::First, r.b.data());
        for (; rc == kOk; rc = c.step(key, StepDir::Next, r.b.data())) ++records;
        if (cutShort) {
            EXPECT_LT(records, 1500);
            EXPECT_TRUE(rc == kCorrupt || rc == kIoError) << rc.detail();
            EXPECT_NE(rc.detail().find(std::string("mapped") + cut), std::string::npos)
                << rc.detail();
        } else {
            EXPECT_EQ(records, 1500);
            EXPECT_EQ(rc, kNotFound);
            EXPECT_EQ(std::filesystem::file_size(victim), size);
        }
        c.close();
        (void)engine.closeFile(id);
        // Put back, for the next cut.
        ASSERT_EQ(platform::writeAt(other, 0, saved.data(), saved.size()),
                  static_cast<int64_t>(size));
        ASSERT_TRUE(platform::closeFile(other));
    }
}

TEST_F(EngineTest, WriteFailureIsReportedWithTheSystemError) {
    FileSpec fileDesc = testSpec();
    std::string name = path("ioerr");
    ASSERT_EQ(engine.createFile(name, fileDesc), kOk);
    FileId id;
    ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
    Cursor c;
    ASSERT_EQ(c.open(engine, id), kOk);
    platform::fault::arm(platform::fault::Op::Write, 1, 112);
    Rec r = Rec{}.name("x").big(1);
    const Status failed = c.add(r.b.data(), r.b.size());
    EXPECT_EQ(failed, kIoError);  // the header write fails
    platform::fault::disarm();
    EXPECT_EQ(failed.sysError(), 112);
    EXPECT_NE(failed.detail().find("ioerr.dat"), std::string::npos);
}

TEST_F(EngineTest, FileWhoseChangeFailedIsNotMarkedClean) {
    FileSpec fileDesc = testSpec();
    std::string name = path("halfdone");
    ASSERT_EQ(engine.createFile(name, fileDesc), kOk);
    FileId id;
    ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
    Cursor c;
    ASSERT_EQ(c.open(engine, id), kOk);
    for (int i = 0; i < 3000; ++i) {  // the first records' pages leave the cache
        Rec r = Rec{}.name("h" + std::to_string(i)).big(i);
        ASSERT_EQ(c.add(r.b.data(), r.b.size()), kOk);
    }
    Rec r;
    ASSERT_EQ(c.step(0, StepDir::First, r.b.data()), kOk);
    r.money(1.5);  // no key changes: the first write is the record's own
    platform::fault::arm(platform::fault::Op::Write, 1, 23);
    EXPECT_EQ(c.rewrite(r.b.data(), r.b.size()), kIoError);
    platform::fault::disarm();
    c.close();
    (void)engine.closeFile(id);
    const Status unclean = engine.openFile(name, &id, nullptr);
    EXPECT_EQ(unclean, kCorrupt);
    EXPECT_NE(unclean.detail().find("not closed properly"), std::string::npos);
    ASSERT_EQ(engine.rebuildIndex(name), kOk);
    std::vector<std::string> problems;
    EXPECT_EQ(engine.verifyFile(name, &problems), kOk);
    for (const auto& p : problems) ADD_FAILURE() << p;
}

}  // namespace
}  // namespace isam::test

namespace isam::test {
namespace {

// A variable-length file whose slot header is wiped: the repair finds the
// next sound slot, lists the stretch, keeps both walk directions whole, and
// without a hook changes nothing.
TEST_F(EngineTest, RepairSkipsAWipedVariableSlotAndKeepsTheChain) {
    FileSpec fileDesc = testSpec(true);
    std::string name = path("wiped");
    ASSERT_EQ(engine.createFile(name, fileDesc), kOk);
    std::vector<uint64_t> offsets;
    {
        FileId id;
        ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
        Cursor c;
        ASSERT_EQ(c.open(engine, id), kOk);
        for (int i = 0; i < 300; ++i) {
            Rec r = Rec{}.name("w" + std::to_string(i)).big(i);
            r.b.resize(Layout::kLength + static_cast<size_t>(i % 50));  // slots of many sizes
            ASSERT_EQ(c.add(r.b.data(), r.b.size()), kOk);
            offsets.push_back(c.offset());
        }
        c.close();
        ASSERT_EQ(engine.closeFile(id), kOk);
    }
    const uint64_t wiped = offsets[100];
    {
        platform::Handle h = platform::openFile(name + ".dat", platform::Access::ReadWrite,
                                                platform::Disposition::OpenExisting);
        const std::vector<uint8_t> zeros(24, 0);
        ASSERT_EQ(platform::writeAt(h, wiped, zeros.data(), zeros.size()), 24);
        platform::closeFile(h);
    }
    auto bytes = [&](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string dat = bytes(name + ".dat"), idx = bytes(name + ".idx");
    RepairResult result;
    EXPECT_EQ(engine.repairFile(name, nullptr, &result), kCorrupt);
    EXPECT_EQ(bytes(name + ".dat"), dat);
    EXPECT_EQ(bytes(name + ".idx"), idx);
    EXPECT_FALSE(platform::pathAccessible(name + ".idx.tmp", 0));
    std::vector<LostRecord> told;
    auto keep = [&](const std::vector<LostRecord>& lost) {
        told = lost;
        return kOk;
    };
    ASSERT_EQ(engine.repairFile(name, keep, &result), kOk);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].offset, wiped);
    EXPECT_EQ(told[0].length, offsets[101] - wiped);
    EXPECT_EQ(result.records, 299u);

    std::vector<std::string> problems;
    EXPECT_EQ(engine.verifyFile(name, &problems), kOk);
    for (const auto& p : problems) ADD_FAILURE() << p;
    FileId id;
    ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
    Cursor c;
    ASSERT_EQ(c.open(engine, id), kOk);
    for (StepDir first : {StepDir::First, StepDir::Last}) {
        StepDir then = first == StepDir::First ? StepDir::Next : StepDir::Previous;
        int n = 0;
        Rec r;
        for (Status rc = c.step(kPhysicalOrder, first, r.b.data()); rc == kOk;
             rc = c.step(kPhysicalOrder, then, r.b.data()))
            ++n;
        EXPECT_EQ(n, 299);
    }
    c.close();
    ASSERT_EQ(engine.closeFile(id), kOk);
    // Sound now: a second repair leaves it alone.
    ASSERT_EQ(engine.repairFile(name, keep, &result), kOk);
    EXPECT_FALSE(result.rebuilt);
}

}  // namespace
}  // namespace isam::test

namespace isam::test {
namespace {

// A repair that fails at any file operation leaves a file that a second
// repair brings back whole, with nothing lost: every call of each operation
// the fault seam knows is failed in turn.
TEST_F(EngineTest, RepairInterruptedByAFaultCanBeRepeated) {
    FileSpec fileDesc = testSpec();
    std::string name = path("crashed"), copy = path("work");
    ASSERT_EQ(engine.createFile(name, fileDesc), kOk);
    FileId id;
    ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
    {
        Cursor c;
        ASSERT_EQ(c.open(engine, id), kOk);
        for (int i = 0; i < 400; ++i) {
            Rec r = Rec{}.name("c" + std::to_string(i)).number(i % 9).big(i);
            ASSERT_EQ(c.add(r.b.data(), r.b.size()), kOk);
        }
        // The files as a crash would leave them: not closed.
        for (const char* ext : {".dat", ".idx"})
            ASSERT_TRUE(platform::copyFile(name + ext, name + ext + ".crash", false));
    }
    ASSERT_EQ(engine.closeFile(id), kOk);
    using platform::fault::Op;
    auto keep = [](const std::vector<LostRecord>& lost) {
        EXPECT_TRUE(lost.empty());
        return kOk;
    };
    // What an undisturbed repair keeps: the records that reached the disk.
    auto fresh = [&] {
        for (const char* ext : {".dat", ".idx"}) {
            platform::removeFile(copy + ext);
            ASSERT_TRUE(platform::copyFile(name + ext + ".crash", copy + ext, false));
        }
    };
    fresh();
    RepairResult undisturbed;
    ASSERT_EQ(engine.repairFile(copy, keep, &undisturbed), kOk);
    ASSERT_TRUE(undisturbed.rebuilt);
    int tried = 0;
    for (Op op : {Op::Open, Op::Read, Op::Write, Op::Flush, Op::Move, Op::Remove}) {
        for (long n = 1, inARow = 0; inARow < 3; ++n) {
            SCOPED_TRACE(std::to_string(static_cast<int>(op)) + ":" + std::to_string(n));
            ++tried;
            fresh();
            platform::fault::arm(op, n, 23);
            RepairResult result;
            const Status rc = engine.repairFile(copy, keep, &result);
            platform::fault::disarm();
            inARow = rc == kOk ? inARow + 1 : 0;
            ASSERT_EQ(engine.repairFile(copy, keep, &result), kOk);
            std::vector<std::string> problems;
            EXPECT_EQ(engine.verifyFile(copy, &problems), kOk);
            for (const auto& p : problems) ADD_FAILURE() << p;
            FileId w;
            ASSERT_EQ(engine.openFile(copy, &w, nullptr), kOk);
            Cursor c;
            ASSERT_EQ(c.open(engine, w), kOk);
            int64_t count = 0;
            ASSERT_EQ(c.countRecords(&count), kOk);
            EXPECT_EQ(count, static_cast<int64_t>(undisturbed.records));
            c.close();
            ASSERT_EQ(engine.closeFile(w), kOk);
        }
    }
    EXPECT_GT(tried, 30);
    std::printf("repair fault points: %d tried\n", tried);
}

}  // namespace
}  // namespace isam::test
