// Record layouts and keys built from the field and set tables.
#include <gtest/gtest.h>

#include "data/ArchFileObj.h"
#include "data/ClientFileObj.h"
#include "data/CustomFileObj.h"
#include "data/FileRegistry.h"
#include "data/LedgerDetailFileObj.h"
#include "data/LedgerFileObj.h"
#include "data/NoteFileObj.h"
#include "data/PymtAllocFileObj.h"
#include "data/RectAllocFileObj.h"
#include "data/SecClntFileObj.h"
#include "data/TaskFileObj.h"

namespace data {
namespace {

TEST(LayoutTest, RecordLengths) {
    struct Case {
        const char* name;
        const FileDefObject& def;
        uint32_t length;
        uint32_t variable;
    };
    // The expected keyed lengths equal 10 plus the field widths: pymalc 10 + 13 + 4 + 2 + 3 × 8 =
    // 53, secclt 10 + 13 + 9 = 32, rctalc 10 + 15 + 13 × 8 = 129.
    const Case cases[] = {
        {"client", ClientRecObj::fileDef(), 1042, 0},
        {"note", NoteRecObj::fileDef(), 24, 10500},
        {"secclt", SecClntRecObj::fileDef(), 32, 0},
        {"ledger", LedgerRecObj::fileDef(), 440, 0},
        {"pymalc", PymtAllocRecObj::fileDef(), 53, 0},
        {"ldgdet", LedgerDetailRecObj::fileDef(), 28, 0},
        {"rctalc", RectAllocRecObj::fileDef(), 129, 0},
        {"arch", ArchRecObj::fileDef(), 111, 5000},
        {"task", TaskRecObj::fileDef(), 124, 0},
        {"custom", CustomRecObj::fileDef(), 10520, 0},
    };
    // Variable text is reported apart from the record length: note is 24 fixed bytes, 10 + 13 + 1,
    // plus its 10500 text bytes; task, a flat layout, is just its field widths, 124.
    for (const Case& c : cases) {
        // Streaming the name labels which case failed, since the loop runs every case even after a
        // failure.
        EXPECT_EQ(c.def.recordLength(), c.length) << c.name;
        EXPECT_EQ(c.def.variableTextLength(), c.variable) << c.name;
    }
    EXPECT_EQ(CustomRecObj::fileDef().fieldCount(), 211);
}

TEST(LayoutTest, FieldOffsets) {
    struct Case {
        const FileDefObject& def;
        const char* field;
        int16_t offset;
    };
    // Offsets follow from the same widths: ledger CASE_ID at 10, REFERENCE_NUMBER at 10 + 13 = 23,
    // RECORD_TYPE at 23 + 4 = 27; pymalc AMOUNT_DUE at 10 + 13 + 4 + 2 + 8 = 37; the flat custom
    // and task layouts start at 0.
    const Case cases[] = {
        {LedgerRecObj::fileDef(), "CASE_ID", 10},
        {LedgerRecObj::fileDef(), "REFERENCE_NUMBER", 23},
        {LedgerRecObj::fileDef(), "RECORD_TYPE", 27},
        {LedgerRecObj::fileDef(), "PROGRESS_SW", 249},
        {LedgerRecObj::fileDef(), "_AMT_FOR_FIN_CHG", 432},
        {LedgerDetailRecObj::fileDef(), "MAIN_SEQNO", 10},
        {LedgerDetailRecObj::fileDef(), "APPLYTO_SEQNO", 14},
        {LedgerDetailRecObj::fileDef(), "RECORD_TYPE", 18},
        {LedgerDetailRecObj::fileDef(), "AMOUNT", 20},
        {PymtAllocRecObj::fileDef(), "AMOUNT_DUE", 37},
        {RectAllocRecObj::fileDef(), "TD_AMT_PAID", 89},
        {ArchRecObj::fileDef(), "BILL_STMT_NUMBER", 95},
        {ArchRecObj::fileDef(), "DESCRIPTION", 111},
        {NoteRecObj::fileDef(), "NOTE_TEXT", 24},
        {ClientRecObj::fileDef(), "RA_BY_INVOICE", 730},
        {ClientRecObj::fileDef(), "LEDG_REFERENCE_NUM", 764},
        {ClientRecObj::fileDef(), "SENSITIVE_CASE", 803},
        {SecClntRecObj::fileDef(), "USER_ID", 23},
        {TaskRecObj::fileDef(), "LOGIN_NUM", 120},
        {CustomRecObj::fileDef(), "SYSTEM_ID", 0},
        {CustomRecObj::fileDef(), "KEY_TYPE", 9},
        {CustomRecObj::fileDef(), "MATTER_LENGTH", 10},
        {CustomRecObj::fileDef(), "ARCHIVE_PATH", 109},
        {CustomRecObj::fileDef(), "FUND_BILL_INCREMENT", 614},
        {CustomRecObj::fileDef(), "MONTH1", 10388},
        {CustomRecObj::fileDef(), "MONTH12", 10509},
    };
    for (const Case& c : cases) EXPECT_EQ(c.def.getFldOffset(c.field), c.offset) << c.field;
}

TEST(LayoutTest, KeyLengthsAndSegments) {
    struct Case {
        const char* name;
        const FileDefObject& def;
        int key;
        int length;
        size_t segments;
    };
    // A key's length is the sum of its segment widths: pymalc key 1 is 13 + 4 + 2 = 19 over three
    // segments, rctalc key 1 is 13 + 2 = 15, and note key 1 is 13 + 1 = 14. The first row of a set
    // table is tested as key 1; ledger key 0 is a single 4-byte segment.
    const Case cases[] = {
        {"ledger 0", LedgerRecObj::fileDef(), 0, 4, 1},
        {"ledger 1", LedgerRecObj::fileDef(), 1, 17, 2},
        {"ledger 2", LedgerRecObj::fileDef(), 2, 22, 3},
        {"ledger 3", LedgerRecObj::fileDef(), 3, 13, 3},
        {"pymalc 1", PymtAllocRecObj::fileDef(), 1, 19, 3},
        {"ldgdet 1", LedgerDetailRecObj::fileDef(), 1, 10, 3},
        {"ldgdet 2", LedgerDetailRecObj::fileDef(), 2, 8, 1},
        {"rctalc 1", RectAllocRecObj::fileDef(), 1, 15, 2},
        {"client 2", ClientRecObj::fileDef(), 2, 30, 2},
        {"client 5", ClientRecObj::fileDef(), 5, 15, 2},
        {"note 1", NoteRecObj::fileDef(), 1, 14, 2},
        {"secclt 1", SecClntRecObj::fileDef(), 1, 22, 2},
        {"arch 2", ArchRecObj::fileDef(), 2, 21, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.def.keyLength(c.key), c.length) << c.name;
        EXPECT_EQ(c.def.key(c.key).segments.size(), c.segments) << c.name;
    }
    // With six sets, archive key indices run from 0 to 5, and the next test reads key 5.
    EXPECT_EQ(ArchRecObj::fileDef().setCount(), 6);
    // Ledger key 2, at 22 bytes, is the longest of the four ledger keys.
    EXPECT_EQ(LedgerRecObj::fileDef().longestKeyLength(), 22);
}

// Each segment's compare mode follows its field's type: client ids compare as text, character
// codes raw, long integers and dates as signed integers, and ledger key 0 is serial.
TEST(LayoutTest, SegmentModesFollowFieldTypes) {
    const isam::KeyDef& ledger2 = LedgerRecObj::fileDef().key(2);
    EXPECT_EQ(ledger2.segments[0].mode, isam::SegmentMode::Text);       // client id
    EXPECT_EQ(ledger2.segments[1].mode, isam::SegmentMode::Raw);        // character code
    EXPECT_EQ(ledger2.segments[2].mode, isam::SegmentMode::SignedInt);  // long
    EXPECT_EQ(ledger2.segments[2].offset, 33);
    EXPECT_EQ(LedgerRecObj::fileDef().key(0).segments[0].mode, isam::SegmentMode::Serial);
    EXPECT_EQ(ArchRecObj::fileDef().key(5).segments[0].mode, isam::SegmentMode::SignedInt);  // date
    // The duplicates flag is on for archive key 5 and off for ledger key 1, which its set table
    // declares unique.
    EXPECT_TRUE(ArchRecObj::fileDef().key(5).duplicates);
    EXPECT_FALSE(LedgerRecObj::fileDef().key(1).duplicates);
}

// createRecordSchema lists four system fields before the layout's own three, so MAIN_SEQNO, the
// first ledger-detail field, is entry 3 and the last field is entry 6.
TEST(LayoutTest, SchemaStartsWithTheSystemFields) {
    std::vector<isam::FieldSchema> schema = LedgerDetailRecObj::fileDef().createRecordSchema();
    ASSERT_EQ(schema.size(), 4u + 3u);
    EXPECT_EQ(schema[0].name, "_DELETE_FLAG");
    EXPECT_EQ(schema[1].typeCode, 0x3b);
    EXPECT_EQ(schema[3].name, "MAIN_SEQNO");
    EXPECT_EQ(schema[6].typeCode, 0x67);
}

TEST(LayoutTest, SearchFldTableAndInputLength) {
    const FileDefObject& def = ClientRecObj::fileDef();
    // A failed lookup returns fieldCount() rather than a negative index, and names match
    // case-sensitively, so lowercase "case_id" is not found.
    EXPECT_EQ(def.searchFldTable("case_id"), def.fieldCount());  // exact case only
    int name = def.searchFldTable("NAME");
    EXPECT_EQ(def.fieldInputLength(name), 50);
    EXPECT_EQ(def.fieldInputLength(def.searchFldTable("CATEGORY")), 2);
}

// The registry holds the eight billing files in a fixed order; m7custom is not registered, so the
// lookup for it returns null.
TEST(LayoutTest, RegistryListsEveryBillingFile) {
    const char* names[] = {"m7client", "m7note",   "m7secclt", "m7ledger",
                           "m7pymalc", "m7ldgdet", "m7rctalc", "m7arch"};
    ASSERT_EQ(billingFiles().size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_STREQ(billingFiles()[i].baseName, names[i]);
    ASSERT_NE(findBillingFile("m7arch"), nullptr);
    // The entry points at the very layout object that the record class builds, compared by
    // address.
    EXPECT_EQ(findBillingFile("m7arch")->def, &ArchRecObj::fileDef());
    EXPECT_EQ(findBillingFile("m7custom"), nullptr);
}

TEST(LayoutDeathTest, UnknownFieldNameAborts) {
    // An unknown field name ends the process, and the death message must contain the name that was
    // asked for.
    EXPECT_DEATH(LedgerRecObj::fileDef().getFldOffset("NO_SUCH_FIELD"), "NO_SUCH_FIELD");
}

}  // namespace
}  // namespace data
