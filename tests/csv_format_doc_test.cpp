// The data set that docs/csv-format.md gives for typing by hand: imported,
// rebuilt and exported, it gives the ledger detail the page shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/e2e_util.h"

namespace {

using e2e::shellWord;

class CsvFormatDocTest : public e2e::FirmTest {};

TEST_F(CsvFormatDocTest, HandTypedDataSetRebuildsToTheLedgerDetailShown) {
    // Each "`NAME.csv`:" line is followed by a ```csv block with the file;
    // the block without a file name is the expected export.
    std::istringstream doc(testutil::readFile(MK_SOURCE_DIR "/docs/csv-format.md"));
    const std::string csvDir = path("csv");
    std::filesystem::create_directory(csvDir);
    std::string line;
    std::string file;
    std::string expected;
    bool inSection = false;
    int files = 0;
    while (std::getline(doc, line)) {
        if (line.starts_with("## ")) inSection = line == "## A data set to type by hand";
        if (!inSection) continue;
        if (line.starts_with("`m7") && line.ends_with(".csv`:"))
            file = line.substr(1, line.size() - 3);
        if (line != "```csv") continue;
        std::string block;
        while (std::getline(doc, line) && line != "```") block.append(line).append("\n");
        if (file.empty()) {
            expected = block;
        } else {
            testutil::writeFile((std::filesystem::path(csvDir) / file).string(), block);
            ++files;
        }
        file.clear();
    }
    ASSERT_EQ(files, 4);
    ASSERT_FALSE(expected.empty());

    const std::string data = path("data");
    ASSERT_EQ(runProgram(e2e::kM7Data, "import " + shellWord(csvDir) + " " + shellWord(data)), 0)
        << err;
    ASSERT_EQ(runProgram(e2e::kBin, "--yes -C " + shellWord(data)), 0) << err;
    ASSERT_EQ(runProgram(e2e::kM7Data,
                         "export " + shellWord(data) + " " + shellWord(path("out")) + " m7ldgdet"),
              0)
        << err;
    // Export ends its lines in CR LF; the page shows them as plain lines.
    std::string exported = testutil::readFile(path("out/m7ldgdet.csv"));
    std::erase(exported, '\r');
    EXPECT_EQ(exported, expected);
}

}  // namespace
