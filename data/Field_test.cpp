// Typed field accessors over record buffers.
#include "data/Field.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data/ArchFileObj.h"
#include "data/LedgerDetailFileObj.h"
#include "data/LedgerFileObj.h"
#include "data/PymtAllocFileObj.h"

namespace data {
namespace {

// Money values between -0.0001 and 0 are stored as 0.0, while -0.0001 itself and larger negatives
// are kept. Each case is checked through the getter and through the raw double at byte 20, where
// AMOUNT lies in this layout.
TEST(FieldTest, MoneySetterCleansSmallNegatives) {
    static const MoneyField kAmount(LedgerDetailRecObj::fileDef(), "AMOUNT");
    struct Case {
        double given;
        double stored;
    };
    const Case cases[] = {
        {-0.00005, 0.0}, {-0.0001, -0.0001}, {-0.00009999, 0.0}, {12.34, 12.34}, {-5.0, -5.0}};
    LedgerDetailRecObj rec;
    for (const Case& c : cases) {
        kAmount.set(rec, c.given);
        EXPECT_EQ(kAmount.get(rec), c.stored) << c.given;
        double raw;
        std::memcpy(&raw, rec.buffer() + 20, sizeof raw);
        EXPECT_EQ(raw, c.stored) << c.given;
    }
}

// Number fields are not cleaned: -0.00005 is stored as given.
TEST(FieldTest, NumbersAreStoredUnchanged) {
    static const NumberField kHours(LedgerRecObj::fileDef(), "BILLABLE_HOURS");
    LedgerRecObj rec;
    kHours.set(rec, -0.00005);
    EXPECT_EQ(kHours.get(rec), -0.00005);
}

TEST(FieldTest, IntegersCodesSwitchesAndDates) {
    const FileDefObject& def = LedgerRecObj::fileDef();
    static const LongField kRef(def, "REFERENCE_NUMBER");
    static const CharField kType(def, "RECORD_TYPE");
    static const SwitchField kProgress(def, "PROGRESS_SW");
    static const ShortField kMonth(def, "UPDATE_MONTH");
    static const DateField kDate(def, "DATE");
    LedgerRecObj rec;
    kRef.set(rec, -123456);
    kType.set(rec, 'S');
    // A switch byte of 7 reads as true through get and as 7 through raw, so get treats any
    // non-zero byte as on.
    kProgress.setRaw(rec, 7);
    kMonth.set(rec, -2);
    kDate.setNum(rec, 2451545);
    EXPECT_EQ(kRef.get(rec), -123456);
    // RECORD_TYPE is the single byte at offset 27 of the ledger record.
    EXPECT_EQ(rec.buffer()[27], 'S');
    EXPECT_EQ(kType.get(rec), 'S');
    EXPECT_TRUE(kProgress.get(rec));
    EXPECT_EQ(kProgress.raw(rec), 7);
    EXPECT_EQ(kMonth.get(rec), -2);
    EXPECT_EQ(kDate.get(rec).getNum(), 2451545);
    // A date of 0 is written and read back as 0.
    kDate.setNum(rec, 0);
    EXPECT_EQ(kDate.get(rec).getNum(), 0);  // no date stays no date
}

TEST(FieldTest, TextStaysInsideItsField) {
    static const TextField kPhase(ArchRecObj::fileDef(), "PHASE_TASK");  // 5 bytes at 54
    static const TextField kActivity(ArchRecObj::fileDef(), "ACTIVITY");
    ArchRecObj rec;
    kActivity.set(rec, "ACT");
    // Eight characters into the 5-byte field keep four plus the NUL and leave the neighbouring
    // ACTIVITY field untouched.
    kPhase.set(rec, "ABCDEFGH");
    EXPECT_EQ(kPhase.get(rec), "ABCD");
    EXPECT_EQ(kActivity.get(rec), "ACT");
    // A field without NUL is read up to its end, never beyond.
    std::memset(rec.buffer() + 54, 'X', 5);
    EXPECT_EQ(kPhase.get(rec), "XXXXX");
}

TEST(FieldTest, ClientIdReadsAtMostThirteenBytes) {
    static const ClientIdField kCase(PymtAllocRecObj::fileDef(), "CASE_ID");
    PymtAllocRecObj rec;
    kCase.set(rec, "ABC.123");
    EXPECT_EQ(kCase.text(rec), "ABC.123");
    // CASE_ID starts at offset 10, right after the system prefix, so the NUL after 12 characters
    // lands at byte 22.
    kCase.set(rec, "1234567890ABCDEF");  // more than 12 characters
    EXPECT_EQ(kCase.text(rec), "1234567890AB");
    EXPECT_EQ(rec.buffer()[10 + 12], 0);
    // With 13 'Z' bytes and no NUL, text returns twelve characters.
    std::memset(rec.buffer() + 10, 'Z', 13);  // no NUL at all
    EXPECT_EQ(kCase.text(rec), "ZZZZZZZZZZZZ");
}

// A name not in the table, a field of another type (BILLABLE_HOURS is a Number, not Money) and an
// accessor used on a record of another file type all abort with the field name in the message.
TEST(FieldDeathTest, MisuseAbortsWithTheFieldName) {
    EXPECT_DEATH(MoneyField(LedgerRecObj::fileDef(), "NO_SUCH"), "NO_SUCH");
    EXPECT_DEATH(MoneyField(LedgerRecObj::fileDef(), "BILLABLE_HOURS"), "BILLABLE_HOURS");
    EXPECT_DEATH(
        {
            static const MoneyField kAmount(LedgerDetailRecObj::fileDef(), "AMOUNT");
            PymtAllocRecObj other;
            kAmount.get(other);
        },
        "AMOUNT");
}

// Assignment copies only the user fields: bytes 0 to 9 of b keep 0xEE, and the rest matches a.
TEST(RecordTest, LedgerAssignmentKeepsTheSystemPrefix) {
    LedgerRecObj a, b;
    for (uint32_t i = 0; i < a.length(); ++i) {
        a.buffer()[i] = static_cast<uint8_t>(i);
        b.buffer()[i] = 0xEE;
    }
    b = a;
    for (int i = 0; i < kSystemPrefixLength; ++i) EXPECT_EQ(b.buffer()[i], 0xEE) << i;
    EXPECT_EQ(std::memcmp(a.buffer() + 10, b.buffer() + 10, a.length() - 10), 0);
}

TEST(RecordTest, AsciiToEncrypt) {
    KeyedRecObj rec(LedgerRecObj::fileDef());
    const char text[] = {0x41, 0x42, 0x00, 0x43, 0x44};
    // All five bytes are compared, including the one after the NUL, so the conversion does not
    // stop at a NUL.
    const uint8_t* out = rec.asciiToEncrypt(text, 5);
    const uint8_t want[] = {0x51, 0x53, 0x12, 0x13, 0x14};
    EXPECT_EQ(std::memcmp(out, want, 5), 0);
}

}  // namespace
}  // namespace data
