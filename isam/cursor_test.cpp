// Cursor behaviour the callers rely on: separate positions per context,
// duplicate order, prefix sets, counts, record locks and moved records.
#include "common/testutil.h"
#include "isam/test_support.h"

namespace isam::test {
namespace {

class CursorTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        fileDesc = testSpec();
        name = path("cursor");
        ASSERT_EQ(engine.createFile(name, fileDesc), kOk);
        ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
        ASSERT_EQ(a.open(engine, id), kOk);
        ASSERT_EQ(b.open(engine, id), kOk);
    }
    // Adds a record; returns its serial number.
    uint32_t add(Cursor& c, Rec r) {
        EXPECT_EQ(c.add(r.b.data(), r.b.size()), kOk);
        return r.serial();
    }
    uint32_t serialOf(Cursor& c) {
        Rec r;
        EXPECT_EQ(c.readCurrent(r.b.data()), kOk);
        return r.serial();
    }
    // Steps key `key` of cursor c; returns the serial number or 0 at the end.
    uint32_t step(Cursor& c, int key, StepDir dir) {
        Rec r;
        Status rc = c.step(key, dir, r.b.data());
        EXPECT_TRUE(rc == kOk || rc == kNotFound) << rc;
        return rc == kOk ? r.serial() : 0;
    }
    std::vector<uint8_t> key(int k, const Rec& r) { return tkey(fileDesc, k, r.b.data()); }
    // Closes everything, restarts the engine and opens the file again with
    // cursor a.
    void reopen() {
        a.close();
        b.close();
        ASSERT_EQ(engine.closeFile(id), kOk);
        restart(8);
        ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
        ASSERT_EQ(a.open(engine, id), kOk);
    }

    FileSpec fileDesc;
    std::string name;
    FileId id = -1;
    Cursor a, b;
};

TEST_F(CursorTest, TwoCursorsKeepTheirOwnPositions) {
    for (int i = 0; i < 10; ++i) add(a, Rec{}.name("n" + std::to_string(i)).big(i));
    EXPECT_EQ(step(a, 1, StepDir::First), 1u);
    EXPECT_EQ(step(a, 1, StepDir::Next), 2u);
    EXPECT_EQ(step(b, 1, StepDir::Last), 10u);
    EXPECT_EQ(step(a, 1, StepDir::Next), 3u);
    EXPECT_EQ(step(b, 1, StepDir::Previous), 9u);
    EXPECT_EQ(serialOf(a), 3u);
}

TEST_F(CursorTest, PositionSurvivesChangesByAnotherCursor) {
    // Many records so that key 1 spans several leaves; a steps through it
    // while b inserts just before and rewrites a's current record away.
    for (int i = 0; i < 2000; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "k%05d", i * 10);
        add(a, Rec{}.name(n).big(i));
    }
    Rec r;
    std::vector<uint8_t> k = key(1, Rec{}.name("k05000"));
    ASSERT_EQ(a.find(1, k.data(), FindMode::Equal, r.b.data()), kOk);
    uint32_t at = r.serial();
    for (int i = 1; i < 9; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "k0499%d", i);  // sorts just before a's record
        add(b, Rec{}.name(n).big(100000 + i));
    }
    EXPECT_EQ(step(a, 1, StepDir::Next), at + 1);
    // b moves a's current record to the far end of key 1: a continues from
    // where it stood in key order.
    ASSERT_EQ(b.positionAt(a.offset()), kOk);
    ASSERT_EQ(b.readCurrent(r.b.data()), kOk);
    r.name("zzz");
    ASSERT_EQ(b.rewrite(r.b.data(), r.b.size()), kOk);
    EXPECT_EQ(step(a, 1, StepDir::Next), at + 2);
    EXPECT_EQ(step(a, 1, StepDir::Previous), at);  // at + 1 moved away
}

TEST_F(CursorTest, DuplicatesComeBackInTheOrderAdded) {
    std::vector<uint32_t> added;
    added.reserve(600);
    for (int i = 0; i < 600; ++i)
        added.push_back(add(a, Rec{}.name("d" + std::to_string(i)).number(7).code('X').big(i)));
    add(a, Rec{}.name("other").number(8).code('X').big(-1));
    Rec probe = Rec{}.number(7).code('X');
    std::vector<uint8_t> k = key(2, probe);
    Rec r;
    ASSERT_EQ(a.find(2, k.data(), FindMode::Equal, r.b.data()), kOk);
    EXPECT_EQ(r.serial(), added.front());
    for (size_t i = 1; i < added.size(); ++i) ASSERT_EQ(step(a, 2, StepDir::Next), added[i]);
    ASSERT_EQ(a.find(2, k.data(), FindMode::LessEqual, r.b.data()), kOk);
    EXPECT_EQ(r.serial(), added.back());
}

TEST_F(CursorTest, SetSteppingStopsAtThePrefix) {
    uint32_t s[5];
    int numbers[5] = {1, 2, 2, 2, 3};
    for (int i = 0; i < 5; ++i)
        s[i] = add(a, Rec{}.name("s" + std::to_string(i)).number(numbers[i]).code('A').big(i));
    std::vector<uint8_t> two = key(2, Rec{}.number(2).code('A'));
    std::vector<uint8_t> three = key(2, Rec{}.number(3).code('A'));
    Rec r;
    ASSERT_EQ(a.setFirst(1, 2, two.data(), 4, r.b.data()), kOk);
    EXPECT_EQ(r.serial(), s[1]);
    // A second set of the same cursor keeps its own position.
    ASSERT_EQ(a.setLast(2, 2, three.data(), 4, r.b.data()), kOk);
    EXPECT_EQ(r.serial(), s[4]);
    ASSERT_EQ(a.setNext(1, r.b.data()), kOk);
    EXPECT_EQ(r.serial(), s[2]);
    ASSERT_EQ(a.setNext(1, r.b.data()), kOk);
    EXPECT_EQ(r.serial(), s[3]);
    Rec untouched = r;
    EXPECT_EQ(a.setNext(1, r.b.data()), kNotFound);
    EXPECT_EQ(r.b, untouched.b);  // the buffer keeps the last record
    ASSERT_EQ(a.setPrev(1, r.b.data()), kOk);
    EXPECT_EQ(r.serial(), s[2]);
    EXPECT_EQ(a.setPrev(2, r.b.data()), kNotFound);
    // positionSet takes the current record as the set's position.
    ASSERT_EQ(step(a, 0, StepDir::First), s[0]);
    ASSERT_EQ(a.find(0, key(0, Rec{}.put<uint32_t>(2, s[1])).data(), FindMode::Equal, nullptr),
              kOk);
    ASSERT_EQ(a.positionSet(3, 2, two.data(), 4), kOk);
    ASSERT_EQ(a.setNext(3, r.b.data()), kOk);
    EXPECT_EQ(r.serial(), s[2]);
    // An empty set, and bad set numbers.
    std::vector<uint8_t> nine = key(2, Rec{}.number(9));
    EXPECT_EQ(a.setFirst(4, 2, nine.data(), 4, r.b.data()), kNotFound);
    EXPECT_EQ(a.setFirst(0, 2, two.data(), 4, r.b.data()), kBadArgument);
    EXPECT_EQ(a.setFirst(101, 2, two.data(), 4, r.b.data()), kBadArgument);
    EXPECT_EQ(a.setNext(5, r.b.data()), kBadArgument);
}

TEST_F(CursorTest, CountsRecordsAndKeysBetweenTwoValues) {
    int values[] = {-5, 1, 2, 2, 2, 3, 40};
    for (int i = 0; i < 7; ++i)
        add(a, Rec{}.name("c" + std::to_string(i)).number(values[i]).code('A').big(i));
    int64_t n = -1;
    ASSERT_EQ(a.countRecords(&n), kOk);
    EXPECT_EQ(n, 7);
    struct Case {
        int lo, hi;
        int64_t want;
    } cases[] = {{2, 2, 3}, {1, 3, 5}, {-10, 100, 7}, {4, 39, 0}, {3, 1, 0}, {-5, -5, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> lo = key(2, Rec{}.number(c.lo).code('A'));
        std::vector<uint8_t> hi = key(2, Rec{}.number(c.hi).code('A'));
        ASSERT_EQ(a.countKeys(2, lo.data(), hi.data(), &n), kOk);
        EXPECT_EQ(n, c.want) << c.lo << ".." << c.hi;
    }
}

TEST_F(CursorTest, StatusesOfTheCommonFailures) {
    Rec r;
    EXPECT_EQ(a.readCurrent(r.b.data()), kNoCurrentRecord);
    EXPECT_EQ(a.rewrite(r.b.data(), r.b.size()), kNoCurrentRecord);
    EXPECT_EQ(step(a, 1, StepDir::Next), 0u);  // empty file
    uint32_t first = add(a, Rec{}.name("same").big(1));
    EXPECT_EQ(a.add(Rec{}.name("SAME").big(2).b.data(), 64), kDuplicateKey);  // text folds case
    const Status dup = a.add(Rec{}.name("other").big(1).b.data(), 64);
    EXPECT_EQ(dup, kDuplicateKey);
    EXPECT_NE(dup.detail().find("cursor.dat"), std::string::npos);
    EXPECT_EQ(add(a, Rec{}.name("third").big(3)), first + 1);  // failed adds use no number
    std::vector<uint8_t> k = key(1, Rec{}.name("nothing"));
    EXPECT_EQ(a.find(1, k.data(), FindMode::Equal, r.b.data()), kNotFound);
    EXPECT_EQ(a.find(9, k.data(), FindMode::Equal, r.b.data()), kBadArgument);
    EXPECT_EQ(a.positionAt(1), kNoRecord);
    EXPECT_EQ(a.positionAt(a.offset() + 3), kNoRecord);
    EXPECT_EQ(a.add(r.b.data(), 63), kBadArgument);
    Cursor closed;
    EXPECT_EQ(closed.readCurrent(r.b.data()), kBadArgument);
}

TEST_F(CursorTest, RecordLocksBelongToOneContext) {
    add(a, Rec{}.name("locked").big(1));
    uint64_t off = a.offset();
    ASSERT_EQ(b.positionAt(off), kOk);
    ASSERT_EQ(a.lockRecord(off), kOk);
    EXPECT_EQ(b.lockRecord(off), kRecordLocked);
    Rec r;
    ASSERT_EQ(b.readCurrent(r.b.data()), kOk);
    EXPECT_EQ(b.rewrite(r.b.data(), r.b.size()), kRecordLocked);
    EXPECT_EQ(a.rewrite(r.b.data(), r.b.size()), kOk);
    EXPECT_EQ(b.unlockRecord(off), kLockNotHeld);
    EXPECT_EQ(a.unlockRecord(off), kOk);
    EXPECT_EQ(a.unlockRecord(off), kLockNotHeld);
    ASSERT_EQ(a.lockRecord(off), kOk);
    a.close();  // closing a context frees its locks
    EXPECT_EQ(b.lockRecord(off), kOk);
}

TEST_F(CursorTest, SerialNumbersContinueAfterReopen) {
    add(a, Rec{}.name("one").big(1));
    add(a, Rec{}.name("two").big(2));
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(add(a, Rec{}.name("three").big(3)), 3u);
}

TEST_F(CursorTest, GivenSerialNumbersAreKeptAndLaterAddsGoAboveThem) {
    auto addAs = [&](uint32_t serial, const std::string& n) {
        Rec r = Rec{}.name(n).big(static_cast<int64_t>(n.size()) * 100 + n[0]);
        Status rc = a.addWithSerial(r.b.data(), r.b.size(), serial);
        if (rc == kOk) {
            EXPECT_EQ(r.serial(), serial);
        }
        return rc;
    };
    ASSERT_EQ(addAs(7, "seven"), kOk);
    ASSERT_EQ(addAs(3, "three"), kOk);  // below the next number, in a gap
    const struct {
        uint32_t serial;
        const char* name;
        int want;
    } refused[] = {
        {0, "zero", kBadArgument},
        {kMaxSerial + 1, "max", kBadArgument},
        {7, "again", kDuplicateKey},
        {9, "seven", kDuplicateKey},  // a free number, but key 1 is taken
    };
    for (const auto& c : refused) {
        EXPECT_EQ(addAs(c.serial, c.name), c.want) << c.serial;
        int64_t n = 0;
        ASSERT_EQ(a.countRecords(&n), kOk);
        EXPECT_EQ(n, 2);
    }
    EXPECT_EQ(add(a, Rec{}.name("eight").big(8)), 8u);  // refused numbers are not used up

    // Searches by serial number find kept numbers whatever slot they sit in.
    for (uint32_t serial : {3u, 7u, 8u}) {
        Rec r, probe;
        probe.put<uint32_t>(2, serial);
        ASSERT_EQ(a.find(0, key(0, probe).data(), FindMode::Equal, r.b.data()), kOk);
        EXPECT_EQ(r.serial(), serial);
    }

    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(add(a, Rec{}.name("nine").big(9)), 9u);
    ASSERT_EQ(addAs(kMaxSerial, "last"), kOk);
    EXPECT_NE(a.add(Rec{}.name("after").big(10).b.data(), 64), kOk);  // numbers exhausted
    ASSERT_EQ(addAs(5, "five"), kOk);  // a free number below still fits
    std::vector<uint32_t> order;
    for (uint32_t s = step(a, 0, StepDir::First); s != 0; s = step(a, 0, StepDir::Next))
        order.push_back(s);
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 5, 7, 8, 9, kMaxSerial}));
    a.close();
    ASSERT_EQ(engine.closeFile(id), kOk);
    std::vector<std::string> problems;
    EXPECT_EQ(engine.verifyFile(name, &problems), kOk);
    for (const auto& p : problems) ADD_FAILURE() << p;
}

TEST_F(CursorTest, SecondOpenerElsewhereGetsFileInUse) {
    // Another open file description stands for another process: the
    // engine's open lock must refuse it.
    platform::Handle h = platform::openFile(name + ".dat", platform::Access::ReadWrite,
                                            platform::Disposition::OpenExisting);
    ASSERT_NE(h, platform::kInvalidHandle);
    std::vector<std::string> problems;
    const Status inUse = engine.verifyFile(name, &problems);
    EXPECT_EQ(inUse, kFileInUse);
    EXPECT_NE(inUse.detail().find("open in another process"), std::string::npos);
    EXPECT_EQ(inUse.sysError(), 33);
    platform::closeFile(h);
}

// A walk through neighbouring records reads each data page once instead of
// each record on its own: 800 records of 84 bytes lie on about 17 pages, so
// the walk stays well under the 100 reads after which reads are made to fail.
TEST_F(CursorTest, WalkThroughNeighbouringRecordsReadsEachPageOnce) {
    for (int i = 0; i < 800; ++i) add(a, Rec{}.name("N" + std::to_string(i)).number(i).big(i));
    reopen();
    platform::fault::arm(platform::fault::Op::Read, 100, 23);
    Rec r;
    int walked = 0;
    Status rc = a.step(kPhysicalOrder, StepDir::First, r.b.data());
    for (; rc == kOk; rc = a.step(kPhysicalOrder, StepDir::Next, r.b.data())) {
        EXPECT_EQ(r.get<int32_t>(Layout::kNumber), walked);
        ++walked;
    }
    platform::fault::disarm();
    EXPECT_EQ(walked, 800);
    EXPECT_EQ(rc, kNotFound);
}

// A file closed to free a handle keeps its id reserved: the holder's later
// calls fail as on a closed file and never reach a file opened since.
TEST_F(EngineTest, IdleFileClosedToFreeAHandleKeepsItsIdReserved) {
    const FileSpec fileDesc = testSpec();
    const std::string first = path("first"), second = path("second");
    ASSERT_EQ(engine.createFile(first, fileDesc), kOk);
    ASSERT_EQ(engine.createFile(second, fileDesc), kOk);
    FileId held, other;
    ASSERT_EQ(engine.openFile(first, &held, nullptr), kOk);
    Cursor busy;
    EXPECT_EQ(engine.closeIdleFile(), kOk);  // first: open, but no context uses it
    EXPECT_EQ(engine.closeIdleFile(), kNotFound);
    EXPECT_NE(busy.open(engine, held), kOk);

    ASSERT_EQ(engine.openFile(second, &other, nullptr), kOk);
    EXPECT_NE(other, held);
    ASSERT_EQ(busy.open(engine, other), kOk);
    Rec r;
    r.name("KEPT");
    ASSERT_EQ(busy.add(r.b.data(), r.b.size()), kOk);
    EXPECT_EQ(engine.closeIdleFile(), kNotFound);  // second has a context

    EXPECT_EQ(engine.closeFile(held), kOk);  // releases the reserved id only
    int64_t count = 0;
    EXPECT_EQ(busy.countRecords(&count), kOk);
    EXPECT_EQ(count, 1);
    busy.close();
    EXPECT_EQ(engine.closeFile(other), kOk);
    EXPECT_NE(engine.closeFile(held), kOk);
}

// A file opened for reading only, whether by the engine's mode or by the
// open itself, refuses every change before anything reaches the disk: the
// file is byte for byte what it was, so a second name of it stays a backup.
TEST_F(EngineTest, FileOpenedForReadingRefusesChangesAndStaysAsItWas) {
    const std::string name = path("kept");
    ASSERT_EQ(engine.createFile(name, testSpec()), kOk);
    FileId id;
    ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
    {
        Cursor c;
        ASSERT_EQ(c.open(engine, id), kOk);
        int64_t big = 0;
        for (const char* n : {"ALPHA", "BETA"}) {
            Rec r;
            r.name(n).number(7).big(++big);
            ASSERT_EQ(c.add(r.b.data(), r.b.size()), kOk);
        }
    }
    ASSERT_EQ(engine.closeFile(id), kOk);
    auto bytes = [&] {
        return testutil::readFile(name + ".dat") + testutil::readFile(name + ".idx");
    };
    const std::string before = bytes();

    for (const bool engineWide : {false, true}) {
        SCOPED_TRACE(engineWide ? "engine read-only" : "opened for reading");
        engine.setReadOnly(engineWide);
        ASSERT_EQ(engine.openFile(name, &id, nullptr, !engineWide), kOk);
        Cursor c;
        ASSERT_EQ(c.open(engine, id), kOk);
        Rec r;
        r.name("GAMMA").big(3);
        EXPECT_EQ(c.add(r.b.data(), r.b.size()).code(), kBadArgument);
        uint8_t key[16] = {};
        Rec probe;
        probe.name("ALPHA");
        (void)transformKey(testSpec().keys[1], probe.b.data(), key);
        Rec found;
        ASSERT_EQ(c.find(1, key, FindMode::Equal, found.b.data()), kOk);
        found.money(12.5);
        EXPECT_EQ(c.rewrite(found.b.data(), found.b.size()).code(), kBadArgument);
        int64_t count = 0;
        EXPECT_EQ(c.countRecords(&count), kOk);
        EXPECT_EQ(count, 2);
        c.close();
        EXPECT_EQ(engine.closeFile(id), kOk);
        engine.setReadOnly(false);
        EXPECT_EQ(bytes(), before);
    }
}

class VariableTest : public EngineTest {};

TEST_F(VariableTest, GrowingRewriteMovesTheRecord) {
    FileSpec fileDesc = testSpec(true);
    std::string name = path("variable");
    ASSERT_EQ(engine.createFile(name, fileDesc), kOk);
    FileId id;
    ASSERT_EQ(engine.openFile(name, &id, nullptr), kOk);
    Cursor a, b;
    ASSERT_EQ(a.open(engine, id), kOk);
    ASSERT_EQ(b.open(engine, id), kOk);
    Rec r = Rec{}.name("grow").big(1);
    std::vector<uint8_t> rec = r.b;
    rec.insert(rec.end(), {'s', 'h', 'o', 'r', 't'});
    ASSERT_EQ(a.add(rec.data(), rec.size()), kOk);
    std::vector<uint8_t> tail(Rec{}.name("after").big(2).b);
    ASSERT_EQ(b.add(tail.data(), tail.size()), kOk);  // blocks growth in place
    ASSERT_EQ(a.lockRecord(a.offset()), kOk);
    uint64_t before = a.offset();
    ASSERT_EQ(b.positionAt(before), kOk);
    rec.resize(64);
    rec.insert(rec.end(), 500, 'L');
    ASSERT_EQ(a.rewrite(rec.data(), rec.size()), kOk);
    EXPECT_NE(a.offset(), before);
    EXPECT_EQ(a.unlockRecord(before), kLockNotHeld);  // the lock moved with the record
    EXPECT_EQ(a.unlockRecord(a.offset()), kOk);
    // b still stands on the old place and follows the record there.
    std::vector<uint8_t> got(64 + 600);
    size_t len = 0;
    ASSERT_EQ(b.readVariable(got.data(), got.size(), &len), kOk);
    EXPECT_EQ(b.offset(), a.offset());
    got.resize(len);
    EXPECT_EQ(got, rec);
    // Physical order skips the old place; the record is found by key.
    std::vector<uint32_t> seen;
    Rec p;
    for (Status rc = a.step(kPhysicalOrder, StepDir::First, p.b.data()); rc == kOk;
         rc = a.step(kPhysicalOrder, StepDir::Next, p.b.data()))
        seen.push_back(p.serial());
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 1}));
    std::vector<uint8_t> k = tkey(fileDesc, 1, rec.data());
    ASSERT_EQ(a.find(1, k.data(), FindMode::Equal, p.b.data()), kOk);
    EXPECT_EQ(p.serial(), 1u);
    EXPECT_EQ(a.currentLength(&len), kOk);
    EXPECT_EQ(len, rec.size());
    rec.resize(64 + 601);
    EXPECT_EQ(a.rewrite(rec.data(), rec.size()), kRecordTooLong);
    a.close();
    b.close();
    ASSERT_EQ(engine.closeFile(id), kOk);
    std::vector<std::string> problems;
    EXPECT_EQ(engine.verifyFile(name, &problems), kOk);
}

TEST(TransformKey, OrdersEveryModeByValue) {
    using M = SegmentMode;
    auto t = [](M mode, uint16_t len, const void* v) {
        KeyDef k{false, {{0, len, mode}}};
        std::vector<uint8_t> out(len);
        EXPECT_EQ(transformKey(k, v, out.data()), kOk);
        return out;
    };
    auto i16 = [&](int16_t v) { return t(M::SignedInt, 2, &v); };
    auto i32 = [&](int32_t v) { return t(M::SignedInt, 4, &v); };
    auto i64 = [&](int64_t v) { return t(M::SignedInt, 8, &v); };
    auto dbl = [&](double v) { return t(M::Float, 8, &v); };
    auto ser = [&](uint32_t v) { return t(M::Serial, 4, &v); };
    EXPECT_LT(i16(-32768), i16(-1));
    EXPECT_LT(i16(-1), i16(0));
    EXPECT_LT(i16(0), i16(256));
    EXPECT_LT(i32(-70000), i32(-1));
    EXPECT_LT(i32(255), i32(256));
    EXPECT_LT(i64(INT64_MIN), i64(-1));
    EXPECT_LT(i64(1), i64(INT64_MAX));
    EXPECT_LT(dbl(-1e300), dbl(-2.5));
    EXPECT_LT(dbl(-2.5), dbl(-0.001));
    EXPECT_EQ(dbl(-0.0), dbl(0.0));
    EXPECT_LT(dbl(0.0), dbl(0.001));
    EXPECT_LT(dbl(0.25), dbl(1e10));
    EXPECT_LT(ser(255), ser(256));
    EXPECT_LT(ser(0x7FFFFFFF), ser(0x80000000));
    char a[6] = {'a', 'b', 0, 'x', 'y', 'z'};  // bytes after the NUL do not count
    EXPECT_EQ(t(M::Text, 6, a), (std::vector<uint8_t>{'A', 'B', 0, 0, 0, 0}));
    char b[6] = {'[', 'z', 0, 0, 0, 0};
    EXPECT_EQ(t(M::Text, 6, b), (std::vector<uint8_t>{'[', 'Z', 0, 0, 0, 0}));
    uint8_t raw[3] = {0xFF, 'a', 0};
    EXPECT_EQ(t(M::Raw, 3, raw), (std::vector<uint8_t>{0xFF, 'a', 0}));
    KeyDef odd{false, {{0, 3, M::SignedInt}}};
    uint8_t out[3];
    EXPECT_EQ(transformKey(odd, raw, out), kBadArgument);
}

}  // namespace
}  // namespace isam::test

namespace isam::test {

// Two engines live side by side, each with its own cache and files: the same
// file name in two directories names two files, and closing one engine
// leaves the other's files and cursors working.
TEST_F(EngineTest, TwoEnginesSideBySideKeepTheirFilesApart) {
    const std::string here = path("twin");
    const std::string otherDir = dir_ + "/other";
    ASSERT_TRUE(std::filesystem::create_directory(otherDir));
    const std::string there = otherDir + "/twin";
    Engine second;
    ASSERT_EQ(second.open({8, 4, 0}), kOk);
    ASSERT_EQ(engine.createFile(here, testSpec()), kOk);
    ASSERT_EQ(second.createFile(there, testSpec()), kOk);
    FileId a = -1, b = -1;
    ASSERT_EQ(engine.openFile(here, &a, nullptr), kOk);
    ASSERT_EQ(second.openFile(there, &b, nullptr), kOk);
    Cursor ca, cb;
    ASSERT_EQ(ca.open(engine, a), kOk);
    ASSERT_EQ(cb.open(second, b), kOk);
    for (int i = 0; i < 3; ++i) {
        Rec r = Rec{}.name("A" + std::to_string(i)).big(i);
        ASSERT_EQ(ca.add(r.b.data(), r.b.size()), kOk);
    }
    Rec r = Rec{}.name("B").big(7);
    ASSERT_EQ(cb.add(r.b.data(), r.b.size()), kOk);
    int64_t na = 0, nb = 0;
    ASSERT_EQ(ca.countRecords(&na), kOk);
    ASSERT_EQ(cb.countRecords(&nb), kOk);
    EXPECT_EQ(na, 3);
    EXPECT_EQ(nb, 1);

    ASSERT_EQ(second.close(), kOk);
    EXPECT_EQ(cb.countRecords(&nb), kNotInitialized);  // its engine is closed
    ASSERT_EQ(ca.step(1, StepDir::First, r.b.data()), kOk);
    EXPECT_EQ(r.serial(), 1u);
    std::vector<std::string> problems;
    EXPECT_EQ(engine.verifyFile(there, &problems), kOk);  // closed cleanly by its engine
    for (const auto& p : problems) ADD_FAILURE() << p;
    std::filesystem::remove_all(otherDir);
}

// A key definition the engine cannot compare fails with what is wrong.
TEST(TransformKey, ReportsWhatIsWrongWithASegment) {
    KeyDef bad{false, {{0, 3, SegmentMode::SignedInt}}};
    uint8_t in[8] = {}, out[8];
    const Status s = transformKey(bad, in, out);
    EXPECT_EQ(s, kBadArgument);
    EXPECT_NE(s.detail().find("1, 2, 4 or 8 bytes"), std::string::npos) << s;
}

}  // namespace isam::test
