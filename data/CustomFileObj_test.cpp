// The settings file: signature, upgrade of the old record length, and the
// values installed for the rest of the program.
#include "data/CustomFileObj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/testutil.h"
#include "common/ui.h"
#include "data/Field.h"
#include "data/Settings.h"
#include "data/testutil.h"

namespace data {
namespace {

// Holds the text of the last message box shown through the hook, so a test can check whether
// readCustomFile told the user anything and what it said; recordMessage answers 1 to every box.
std::string gLastMessage;
int recordMessage(const std::string& text, int, const std::string&) {
    gLastMessage = text;
    return 1;
}

class CustomFileTest : public testing::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        gLastMessage.clear();
        common::setMessageBoxHook(recordMessage);
    }
    void TearDown() override {
        common::setMessageBoxHook(nullptr);
        // readCustomFile installs process-wide client-id rules and an archive path, so each test
        // puts back key type 'N', matter length 0 and an empty archive path before the next test
        // runs.
        installClientIdRules('N', 0);
        setArchivePath("");
        TempDirTest::TearDown();
    }

    // A settings record with the given signature, key type 'A', matter
    // length 3, archive path "arch/" and a marker in MONTH12.
    static std::string settingsRecord(const char* signature) {
        // The offsets used below are the signature from byte 0, KEY_TYPE at 9, MATTER_LENGTH at
        // 10, the archive path at 109 and MONTH12 at 10509; every other byte stays zero.
        std::string rec(kCustomRecordLength, '\0');
        std::memcpy(&rec[0], signature, std::strlen(signature));
        rec[9] = 'A';
        rec[10] = 3;
        std::memcpy(&rec[109], "arch/", 5);
        std::memcpy(&rec[10509], "December", 8);
        return rec;
    }
};

TEST_F(CustomFileTest, MissingOrEmptyFile) {
    EXPECT_EQ(readCustomFile(), -1);
    testutil::writeFile(kCustomFileName, "");
    EXPECT_EQ(readCustomFile(), -1);
}

TEST_F(CustomFileTest, InstallsClientIdRulesAndArchivePath) {
    testutil::writeFile(kCustomFileName, settingsRecord("MERL91"));
    // The first line holds 70 characters, but the test expects only the first 60 to become the
    // registration and the second line to be ignored.
    testutil::writeFile("mrgst.dta", std::string(70, 'R') + "\r\nsecond line");
    EXPECT_EQ(readCustomFile(), 0);
    EXPECT_EQ(clientIdRules().keyType, 'A');
    EXPECT_EQ(clientIdRules().matterLength, 3);
    // matterPower follows from the matter length: 3 gives 10^3 = 1000.
    EXPECT_EQ(clientIdRules().matterPower, 1000);
    EXPECT_EQ(archivePath(), "arch/");
    EXPECT_TRUE(otherSettings().salesTax);
    EXPECT_EQ(otherSettings().salesTaxRegistration, std::string(60, 'R'));
    EXPECT_TRUE(gLastMessage.empty());
}

TEST_F(CustomFileTest, WrongSignatureStopsWithTheVersionMessage) {
    // Each differs from MERL91 in its version digit, its length or its case, or puts no signature
    // at all.
    for (const char* signature : {"MERL90", "MERL9", "merl91", "MERL911", ""}) {
        testutil::writeFile(kCustomFileName, settingsRecord(signature));
        gLastMessage.clear();
        EXPECT_EQ(readCustomFile(), 1) << signature;
        EXPECT_NE(gLastMessage.find("MERL version 9 will only operate"), std::string::npos)
            << signature;
    }
}

TEST_F(CustomFileTest, OldRecordLengthIsUpgradedInPlace) {
    std::string rec = settingsRecord("MERL91");
    // Removing two bytes at 614 makes a 10518-byte record with every later field two bytes early.
    rec.erase(614, 2);  // the old layout had no FUND_BILL_INCREMENT
    rec[614] = 0x11;    // the field that followed it
    ASSERT_EQ(rec.size(), kOldCustomRecordLength);
    testutil::writeFile(kCustomFileName, rec);
    EXPECT_EQ(readCustomFile(), 0);
    std::string upgraded = testutil::readFile(kCustomFileName);
    ASSERT_EQ(upgraded.size(), kCustomRecordLength);
    EXPECT_EQ(upgraded[614], 0);
    EXPECT_EQ(upgraded[615], 0);
    EXPECT_EQ(upgraded[616], 0x11);
    // MONTH12 sat at 10507 in the shortened record, and the two zero bytes inserted at 614 move it
    // back to 10509.
    EXPECT_EQ(upgraded.substr(10509, 8), "December");  // shifted back into place
    EXPECT_EQ(upgraded.substr(0, 614), rec.substr(0, 614));
}

TEST_F(CustomFileTest, RecordOfAnotherLengthIsNotShifted) {
    // 10525 bytes matches neither record length, so the file must come back byte for byte.
    std::string rec = settingsRecord("MERL91") + "extra";
    testutil::writeFile(kCustomFileName, rec);
    EXPECT_EQ(readCustomFile(), 0);
    EXPECT_EQ(testutil::readFile(kCustomFileName), rec);
}

TEST(ConvertPromptStrTest, CapitalisesFirstTwoWords) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Covers a third word left lower-case, a run of blanks, a trailing blank and empty input.
    const Case cases[] = {
        {"CLIENT ID", "Client Id"}, {"ONE TWO THREE", "One Two three"}, {"MATTER", "Matter"},
        {"A   B", "A   B"},         {"TRAILING ", "Trailing "},         {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(convertPromptStr(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace data
