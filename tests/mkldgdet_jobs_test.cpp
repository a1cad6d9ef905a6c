// A rebuild on two threads makes what a rebuild on one makes: generated
// firms of every client-id kind are rebuilt with --jobs 1 and --jobs 2, and
// every data file (as CSV), the rebuild log with its detail lines, what the
// program printed and its exit status are compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "common/testutil.h"
#include "tests/e2e_util.h"
#include "tests/support/TestFirm.h"

namespace fs = std::filesystem;

namespace {

using e2e::shell;
using e2e::shellWord;
using testutil::readFile;

// What a run leaves and prints, file by file: the exported data set, the
// log with its run time masked, standard output, standard error without
// the progress lines (they follow the clock), and the exit status.
std::map<std::string, std::string> outcome(const std::string& root, const std::string& jobs) {
    const std::string data = root + "/data-" + jobs;
    const std::string out = root + "/out-" + jobs;
    fs::create_directories(out);
    EXPECT_EQ(shell(shellWord(e2e::kM7Data) + " import " + shellWord(root + "/csv") + " " +
                        shellWord(data),
                    out),
              0);
    std::map<std::string, std::string> files;
    const int status = shell("wvxiOpt=mkLdgDetLog " + shellWord(e2e::kBin) + " --yes --jobs " +
                                 jobs + " -C " + shellWord(data),
                             out);
    files["exit status"] = std::to_string(status);
    files["stdout"] = readFile(out + "/out.txt");
    std::istringstream err(readFile(out + "/err.txt"));
    for (std::string line; std::getline(err, line);)
        if (line.rfind("Progress:", 0) != 0 && line.rfind("Current Client:", 0) != 0)
            files["stderr"] += line + "\n";
    files["log"] = testsupport::TestFirm::maskLogTimes(readFile(data + "/rebldLdg.log"));
    EXPECT_EQ(shell(shellWord(e2e::kM7Data) + " export " + shellWord(data) + " " +
                        shellWord(out + "/csv"),
                    out),
              0);
    for (const auto& entry : fs::directory_iterator(out + "/csv"))
        files[entry.path().filename().string()] = readFile(entry.path().string());
    return files;
}

TEST(JobsTest, TwoThreadsGiveWhatOneGives) {
    // The seed picks the kind of client id: numeric, alphanumeric, matter.
    for (int seed : {1, 2, 3}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        testutil::ScratchDir scratch;
        const std::string root = scratch.path().string();
        ASSERT_EQ(shell(shellWord(e2e::kM7Data) + " generate " + shellWord(root + "/csv") +
                            " --clients 60 --seed " + std::to_string(seed),
                        root),
                  0);
        const std::map<std::string, std::string> one = outcome(root, "1");
        const std::map<std::string, std::string> two = outcome(root, "2");
        EXPECT_EQ(one.at("exit status"), "0") << one.at("stderr");
        ASSERT_GT(one.at("m7ldgdet.csv").size(), 1000u);
        EXPECT_NE(one.at("log").find("Left Over"), std::string::npos);
        ASSERT_EQ(one.size(), two.size());
        for (const auto& [name, contents] : one) EXPECT_TRUE(two.at(name) == contents) << name;
    }
}

}  // namespace
