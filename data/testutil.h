// Test fixture of the data layer: each test runs in a fresh scratch
// directory (the working directory) and errors throw RaisedError.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "common/error.h"
#include "common/testutil.h"

namespace data::testing {

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        common::setThrowOnError(true);
        dir_ = std::make_unique<testutil::ScratchDir>();
    }
    void TearDown() override { dir_.reset(); }

    const std::filesystem::path& dir() const { return dir_->path(); }

  private:
    std::unique_ptr<testutil::ScratchDir> dir_;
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
