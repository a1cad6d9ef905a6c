// The import under injected faults: m7data itself is run with each file
// operation of the fault seam failing at its 1st, 2nd, ... call. Every run
// either imports the whole data set or leaves the data directory exactly as
// it was (but for the error log), with no exit but 0 or 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "tools/FirmGenerator.h"
#include "tools/testutil.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

// Every file and directory under dir, by relative path, with its bytes.
std::map<std::string, std::string> tree(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        if (rel == "vxerror.log") continue;
        out[rel] = e.is_directory() ? "(directory)" : testing::slurp(e.path());
    }
    return out;
}

// Runs m7data in the working directory; its exit status as the shell gives it.
int run(const std::string& fault, const std::string& command) {
    const std::string env = fault.empty() ? "" : "MKLDGDET_FAULT=" + fault + " ";
    const std::string cmd = env + M7DATA_BIN + " " + command + " >/dev/null 2>&1; echo $? >rc";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return std::atoi(testing::slurp("rc").c_str());
}

// A scratch directory in memory where there is one: the sweep runs some
// hundreds of imports, and what it checks does not need a disk's flushes.
struct SweepDir {
    fs::path path;
    SweepDir() {
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::random_device rd;
        do {
            path = base / ("m7data-sweep-" + std::to_string(rd()));
        } while (!fs::create_directory(path));
    }
    ~SweepDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(ImportFaultTest, EveryFaultLeavesAllOrNothing) {
    const SweepDir scratch;
    const fs::path root = scratch.path;
    const std::string previous = fs::current_path().string();
    fs::current_path(root);
    generateFirm((root / "csv").string(), GenerateOptions{2, 7});
    ASSERT_EQ(run("", "import csv ref"), 0);
    ASSERT_EQ(run("", "export ref ref-csv"), 0);
    const auto reference = testing::filesIn(root / "ref-csv", ".csv");

    auto freshTarget = [&] {
        fs::remove_all(root / "data");
        fs::create_directories(root / "data");
        std::ofstream(root / "data/notes.txt") << "kept as it is\n";
    };
    freshTarget();
    const auto before = tree(root / "data");
    long tried = 0, failed = 0;
    for (const char* op : {"open", "read", "write", "flush", "copy", "move", "remove"}) {
        // Past the last call of op, imports succeed in a row.
        for (long n = 1, inARow = 0; inARow < 3 && n < 2000; ++n) {
            const std::string fault = std::string(op) + ":" + std::to_string(n) + ":112";
            SCOPED_TRACE(fault);
            ++tried;
            const int rc = run(fault, "import csv data");
            ASSERT_TRUE(rc == 0 || rc == 1) << "exit " << rc;
            if (rc == 1) {
                ++failed;
                inARow = 0;
                EXPECT_EQ(tree(root / "data"), before);
                continue;
            }
            ++inARow;
            fs::remove_all(root / "out");
            ASSERT_EQ(run("", "export data out"), 0);
            EXPECT_EQ(testing::filesIn(root / "out", ".csv"), reference);
            freshTarget();
        }
    }
    // No free-space check stands in the import's way.
    EXPECT_EQ(run("space:0", "import csv data"), 0);
    std::printf("import fault points: %ld tried, %ld ended in a failure that left nothing\n", tried,
                failed);
    fs::current_path(previous);
}

}  // namespace
}  // namespace tools
