/*
 * Tests the rebuild log writer: how wvxiOpt turns detail lines on, that forced lines are always
 * written, that each run appends its header to what the file held, and the header's time and date
 * layout. Each test works in a scratch directory, and TearDown unsets wvxiOpt so no setting leaks
 * into the next test.
 */
#include "rebuild/ModSeqAsciiFileObj.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/testutil.h"
#include "platform/system.h"
#include "tests/support/TestFirm.h"

namespace rebuild {
namespace {

const char* const kHeader =
    "\n\nRebuild Client Ledger Detail 'Apply Detail' option run at hh:mm XM on mm/dd/yy\r\n";

class RebuildLogTest : public ::testing::Test {
  protected:
    void SetUp() override { common::setThrowOnError(true); }
    void TearDown() override { platform::unsetEnv("wvxiOpt"); }

    static std::string readLog() {
        return testsupport::TestFirm::maskLogTimes(testutil::readFile(kRebuildLogName));
    }
    testutil::ScratchDir dir_;
};

TEST_F(RebuildLogTest, DetailOptionComesFromWvxiOpt) {
    struct Case {
        const char* value;  // null = unset
        bool hide;
    };
    // An unset or empty value and a near miss such as mkLdgDetLo hide detail lines; any case of
    // mkLdgDetLog anywhere in the value shows them.
    const Case cases[] = {
        {nullptr, true},        {"", true},
        {"otherOption", true},  {"mkLdgDetLo", true},
        {"mkLdgDetLog", false}, {"xx,MKLDGDETLOG,yy", false},
        {"mkldgdetlog", false},
    };
    for (const Case& c : cases) {
        if (c.value)
            platform::setEnv("wvxiOpt", c.value);
        else
            platform::unsetEnv("wvxiOpt");
        EXPECT_EQ(ModSeqAsciiFileObj::hideLogFile(), c.hide) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(RebuildLogTest, WithoutDetailOptionOnlyForcedLinesAreWritten) {
    {
        // The block ends the log object before the file is read back.
        ModSeqAsciiFileObj log;
        EXPECT_TRUE(log.hidesDetail());
        log.writeLine(false, "a detail line");
        log.writeLine(true, "a forced line");
        // writeLine(true) without text writes whatever setLine put in the buffer.
        log.setLine("from the buffer");
        log.writeLine(true);
    }
    EXPECT_EQ(readLog(), std::string(kHeader) + "a forced line\r\nfrom the buffer\r\n");
}

TEST_F(RebuildLogTest, WithDetailOptionEveryLineIsWritten) {
    platform::setEnv("wvxiOpt", "mkLdgDetLog");
    {
        ModSeqAsciiFileObj log;
        log.writeLine(false, "a detail line");
        log.writeLine(true, "a forced line");
    }
    EXPECT_EQ(readLog(), std::string(kHeader) + "a detail line\r\na forced line\r\n");
}

TEST_F(RebuildLogTest, RunsAppendToTheLog) {
    // The earlier contents stay, and each of the two objects adds its own header after them.
    testutil::writeFile(kRebuildLogName, "earlier run\r\n");
    { ModSeqAsciiFileObj log; }
    { ModSeqAsciiFileObj log; }
    EXPECT_EQ(readLog(), std::string("earlier run\r\n") + kHeader + kHeader);
}

TEST_F(RebuildLogTest, HeaderShowsTwelveHourTimeAndDate) {
    { ModSeqAsciiFileObj log; }
    const std::string raw = testutil::readFile(kRebuildLogName);
    const std::string marker = "option run at ";
    const size_t at = raw.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The 20 characters after the marker have fixed places: ':' at 2, AM or PM at 6-7, " on " at
    // 8-11, and '/' at 14 and 17.
    const std::string stamp = raw.substr(at + marker.size(), 20);  // "hh:mm AM on mm/dd/yy"
    EXPECT_EQ(stamp[2], ':');
    EXPECT_TRUE(stamp.substr(6, 2) == "AM" || stamp.substr(6, 2) == "PM") << stamp;
    EXPECT_EQ(stamp.substr(8, 4), " on ");
    EXPECT_EQ(stamp[14], '/');
    EXPECT_EQ(stamp[17], '/');
}

}  // namespace
}  // namespace rebuild
