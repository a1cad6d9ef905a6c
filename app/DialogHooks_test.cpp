#include "app/DialogHooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "app/PlainBackend.h"
#include "app/testutil.h"
#include "common/error.h"
#include "common/trace.h"
#include "platform/file.h"

namespace app {
namespace {

// The handler ends the process: run it in a child and read what the child
// wrote. The child works in a scratch directory, where the error log goes.
TEST(DialogHooksDeathTest, FatalErrorShowsTheReportThenTheProcessEndsWithOne) {
    char tmpl[] = "/tmp/mk_hooks_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    EXPECT_EXIT(
        {
            platform::changeDirectory(dir);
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
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace app
