/*
 * Tests the exact text PlainBackend writes and the answers it gives. It covers confirm for each
 * mix of assumeYes and defaultNo, message boxes with and without the error style, the main
 * dialog's button, progress throttling and the fatal-error report.
 */
#include "app/PlainBackend.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/ui.h"

namespace app {
namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(PlainBackendTest, ConfirmTakesYesWithAssumeYesElseTheDefault) {
    // Only assumeYes off with defaultNo on gives No; every other combination gives Yes.
    struct Case {
        bool assumeYes;
        bool defaultNo;
        bool answer;
    } const cases[] = {
        {true, true, true},
        {true, false, true},
        {false, true, false},
        {false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "assumeYes " << c.assumeYes << " defaultNo " << c.defaultNo);
        std::ostringstream out;
        PlainBackend backend(out, c.assumeYes);
        EXPECT_EQ(backend.confirm("Line one\nDo you wish to continue?", "WARNING!", c.defaultNo),
                  c.answer);
        EXPECT_TRUE(contains(out.str(), "[WARNING!]\nLine one\nDo you wish to continue?\n-> "));
        EXPECT_TRUE(contains(out.str(), c.answer ? "-> Yes" : "-> No"));
    }
}

TEST(PlainBackendTest, MessageBoxPrintsCaptionAndText) {
    std::ostringstream out;
    PlainBackend backend(out, false);
    // The first text gets a newline added; the second already ends in one, which is not doubled.
    // The error style adds " Error:" after the caption.
    backend.messageBox("Program Finished - 3 Ledger Detail Records Created", common::kMsgOk,
                       "mkldgdet");
    backend.messageBox("Not enough space\n", common::kMsgIconError, "mkldgdet");
    EXPECT_EQ(out.str(),
              "[mkldgdet]\nProgram Finished - 3 Ledger Detail Records Created\n"
              "[mkldgdet] Error:\nNot enough space\n");
}

TEST(PlainBackendTest, MainDialogStartsOnlyWithAssumeYes) {
    for (bool assumeYes : {true, false}) {
        std::ostringstream out;
        PlainBackend backend(out, assumeYes);
        MainDlgView view;
        EXPECT_EQ(backend.runMainDialog(view), assumeYes ? DlgButton::Start : DlgButton::Cancel);
        EXPECT_TRUE(contains(out.str(), "[Create Ledger Detail Records]\n"));
    }
}

TEST(PlainBackendTest, WritesStatusChangesAndProgressEveryFewPercent) {
    std::ostringstream out;
    PlainBackend backend(out, true);
    MainDlgView view;
    backend.runMainDialog(view);
    // Drops the caption line so that only the lines written by changes are compared.
    out.str("");

    view.status = "Copying m7ledger.dat...";
    backend.mainDialogChanged(view);
    backend.mainDialogChanged(view);  // unchanged: no second line
    view.status = "Processing Payments, WriteOffs and Credits...";
    backend.mainDialogChanged(view);
    // With progress read directly as percent here, positions 1 to 12 write a line at 5 and at 10.
    // Positions 11 and 12 fall short of 15, so client C12 first appears on the 99 line.
    for (int p = 1; p <= 12; ++p) {
        view.progress = p;
        view.currentClient = "C" + std::to_string(p);
        backend.mainDialogChanged(view);
    }
    // 99 is more than a step past 10 and writes. 100 then writes once more though it is only one
    // above, and the repeated 100 writes nothing.
    view.progress = 99;
    backend.mainDialogChanged(view);
    view.progress = 100;
    backend.mainDialogChanged(view);
    backend.mainDialogChanged(view);

    EXPECT_EQ(out.str(),
              "Status: Copying m7ledger.dat...\n"
              "Status: Processing Payments, WriteOffs and Credits...\n"
              "Progress: 5%  Current Client: C5\n"
              "Progress: 10%  Current Client: C10\n"
              "Progress: 99%  Current Client: C12\n"
              "Progress: 100%  Current Client: C12\n");
}

TEST(PlainBackendTest, FatalErrorShowsEveryField) {
    common::ErrorReport r;
    r.caption = "mkldgdet Fatal Error";
    r.errorNumber = "1150-0-32";
    r.fileName = "VXFILE.CPP";
    r.function = "vxremove";
    r.message =
        "Error 1150-0-32 Unable to delete file has occurred in VXFILE.CPP.\nFilename: \"x\"";
    // Multi-line message and traceback pass through as they are; the traceback's own final newline
    // is kept with no second one added.
    r.traceback = "vxremove\nMainDlg::onStart\n";
    std::ostringstream out;
    PlainBackend(out, true).fatalError(r);
    EXPECT_EQ(out.str(),
              "[mkldgdet Fatal Error]\n"
              "Error Number: 1150-0-32\n"
              "FileName: VXFILE.CPP\n"
              "Function: vxremove\n"
              "Message:\n"
              "Error 1150-0-32 Unable to delete file has occurred in VXFILE.CPP.\nFilename: \"x\"\n"
              "Function Traceback Path:\n"
              "vxremove\nMainDlg::onStart\n");
}

}  // namespace
}  // namespace app
