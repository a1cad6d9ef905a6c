// Shared test fixture: each test runs in a fresh temporary directory that
// becomes the working directory, and errors throw RaisedError.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/file.h"
#include "platform/system.h"

namespace data::testing {

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        common::setThrowOnError(true);
        oldDir_ = platform::currentDirectory();
        // Test processes run in parallel: a random name keeps them apart.
        std::random_device random;
        do {
            dir_ = std::filesystem::temp_directory_path() / ("mkdata-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(dir_));
        ASSERT_TRUE(platform::changeDirectory(dir_.string()));
    }
    void TearDown() override {
        platform::changeDirectory(oldDir_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    const std::filesystem::path& dir() const { return dir_; }

    static void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> readFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
    }

  private:
    std::string oldDir_;
    std::filesystem::path dir_;
};

// Runs body and returns the error it raised (code 0 when none).
template <typename Body>
common::ErrorReport raised(Body body) {
    try {
        body();
    } catch (const common::RaisedError& e) {
        return e.report;
    }
    return common::ErrorReport{};
}

}  // namespace data::testing
