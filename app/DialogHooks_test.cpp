#include "app/DialogHooks.h"

#include <gtest/gtest.h>

#include <iostream>

#include "app/PlainBackend.h"
#include "app/testutil.h"
#include "common/error.h"
#include "common/testutil.h"
#include "common/trace.h"

namespace app {
namespace {

// The handler ends the process: run it in a child and read what the child
// wrote. The child works in a scratch directory, where the error log goes.
TEST(DialogHooksDeathTest, FatalErrorShowsTheReportThenTheProcessEndsWithOne) {
    testutil::ScratchDir dir;
    EXPECT_EXIT(
        {
            common::setAppTitle("mkldgdet");
            PlainBackend backend(std::cerr, true);
            installDialogHooks(&backend);
            MK_TRACE("MainDlg::onStart");
            testing::raiseSampleRemoveError();
        },
        ::testing::ExitedWithCode(1),
        "\\[mkldgdet Fatal Error\\]\n"
        "Error Number: 1150-0-32\n"
        "FileName: VXFILE.CPP\n"
        "Function: vxremove\n"
        "Message:\n"
        "Error 1150-0-32 Unable to delete file has occurred in VXFILE.CPP.\n"
        "Filename: \"m7ledger.dat\"\n.*"
        "Function Traceback Path:\n"
        "vxremove\nMainDlg::onStart\n");
}

}  // namespace
}  // namespace app
