// Keyed files over the engine: creation, sharing, searches, steps, sets,
// counts and the errors of each family of operations.
#include "data/KeyedFileObj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/testutil.h"
#include "data/ArchFileObj.h"
#include "data/ClientFileObj.h"
#include "data/Field.h"
#include "data/LedgerDetailFileObj.h"
#include "data/LedgerFileObj.h"
#include "data/PymtAllocFileObj.h"
#include "data/Settings.h"
#include "data/testutil.h"
#include "data/vxkdfile.h"
#include "platform/fault.h"
#include "platform/system.h"

namespace data {
namespace {

using testing::raised;

// Field accessors bind to a file definition, so the helpers below fetch the client and ledger
// definitions from their record classes rather than from an open file.
const FileDefObject& clientDef() {
    return ClientRecObj::fileDef();
}
const FileDefObject& ledgerDef() {
    return LedgerRecObj::fileDef();
}

// The base set-up runs before the database starts and the base tear-down after it stops, so each
// test's database lifetime falls wholly inside the base fixture's.
class KeyedFileTest : public testing::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        initializeDatabase();
        setSensitiveCaseBypass(true);
    }
    void TearDown() override {
        // The archive test points the archive path at a subdirectory; clearing it here stops that
        // setting reaching the next test.
        setArchivePath("");
        shutdownDatabase();
        TempDirTest::TearDown();
    }

    // The field objects are static, so they are built once against the client definition and
    // reused by every call. A failed ASSERT_EQ only returns from this helper, and the calling test
    // continues.
    static void addClient(ClientFileObj& clients, const char* id, int32_t ledgerRef) {
        static const ClientIdField kCase(clientDef(), "CASE_ID");
        static const LongField kLedgerRef(clientDef(), "LEDG_REFERENCE_NUM");
        // Clearing the buffer first stops fields left unset here from keeping values from the
        // previous add.
        clients.record().initializeRecord();
        kCase.set(clients.record(), id);
        kLedgerRef.set(clients.record(), ledgerRef);
        ASSERT_EQ(clients.addRecord(), 1);
    }
    // Same pattern as addClient for the ledger file: the record is cleared, four key fields are
    // set, and the add must succeed.
    static void addLedger(LedgerFileObj& ledger, const char* id, int32_t ref, char type,
                          int32_t stmt) {
        static const ClientIdField kCase(ledgerDef(), "CASE_ID");
        static const LongField kRef(ledgerDef(), "REFERENCE_NUMBER");
        static const CharField kType(ledgerDef(), "RECORD_TYPE");
        static const LongField kStmt(ledgerDef(), "STATEMENT_NUMBER");
        ledger.record().initializeRecord();
        kCase.set(ledger.record(), id);
        kRef.set(ledger.record(), ref);
        kType.set(ledger.record(), type);
        kStmt.set(ledger.record(), stmt);
        ASSERT_EQ(ledger.addRecord(), 1);
    }
    // The reference numbers stepByClient yields for the client's current record.
    static std::vector<int32_t> clientRefs(LedgerFileObj& ledger) {
        static const LongField kRef(ledgerDef(), "REFERENCE_NUMBER");
        std::vector<int32_t> refs;
        // Resetting the position means stepByClient(kStepFirst) starts from the first matching
        // record, whatever an earlier call left current.
        ledger.resetPosition();
        for (int dir = kStepFirst; ledger.stepByClient(dir); dir = kStepNext)
            refs.push_back(kRef.get(ledger.record()));
        return refs;
    }
};

// In a fresh directory, opening the client file also creates the note and secondary-client files,
// each with a data file and an index.
TEST_F(KeyedFileTest, OpeningTheClientFileCreatesItsCompanions) {
    ClientFileObj clients;
    EXPECT_FALSE(clients.fileExisted());
    for (const char* name : {"m7client", "m7note", "m7secclt"}) {
        EXPECT_TRUE(std::filesystem::exists(std::string(name) + ".dat")) << name;
        EXPECT_TRUE(std::filesystem::exists(std::string(name) + ".idx")) << name;
    }
    EXPECT_EQ(clients.recordCount(), 0);
}

// An index with no data file is not trusted: the object recreates both files, replaces the index's
// contents and reports the file as new.
TEST_F(KeyedFileTest, MissingDataFileWithIndexIsCreatedAfresh) {
    testutil::writeFile("m7ldgdet.idx", "left over from an earlier run");
    LedgerDetailFileObj details;
    EXPECT_FALSE(details.fileExisted());
    EXPECT_NE(testutil::readFile("m7ldgdet.idx"), "left over from an earlier run");
    details.record().initializeRecord();
    EXPECT_EQ(details.addRecord(), 1);
    EXPECT_EQ(details.recordCount(), 1);
}

// Both objects count as users of one definition. After one is destroyed, the other keeps its own
// cursor. With no current record, Next acts as First and finds the single record.
TEST_F(KeyedFileTest, ObjectsShareOneOpenFile) {
    auto first = std::make_unique<LedgerDetailFileObj>();
    LedgerDetailFileObj second;
    EXPECT_TRUE(second.fileExisted());
    EXPECT_EQ(LedgerDetailRecObj::fileDef().openUsers(), 2);
    first->record().initializeRecord();
    first->addRecord();
    first.reset();
    EXPECT_EQ(LedgerDetailRecObj::fileDef().openUsers(), 1);
    EXPECT_EQ(second.recordCount(), 1);
    EXPECT_EQ(second.stepRecord(kStepNext), 1);  // its own position, still usable
}

// Only the client's current record selects ledger entries. The "c2" and "NOLEDGER" entries are
// never returned while C1 is current, and NOLEDGER's client has LEDG_REFERENCE_NUM 0.
TEST_F(KeyedFileTest, StepByClientFollowsTheCurrentKey) {
    ClientFileObj clients;
    LedgerFileObj ledger(clients);
    addClient(clients, "C1", 5);
    addClient(clients, "NOLEDGER", 0);
    addLedger(ledger, "C1", 3, 'S', 20);
    addLedger(ledger, "C1", 1, 'S', 10);
    addLedger(ledger, "C1", 2, 'P', 10);
    addLedger(ledger, "c2", 1, 'S', 10);
    addLedger(ledger, "NOLEDGER", 1, 'S', 1);

    clients.selectKey(1);
    ASSERT_EQ(clients.searchRecord(ClientIdObj("C1").raw(), ClientIdObj::kSize, kSearchEqual), 1);
    ledger.selectKey(1);
    // Key 1 orders C1's entries by reference number. Key 2 orders (P,10) for ref 2, then (S,10)
    // for ref 1, then (S,20) for ref 3, which gives 2, 1, 3.
    EXPECT_EQ(clientRefs(ledger), (std::vector<int32_t>{1, 2, 3}));
    ledger.selectKey(2);  // RECORD_TYPE, then STATEMENT_NUMBER
    EXPECT_EQ(clientRefs(ledger), (std::vector<int32_t>{2, 1, 3}));

    // Past the end: 0, and the record stays as it was.
    LedgerRecObj before = ledger.record();
    EXPECT_EQ(ledger.stepByClient(kStepNext), 0);
    EXPECT_EQ(std::memcmp(before.buffer(), ledger.record().buffer(), before.length()), 0);

    // LEDG_REFERENCE_NUM 0: no ledger, whatever the file holds.
    ASSERT_EQ(clients.searchRecord(ClientIdObj("NOLEDGER").raw(), ClientIdObj::kSize, kSearchEqual),
              1);
    // The file holds a ledger entry for NOLEDGER, but that client's LEDG_REFERENCE_NUM of 0 makes
    // stepByClient return 0 at once.
    EXPECT_EQ(ledger.stepByClient(kStepFirst), 0);
}

// Text segments compare without case: "abb" < "abc" < "abd" < "b". That is why "ABB" comes before
// "Abc" although the stored case differs.
TEST_F(KeyedFileTest, TextKeysIgnoreCaseAndStepAfterFailedSearchStartsAtFirst) {
    ClientFileObj clients;
    for (const char* id : {"abd", "ABB", "Abc", "b"}) addClient(clients, id, 0);
    static const ClientIdField kCase(clientDef(), "CASE_ID");
    clients.selectKey(1);
    std::vector<std::string> order;
    for (int dir = kStepFirst; clients.stepRecord(dir); dir = kStepNext)
        order.push_back(kCase.text(clients.record()));
    EXPECT_EQ(order, (std::vector<std::string>{"ABB", "Abc", "abd", "b"}));

    EXPECT_EQ(clients.searchRecord(ClientIdObj("ABC").raw(), 13, kSearchEqual),
              1);  // case-insensitive
    EXPECT_EQ(kCase.text(clients.record()), "Abc");
    // A failed equal search clears the current record, so the following Next acts as First and
    // lands on "ABB".
    EXPECT_EQ(clients.searchRecord(ClientIdObj("ZZZ").raw(), 13, kSearchEqual), 0);
    EXPECT_FALSE(clients.hasCurrentRecord());
    EXPECT_EQ(clients.stepRecord(kStepNext), 1);
    EXPECT_EQ(kCase.text(clients.record()), "ABB");
    // Searching "abc" greater-or-equal finds "Abc", and the next step continues from there to
    // "abd".
    EXPECT_EQ(clients.searchRecord(ClientIdObj("abc").raw(), 13, kSearchGreaterEqual), 1);
    EXPECT_EQ(clients.stepRecord(kStepNext), 1);
    EXPECT_EQ(kCase.text(clients.record()), "abd");
}

// "same" matches "SAME" under case-insensitive keys, so the add returns 0 without raising an error
// and the count stays at 1.
TEST_F(KeyedFileTest, DuplicateUniqueKeyIsRefusedQuietly) {
    ClientFileObj clients;
    addClient(clients, "SAME", 0);
    static const ClientIdField kCase(clientDef(), "CASE_ID");
    clients.record().initializeRecord();
    kCase.set(clients.record(), "same");
    EXPECT_EQ(clients.addRecord(), 0);
    EXPECT_EQ(clients.recordCount(), 1);
}

// Trace: 40 and 7 are kept as given. A second 40 is refused, and 8 is refused because "C7" is
// already used. The plain add that follows gets 41, one above the highest number kept. Number 0
// raises instead of returning 0.
TEST_F(KeyedFileTest, AddKeepingTheSeqNoKeepsItAndLaterAddsGoAbove) {
    ClientFileObj clients;
    static const ClientIdField kCase(clientDef(), "CASE_ID");
    auto addAs = [&](uint32_t seqNo, const char* id) {
        clients.record().initializeRecord();
        kCase.set(clients.record(), id);
        clients.record().setSeqNo(seqNo);
        return clients.addRecordKeepSeqNo();
    };
    ASSERT_EQ(addAs(40, "C40"), 1);
    EXPECT_EQ(clients.getCurrSeqNo(), 40u);
    ASSERT_EQ(addAs(7, "C7"), 1);
    EXPECT_EQ(addAs(40, "OTHER"), 0);  // the number is taken: refused, no error
    EXPECT_EQ(addAs(8, "C7"), 0);      // a free number, but the client id is taken
    EXPECT_EQ(clients.recordCount(), 2);
    addClient(clients, "NEXT", 0);
    EXPECT_EQ(clients.getCurrSeqNo(), 41u);
    ASSERT_EQ(clients.readSeqNo(7), 1);
    EXPECT_EQ(kCase.text(clients.record()), "C7");

    // The error is reported at location 0, and the handler's current file name is set to the
    // client file.
    common::ErrorReport r = raised([&] { addAs(0, "ZERO"); });
    EXPECT_EQ(r.code, common::kderr::FILE_ADD);
    EXPECT_EQ(r.location, 0);
    EXPECT_EQ(common::currentFileName(), "m7client");

    // A file with text after the fixed part keeps the number as well.
    ArchFileObj arch;
    static const ClientIdField kArchCase(ArchRecObj::fileDef(), "CASE_ID");
    arch.record().initializeRecord();
    kArchCase.set(arch.record(), "C1");
    arch.record().setVariableText("kept");
    // In the variable-length archive, number 9 is kept along with its text. The next plain add
    // gets 10, and reading 9 back returns the text stored with it.
    arch.record().setSeqNo(9);
    ASSERT_EQ(arch.addRecordKeepSeqNo(), 1);
    arch.record().setVariableText("next");
    ASSERT_EQ(arch.addRecord(), 1);
    EXPECT_EQ(arch.getCurrSeqNo(), 10u);
    ASSERT_EQ(arch.readSeqNo(9), 1);
    EXPECT_EQ(arch.record().variableText(), "kept");
}

// A table with signed-integer and floating-point key segments, through the
// generic constructor.
const FieldDef kNumberFields[] = {
    {"SHORT_VALUE", kShortInt, 2},
    {"MONEY_VALUE", kMoney, 8},
    {nullptr, 0, 0},
};
// Key 1 has the single segment SHORT_VALUE and key 2 the single segment MONEY_VALUE, which is what
// selectKey(1) and selectKey(2) rely on below.
const SetDef kNumberSets[] = {
    {1, {"SHORT_VALUE"}},
    {1, {"MONEY_VALUE"}},
    {0, {nullptr}},
};

TEST_F(KeyedFileTest, NumericSegmentsOrderByValue) {
    // The definition is static so the static field accessors built against it stay valid for as
    // long as they do.
    static FileDefObject def(kNumberFields, kNumberSets);
    static const ShortField kShort(def, "SHORT_VALUE");
    static const MoneyField kMoneyValue(def, "MONEY_VALUE");
    // The generic constructor opens "numbers" with a plain KeyedFileObj record, so fields are
    // reached through defaultRecord().
    KeyedFileObj file(def, "numbers", 0);
    const int16_t shorts[] = {5, -300, 0, 300, -1};
    const double money[] = {2.5, -1000.25, 0.0, 1e6, -0.5};
    for (int i = 0; i < 5; ++i) {
        file.defaultRecord().initializeRecord();
        kShort.set(file.defaultRecord(), shorts[i]);
        kMoneyValue.set(file.defaultRecord(), money[i]);
        ASSERT_EQ(file.addRecord(), 1);
    }
    std::vector<int16_t> byShort;
    file.selectKey(1);
    for (int dir = kStepFirst; file.stepRecord(dir); dir = kStepNext)
        byShort.push_back(kShort.get(file.defaultRecord()));
    // Signed order, not raw byte order: -300 and -1 come before 0. Stepping key 2 from Last with
    // Previous gives the money values in descending order, with the negatives last.
    EXPECT_EQ(byShort, (std::vector<int16_t>{-300, -1, 0, 5, 300}));
    std::vector<double> byMoney;
    file.selectKey(2);
    for (int dir = kStepLast; file.stepRecord(dir); dir = kStepPrevious)
        byMoney.push_back(kMoneyValue.get(file.defaultRecord()));
    EXPECT_EQ(byMoney, (std::vector<double>{1e6, 2.5, 0.0, -0.5, -1000.25}));
}

// The allocations are added before any ledger entry exists. stepByLedger then returns them in
// category order 3, 1003, 1024, whatever order they were added in.
TEST_F(KeyedFileTest, StepByLedgerAndDetailFindOrAdd) {
    ClientFileObj clients;
    LedgerFileObj ledger(clients);
    PymtAllocFileObj allocs(ledger);
    static const ClientIdField kCase(PymtAllocRecObj::fileDef(), "CASE_ID");
    static const LongField kRef(PymtAllocRecObj::fileDef(), "REFERENCE_NUMBER");
    static const ShortField kCat(PymtAllocRecObj::fileDef(), "RECORD_TYPE");
    for (int16_t cat : {1024, 3, 1003}) {
        allocs.record().initializeRecord();
        kCase.set(allocs.record(), "C1");
        kRef.set(allocs.record(), 7);
        kCat.set(allocs.record(), cat);
        ASSERT_EQ(allocs.addRecord(), 1);
    }
    addLedger(ledger, "C1", 7, 'P', 0);
    allocs.selectKey(1);
    std::vector<int16_t> cats;
    for (int dir = kStepFirst; allocs.stepByLedger(dir); dir = kStepNext)
        cats.push_back(kCat.get(allocs.record()));
    EXPECT_EQ(cats, (std::vector<int16_t>{3, 1003, 1024}));
    // The ledger record now holds reference 8, which has no allocations, so stepping from First
    // returns 0.
    addLedger(ledger, "C1", 8, 'P', 0);  // no allocations
    EXPECT_EQ(allocs.stepByLedger(kStepFirst), 0);

    // Detail records: one per (main, apply-to, category); amounts accumulate.
    LedgerDetailFileObj details;
    details.selectKey(1);
    static const LongField kMain(LedgerDetailRecObj::fileDef(), "MAIN_SEQNO");
    static const LongField kApply(LedgerDetailRecObj::fileDef(), "APPLYTO_SEQNO");
    static const ShortField kType(LedgerDetailRecObj::fileDef(), "RECORD_TYPE");
    static const MoneyField kAmount(LedgerDetailRecObj::fileDef(), "AMOUNT");
    // Either updates or adds: the key builder holds main, apply-to and category, and an equal
    // search on key 1 decides which. Trace: (10,2,3) is added with 5.0, the second call raises it
    // to 7.5, and (10,2,4) and (-10,2,3) are new, which makes three records.
    auto apply = [&](int32_t main, int32_t applyTo, int16_t cat, double amount) {
        KeyBuilder& key = details.keyBuilder();
        key.reset();
        key.appendLong(main);
        key.appendLong(applyTo);
        key.appendShort(cat);
        if (details.searchRecord(kSearchEqual)) {
            kAmount.set(details.record(), kAmount.get(details.record()) + amount);
            details.updateRecord();
        } else {
            details.record().initializeRecord();
            kMain.set(details.record(), main);
            kApply.set(details.record(), applyTo);
            kType.set(details.record(), cat);
            kAmount.set(details.record(), amount);
            ASSERT_EQ(details.addRecord(), 1);
        }
    };
    apply(10, 2, 3, 5.0);
    apply(10, 2, 3, 2.5);
    apply(10, 2, 4, 1.0);
    apply(-10, 2, 3, -0.00005);
    EXPECT_EQ(details.recordCount(), 3);
    details.resetPosition();
    ASSERT_EQ(details.stepRecord(kStepFirst), 1);  // -10 sorts first
    // The test expects the -0.00005 amount stored for main -10 to read back as 0.0.
    EXPECT_EQ(kAmount.get(details.record()), 0.0);
    ASSERT_EQ(details.stepRecord(kStepNext), 1);
    EXPECT_EQ(kAmount.get(details.record()), 7.5);
    // The adds got numbers in order: (10,2,3) is 1 and (10,2,4) is 2. Reading by number uses key 0
    // but leaves key 1 current.
    EXPECT_EQ(details.readSeqNo(2), 1);
    EXPECT_EQ(kType.get(details.record()), 4);
    EXPECT_EQ(details.currentKey(), 1);
}

// The client is added after the ledger entries, so its record is the client's current one when
// stepByClient runs.
TEST_F(KeyedFileTest, ReadSeqNoAndPositionSetResumeTheSet) {
    ClientFileObj clients;
    LedgerFileObj ledger(clients);
    static const LongField kRef(ledgerDef(), "REFERENCE_NUMBER");
    for (int32_t ref = 1; ref <= 4; ++ref) addLedger(ledger, "C1", ref, 'S', ref);
    addClient(clients, "C1", 4);
    ledger.selectKey(1);
    ASSERT_EQ(ledger.stepByClient(kStepFirst), 1);
    // The comma operator steps to the second entry (ref 2) and then takes that entry's sequence
    // number.
    const uint32_t second = (ledger.stepByClient(kStepNext), ledger.getCurrSeqNo());
    ledger.stepByClient(kStepNext);  // wander off
    ledger.stepByClient(kStepNext);
    ASSERT_EQ(ledger.readSeqNo(second), 1);
    // Reading by number moves only the record. positionSet makes it the set's saved position, so
    // stepSet(Next) continues from ref 2 to ref 3.
    ledger.positionSet();
    ASSERT_EQ(ledger.stepSet(kStepNext), 1);
    EXPECT_EQ(kRef.get(ledger.record()), 3);
}

TEST_F(KeyedFileTest, ArchiveUnderItsPathWithText) {
    std::filesystem::create_directory("arch");
    setArchivePath("arch/");
    // The archive name is the base name with the given path put in front of it.
    EXPECT_EQ(ArchFileObj::archiveFileName(""), "m7arch");
    EXPECT_EQ(ArchFileObj::archiveFileName("arch/"), "arch/m7arch");
    ArchFileObj arch;
    EXPECT_TRUE(std::filesystem::exists("arch/m7arch.dat"));
    static const ClientIdField kCase(ArchRecObj::fileDef(), "CASE_ID");
    static const LongField kBillStmt(ArchRecObj::fileDef(), "BILL_STMT_NUMBER");
    for (const char* text : {"first line", "second line"}) {
        arch.record().initializeRecord();
        kCase.set(arch.record(), "C1");
        kBillStmt.set(arch.record(), 12);
        arch.record().setVariableText(text);
        ASSERT_EQ(arch.addRecord(), 1);
    }
    // Key 2 is BILL_STMT_NUMBER followed by CASE_ID. The builder's prefix (12, "C1") matches both
    // records, and the test expects them back in the order they were added.
    arch.changeSet(0);
    arch.selectKey(2);
    KeyBuilder& key = arch.keyBuilder();
    key.reset();
    key.appendLong(12);
    key.appendText("C1");
    arch.resetPosition();
    std::vector<std::string> texts;
    for (int dir = kStepFirst; arch.stepSet(dir); dir = kStepNext)
        texts.push_back(arch.record().variableText());
    EXPECT_EQ(texts, (std::vector<std::string>{"first line", "second line"}));
}

TEST_F(KeyedFileTest, ErrorsOfEachFamily) {
    // Open: a data file that is not one.
    testutil::writeFile("m7ldgdet.dat", std::string(600, 'x'));
    testutil::writeFile("m7ldgdet.idx", std::string(600, 'x'));
    common::ErrorReport r = raised([] { LedgerDetailFileObj details; });
    EXPECT_EQ(r.code, common::kderr::FILE_OPEN);
    EXPECT_EQ(r.location, 1);
    EXPECT_EQ(r.fileName, "VXKDFILE.CPP");
    EXPECT_FALSE(r.additionalInfo.empty());
    EXPECT_EQ(common::currentFileName(), "m7ldgdet");

    // Create: the archive directory does not exist.
    setArchivePath("no-such-dir/");
    r = raised([] { ArchFileObj arch; });
    EXPECT_EQ(r.code, common::kderr::FILE_CREATE);
    EXPECT_EQ(r.location, 1);
    setArchivePath("");

    ClientFileObj clients;
    // Slots run from 0 to 9, so 10 is rejected. rfind with position 0 is a prefix check on the
    // report's additional information.
    r = raised([&] { clients.changeSet(10); });
    EXPECT_EQ(r.code, common::kderr::FILE_SETS);
    EXPECT_EQ(r.additionalInfo.rfind("setNo:10", 0), 0u);
    // The same bad offset fails at location 1 in readRecord and at location 0 in updateRecord,
    // which tells the two paths apart.
    r = raised([&] { clients.readRecord(987654321); });
    EXPECT_EQ(r.code, common::kderr::FILE_READ);
    EXPECT_EQ(r.location, 1);
    r = raised([&] { clients.updateRecord(987654321); });
    EXPECT_EQ(r.code, common::kderr::FILE_READ);
    EXPECT_EQ(r.location, 0);
}

TEST_F(KeyedFileTest, EngineFailuresOfSearchStepAddCount) {
    auto clients = std::make_unique<ClientFileObj>();
    addClient(*clients, "C1", 0);
    // Shutting down while an object is still open raises nothing; a reported code of 0 means no
    // error.
    ASSERT_EQ(raised([] { shutdownDatabase(); }).code, 0);
    struct Case {
        const char* what;
        int code;
        std::function<void()> body;
    };
    ClientFileObj& c = *clients;
    // After shut-down, each family fails with its own code at location 0. updateRecord fails first
    // at its record lock.
    const Case cases[] = {
        {"search", common::kderr::FILE_SEARCH,
         [&] { c.searchRecord(ClientIdObj("C1").raw(), 13, 0); }},
        {"step", common::kderr::FILE_STEP, [&] { c.stepRecord(kStepFirst); }},
        {"step set", common::kderr::FILE_STEP, [&] { c.stepSet(kStepFirst); }},
        {"add", common::kderr::FILE_ADD, [&] { c.addRecord(); }},
        {"count", common::kderr::FILE_COUNT, [&] { c.recordCount(); }},
        {"lock for update", common::kderr::FILE_LOCK_ERR, [&] { c.updateRecord(); }},
    };
    for (const Case& k : cases) {
        common::ErrorReport r_ = raised(k.body);
        EXPECT_EQ(r_.code, k.code) << k.what;
        EXPECT_EQ(r_.location, 0) << k.what;
    }
    // The engine's shut-down closed the files: destruction raises nothing.
    EXPECT_EQ(raised([&] { clients.reset(); }).code, 0);
    // The database is restarted so the fixture's TearDown has one to shut down.
    initializeDatabase();
}

// A plain test without the fixture. Text, a negative value and the value 3 are all refused at
// start-up, which then leaves the database uninitialised. With the variable unset, start-up
// succeeds.
TEST(DatabaseTest, UnusableBufferCountFailsStartUp) {
    common::setThrowOnError(true);
    for (const char* value : {"abc", "3", "-5"}) {
        platform::setEnv("wvxiFHBufs", value);
        common::ErrorReport r = raised([] { initializeDatabase(); });
        EXPECT_EQ(r.code, common::err::INITISAM) << value;
        EXPECT_EQ(r.location, 0) << value;
        EXPECT_FALSE(databaseInitialized());
    }
    platform::unsetEnv("wvxiFHBufs");
    initializeDatabase();
    EXPECT_TRUE(databaseInitialized());
    shutdownDatabase();
}

// A read or write that fails inside the page cache reaches the error
// handler and names the file whose page failed, also when the operation
// under way belongs to another file sharing the cache.
TEST_F(KeyedFileTest, CacheFaultsNameTheFileThatFailed) {
    using platform::fault::Op;
    shutdownDatabase();
    // An eight-page cache cannot hold 600 ledger records, so walks and adds must read and evict
    // pages.
    initializeDatabase(kSingleUser, 8);  // a small cache: pages come and go
    ClientFileObj clients;
    {
        // The ledger object is destroyed at the end of this scope, so each case below opens the
        // file afresh.
        LedgerFileObj ledger(clients);
        for (int i = 1; i <= 600; ++i) addLedger(ledger, "C1", i, 'S', i);
    }
    struct Case {
        const char* label;
        Op op;
        long nth;
        // Runs with the fault armed; the ledger is open, its pages not cached.
        void (*act)(LedgerFileObj& ledger);
    };
    auto walk = [](LedgerFileObj& ledger) {
        for (int dir = kStepFirst; ledger.stepRecord(dir); dir = kStepNext) {
        }
    };
    std::vector<Case> cases;
    // Every read of a walk, index and record pages alike.
    for (long n = 1; n <= 40; ++n) cases.push_back({"walk", Op::Read, n, walk});
    cases.push_back({"record by serial number", Op::Read, 1,
                     [](LedgerFileObj& ledger) { ledger.readSeqNo(300); }});
    // Ledger pages changed and not yet written leave the cache when the
    // detail file needs room: their write fails inside a detail operation.
    cases.push_back(
        {"dirty ledger page evicted by a detail add", Op::Write, 1, [](LedgerFileObj& ledger) {
             for (int i = 0; i < 40; ++i) addLedger(ledger, "C2", i, 'P', i);
             LedgerDetailFileObj details;
             details.record().initializeRecord();
             details.addRecord();  // the detail header is written
             // Armed only after the detail file's first record is added, so that setup write is
             // not the one that fails.
             platform::fault::arm(Op::Write, 1, 112);
             for (int i = 0; i < 200; ++i) {
                 details.record().initializeRecord();
                 details.addRecord();
             }
         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.nth));
        // Each case gets its own ledger object. The fault is disarmed right after the action, so
        // it cannot reach later cases. The checks require the report to name the ledger file and
        // the engine error to be kIoError.
        LedgerFileObj ledger(clients);
        platform::fault::arm(c.op, c.nth, 23);
        common::ErrorReport r = raised([&] { c.act(ledger); });
        platform::fault::disarm();
        EXPECT_NE(r.code, 0) << "the fault was not reported";
        EXPECT_EQ(common::currentFileName(), "m7ledger");
        EXPECT_NE(r.additionalInfo.find("m7ledger."), std::string::npos) << r.additionalInfo;
        EXPECT_EQ(common::fileHandlerCodes().isamError, isam::kIoError);
    }
}

}  // namespace
}  // namespace data
