// Client-id rules under the key types and matter lengths of the settings.
#include "data/ClientIdObj.h"

#include <gtest/gtest.h>

#include "data/Settings.h"

namespace data {
namespace {

class ClientIdTest : public ::testing::Test {
  protected:
    void TearDown() override { installClientIdRules('N', 0); }
};

TEST_F(ClientIdTest, Validity) {
    struct Case {
        char keyType;
        int matterLength;
        const char* text;
        bool valid;
    };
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
    installClientIdRules('N', 3);
    EXPECT_EQ(ClientIdObj("   12.5").displayText(), "12.5");
    installClientIdRules('A', 3);
    EXPECT_EQ(ClientIdObj("   12.5").displayText(), "   12.5");
    EXPECT_EQ(ClientIdObj("abc").compareNoCase(ClientIdObj("ABC")), 0);
    EXPECT_LT(ClientIdObj("abc").compareNoCase(ClientIdObj("ABD")), 0);
    EXPECT_LT(ClientIdObj("AB").compareNoCase(ClientIdObj("abc")), 0);
    EXPECT_GT(ClientIdObj("b").compareNoCase(ClientIdObj("A")), 0);
}

}  // namespace
}  // namespace data
