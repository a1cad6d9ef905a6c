// Client-id rules under the key types and matter lengths of the settings.
#include "data/ClientIdObj.h"

#include <gtest/gtest.h>

#include "data/Settings.h"

namespace data {
namespace {

class ClientIdTest : public ::testing::Test {
  protected:
    // Every case installs its own rules. Resetting to 'N' with matter length 0 keeps a later test
    // from inheriting the last case's rules.
    void TearDown() override { installClientIdRules('N', 0); }
};

TEST_F(ClientIdTest, Validity) {
    struct Case {
        char keyType;
        int matterLength;
        const char* text;
        bool valid;
    };
    // Rows are independent of order, because each installs its rules before it is checked.
    const Case cases[] = {
        {'N', 3, "123.456", true},
        {'N', 3, "123.4567", false},
        {'N', 3, "12345678.123", true},
        {'N', 3, "123456789.12", false},  // nine integer digits
        {'N', 3, "-5", false},
        {'N', 3, "  42  ", true},  // blanks at both ends are trimmed
        {'N', 3, "", true},
        {'N', 3, "12A", false},
        {'N', 3, ".5", false},
        {'N', 3, "1.2.3", false},
        {'N', 0, "1.5", false},  // no point without matter digits
        {'N', 0, "123456789012", true},
        {'N', 0, "1234567890123", false},
        {'A', 3, "ABC.D", true},
        {'A', 3, "ABCDEFGHIJK.", false},  // the point as 12th character
        {'A', 3, "AB-C", false},
        {'M', 2, "ABC.12", true},
        {'M', 2, "ABC.1X", false},
        {'M', 2, "ABC.123", false},
        {'M', 2, "ABCDEFGHI.12", true},
        {'M', 2, "ABCDEFGHIJ.1", false},  // point beyond index 9
        {'M', 2, "ABCDEFGHI", true},
        {'M', 2, "ABCDEFGHIJ", false},
        {'M', 0, "ABC", false},
    };
    for (const Case& c : cases) {
        // Rules are installed per row, just before the id is judged, since validity depends on
        // them.
        installClientIdRules(c.keyType, c.matterLength);
        EXPECT_EQ(ClientIdObj::isValid(c.text), c.valid)
            << c.keyType << c.matterLength << " '" << c.text << "'";
    }
}

TEST_F(ClientIdTest, LowestAndHighest) {
    struct Case {
        char keyType;
        int matterLength;
        const char* lowest;
        const char* highest;
    };
    // In the 'N', 40 row, the matter length is cut, so the bounds show ten fraction digits and one
    // whole digit.
    const Case cases[] = {
        {'N', 3, "       0.000", "99999999.999"},
        {'N', 0, "           0", "999999999999"},
        {'A', 3, "0.", "zzzzzzzzzzzz"},
        {'M', 2, "0.00", "zzzzzzzzz.99"},
        {'M', 0, "0", "zzzzzzzzzzz."},
        {'N', 40, "0.0000000000",
         "9.9999999999"},  // out-of-range matter length stays inside 12 characters
    };
    for (const Case& c : cases) {
        installClientIdRules(c.keyType, c.matterLength);
        EXPECT_EQ(ClientIdObj::lowest().text(), c.lowest) << c.keyType << c.matterLength;
        EXPECT_EQ(ClientIdObj::highest().text(), c.highest) << c.keyType << c.matterLength;
    }
}

TEST_F(ClientIdTest, DisplayTextAndComparison) {
    // Blanks are stripped for display under 'N' and kept under 'A'. The comparisons that follow
    // ignore case, and a prefix sorts before the longer text.
    installClientIdRules('N', 3);
    EXPECT_EQ(ClientIdObj("   12.5").displayText(), "12.5");
    installClientIdRules('A', 3);
    EXPECT_EQ(ClientIdObj("   12.5").displayText(), "   12.5");
    EXPECT_EQ(ClientIdObj("abc").compareNoCase(ClientIdObj("ABC")), 0);
    EXPECT_LT(ClientIdObj("abc").compareNoCase(ClientIdObj("ABD")), 0);
    EXPECT_LT(ClientIdObj("AB").compareNoCase(ClientIdObj("abc")), 0);
    EXPECT_GT(ClientIdObj("b").compareNoCase(ClientIdObj("A")), 0);
}

// Every invalid id says which rule it breaks; the stored form of a numeric
// id is the text "%12.*f" gives its number, so unpadded, padded and
// zero-led spellings of one id meet in one record, in numeric order.
TEST_F(ClientIdTest, ReasonsAndStoredForm) {
    struct Case {
        char keyType;
        int matterLength;
        const char* text;
        const char* stored;  // null: invalid
        const char* reasonPart;
    };
    // reasonPart must appear inside the returned reason, so a reworded message in invalidReason
    // has to keep these fragments.
    const Case cases[] = {
        {'N', 1, "1003.2", "      1003.2", ""},
        {'N', 1, "      1003.2", "      1003.2", ""},
        {'N', 1, "  1003.2  ", "      1003.2", ""},
        {'N', 1, "001003.2", "      1003.2", ""},
        {'N', 1, "1003", "      1003.0", ""},
        {'N', 1, "1003.", "      1003.0", ""},
        {'N', 2, "1003.2", "     1003.20", ""},
        {'N', 0, "42", "          42", ""},
        {'N', 3, "12345678.123", "12345678.123", ""},
        {'N', 1, "", "", ""},
        {'N', 1, "1003.23", nullptr, "more than 1 digits after"},
        {'N', 1, "ACME", nullptr, "KEY_TYPE N"},
        {'N', 1, "ABC.1", nullptr, "KEY_TYPE N"},
        {'N', 0, "1003.2", nullptr, "MATTER_LENGTH 0"},
        {'N', 3, "123456789.12", nullptr, "more than 8 digits before"},
        {'N', 1, "1003-2", nullptr, "other than a letter"},
        {'A', 2, "smith.1", "smith.1", ""},
        {'A', 2, " SMITH", " SMITH", ""},
        {'A', 2, "ABCDEFGHIJKLM", nullptr, "longer than 12"},
        {'A', 2, ".SMITH", nullptr, "starts with"},
        {'A', 2, "A.B.C", nullptr, "more than one"},
        {'M', 2, "AB12.3", "AB12.3", ""},
        {'M', 2, "AB12.X", nullptr, "other than digits after"},
        {'M', 0, "AB12", nullptr, "holds no ids"},
    };
    for (const Case& c : cases) {
        installClientIdRules(c.keyType, c.matterLength);
        const std::string why = ClientIdObj::invalidReason(c.text);
        // A valid row checks both the empty reason and the stored form; an invalid row checks only
        // that the reason names its rule.
        if (c.stored) {
            EXPECT_EQ(why, "") << c.keyType << c.matterLength << " '" << c.text << "'";
            EXPECT_EQ(ClientIdObj::storedForm(c.text), c.stored)
                << c.keyType << c.matterLength << " '" << c.text << "'";
        } else {
            EXPECT_NE(why.find(c.reasonPart), std::string::npos)
                << c.keyType << c.matterLength << " '" << c.text << "': " << why;
        }
    }
    // Stored numeric ids sort by their value.
    installClientIdRules('N', 1);
    // The stored forms are "        99.5" and "      1003.0". At index 6 a blank meets '1', and a
    // blank sorts lower, so right alignment gives numeric order.
    EXPECT_LT(ClientIdObj::storedForm("99.5"), ClientIdObj::storedForm("1003"));
}

}  // namespace
}  // namespace data
