/*
 * Tests the message-box and confirmation calls of common/ui.h, first with no hooks installed and
 * then with recording hooks. The hooks write what they receive (text, style, caption, default
 * flag) into file-level globals, which each test reads after the call.
 */
#include "common/ui.h"

#include <gtest/gtest.h>

#include "common/error.h"

namespace common {
namespace {

std::string g_text, g_caption;
int g_style = -1;
bool g_defaultNo = false;

int recordBox(const std::string& text, int style, const std::string& caption) {
    g_text = text;
    g_style = style;
    g_caption = caption;
    return 1;
}

int answerNo(const std::string& text, const std::string& caption, bool defaultNo) {
    g_text = text;
    g_caption = caption;
    g_defaultNo = defaultNo;
    return 0;
}

TEST(UiTest, WithoutHooksConfirmationsTakeTheirDefault) {
    setMessageBoxHook(nullptr);
    setConfirmHook(nullptr);
    EXPECT_EQ(MsgBox("text", kMsgOk, nullptr), 1);
    // With no confirm hook installed, a third argument of 1 gives 0 and a third argument of 0
    // gives 1.
    EXPECT_EQ(confirmMsg("Continue?", nullptr, 1), 0);
    EXPECT_EQ(confirmMsg("Continue?", nullptr, 0), 1);
}

TEST(UiTest, HooksGetTheApplicationTitleWhenNoCaptionIsGiven) {
    setAppTitle("mkldgdet");
    setMessageBoxHook(recordBox);
    setConfirmHook(answerNo);
    EXPECT_EQ(MsgBox("No room", kMsgIconError, nullptr), 1);
    EXPECT_EQ(g_text, "No room");
    EXPECT_EQ(g_style, kMsgIconError);
    EXPECT_EQ(g_caption, "mkldgdet");
    MsgBox("x", kMsgOk, "Other");
    EXPECT_EQ(g_caption, "Other");

    // A nonzero default such as 5 reaches the hook as defaultNo true, and the hook's 0 comes back
    // unchanged.
    EXPECT_EQ(confirmMsg("Replace?", nullptr, 5), 0);
    EXPECT_EQ(g_caption, "mkldgdet");
    EXPECT_TRUE(g_defaultNo);
    setMessageBoxHook(nullptr);
    setConfirmHook(nullptr);
}

}  // namespace
}  // namespace common
