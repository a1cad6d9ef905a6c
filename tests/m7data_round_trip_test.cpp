// A firm whose amounts carry fractions of a cent, as billing data does,
// goes through import, a rebuild, export, import of that export and export
// again unchanged: every exported file is byte for byte the same, the
// rebuilt ledger detail included.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "common/testutil.h"
#include "tests/e2e_util.h"

namespace fs = std::filesystem;

namespace {

using e2e::shell;
using e2e::shellWord;
using testutil::readFile;

std::map<std::string, std::string> csvFiles(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = readFile(e.path().string());
    return files;
}

TEST(RoundTripTest, SubCentFirmSurvivesImportRebuildExportImportExport) {
    // The seed picks the kind of client id: numeric, alphanumeric, matter.
    for (int seed : {1, 2, 3}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        testutil::ScratchDir scratch;
        const std::string root = scratch.path().string();
        const std::string m7data = shellWord(e2e::kM7Data);
        auto at = [&](const std::string& name) {
            return shellWord((fs::path(root) / name).string());
        };
        ASSERT_EQ(shell(m7data + " generate " + at("csv") + " --sub-cent --clients 80 --seed " +
                            std::to_string(seed),
                        root),
                  0);
        // Some amounts of the ledger and allocations have a third decimal.
        const std::regex subCent(R"(,-?[0-9]+\.[0-9]{3},)");
        EXPECT_TRUE(std::regex_search(readFile(root + "/csv/m7ledger.csv"), subCent));
        EXPECT_TRUE(std::regex_search(readFile(root + "/csv/m7pymalc.csv"), subCent));
        ASSERT_EQ(shell(m7data + " import " + at("csv") + " " + at("d1"), root), 0)
            << readFile(root + "/err.txt");
        ASSERT_EQ(shell(shellWord(e2e::kBin) + " --yes -C " + at("d1"), root), 0)
            << readFile(root + "/err.txt");
        ASSERT_EQ(shell(m7data + " export " + at("d1") + " " + at("x1"), root), 0);
        ASSERT_EQ(shell(m7data + " import " + at("x1") + " " + at("d2"), root), 0)
            << readFile(root + "/err.txt");
        ASSERT_EQ(shell(m7data + " export " + at("d2") + " " + at("x2"), root), 0);
        const auto first = csvFiles(root + "/x1"), second = csvFiles(root + "/x2");
        EXPECT_EQ(first.size(), 9u);
        EXPECT_GT(first.at("m7ldgdet.csv").size(), 1000u);
        for (const auto& [name, text] : first) EXPECT_TRUE(second.at(name) == text) << name;
    }
}

}  // namespace
