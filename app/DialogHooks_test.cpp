#include "app/DialogHooks.h"

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/PlainBackend.h"
#include "app/testutil.h"
#include "common/error.h"
#include "common/testutil.h"
#include "common/trace.h"

namespace app {
namespace {

// Matches what a child wrote when it holds each of the parts, reading CR LF
// as "\n" (the standard error stream of a Windows program ends its lines in
// CR LF).
class HoldsParts {
  public:
    using is_gtest_matcher = void;
    explicit HoldsParts(std::vector<std::string> parts) : parts_(std::move(parts)) {}
    bool MatchAndExplain(const std::string& text, std::ostream*) const {
        std::string lf;
        for (char c : text)
            if (c != '\r') lf += c;
        for (const std::string& part : parts_)
            if (lf.find(part) == std::string::npos) return false;
        return true;
    }
    void DescribeTo(std::ostream* os) const {
        for (const std::string& part : parts_) *os << "holds \"" << part << "\"\n";
    }
    void DescribeNegationTo(std::ostream* os) const {
        *os << "lacks one of:\n";
        DescribeTo(os);
    }

  private:
    std::vector<std::string> parts_;
};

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
        HoldsParts({"[mkldgdet Fatal Error]\n"
                    "Error Number: 1150-0-32\n"
                    "FileName: VXFILE.CPP\n"
                    "Function: vxremove\n"
                    "Message:\n"
                    "Error 1150-0-32 Unable to delete file has occurred in VXFILE.CPP.\n"
                    "Filename: \"m7ledger.dat\"\n",
                    "Function Traceback Path:\nvxremove\nMainDlg::onStart\n"}));
}

}  // namespace
}  // namespace app
