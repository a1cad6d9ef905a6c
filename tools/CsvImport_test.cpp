// An import whose data layer fails ends the process through the error
// handler; the files it was building must not stay behind.
#include "tools/CsvImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/error.h"
#include "platform/fault.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

TEST(CsvImportDeathTest, FatalErrorOfTheDataLayerLeavesNoTemporaryDirectory) {
    const fs::path root = fs::temp_directory_path() / "m7data-import-fatal";
    fs::remove_all(root);
    fs::create_directories(root / "in");
    std::ofstream(root / "in/m7ledger.csv", std::ios::binary)
        << "_SEQUENCE_NO,CASE_ID,REFERENCE_NUMBER\r\n4,A1,1\r\n2,A1,2\r\n9,B2,3\r\n";
    const fs::path data = root / "data";

    // Writes fail from some way into the import on: every keyed file is
    // created and filled through writes, so the data layer raises a fatal error.
    EXPECT_EXIT(
        {
            common::setThrowOnError(false);
            common::setShutdownHook(&removeImportDirectoryForFatalError);
            platform::fault::arm(platform::fault::Op::Write, 12, 28);
            std::ostringstream log;
            importDataSet((root / "in").string(), data.string(), log);
        },
        ::testing::ExitedWithCode(1), "");

    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(data)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"vxerror.log"});
    fs::remove_all(root);
}

}  // namespace
}  // namespace tools
