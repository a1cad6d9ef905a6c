// Shared helpers for the engine's tests: a scratch directory, a started
// engine, and a test file layout with keys of every segment mode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "isam/isam.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/system.h"

namespace isam::test {

// Test record layout (fixed part 64 bytes):
//   0 delete flag (2)  2 serial (4)  6 internal (4)
//  10 name, text (13)  23 number, int32 (4)  27 code, raw (1)
//  28 small, int16 (2) 30 amount, double (8) 38 big, int64 (8)
//  46 money, double (8, no key)  54 spare (10)
struct Layout {
    static constexpr uint16_t kName = 10, kNumber = 23, kCode = 27, kSmall = 28, kAmount = 30,
                              kBig = 38, kMoney = 46, kLength = 64;
};

// Keys: 0 serial; 1 name (unique); 2 number+code (dups); 3 amount (dups);
// 4 small+name (dups); 5 big (unique).
inline FileSpec testSpec(bool variable = false) {
    FileSpec s;
    s.recordLength = Layout::kLength;
    s.variableLength = variable;
    s.maxVariableLength = variable ? 600 : 0;
    using M = SegmentMode;
    s.keys = {
        KeyDef{false, {{2, 4, M::Serial}}},
        KeyDef{false, {{Layout::kName, 13, M::Text}}},
        KeyDef{true, {{Layout::kNumber, 4, M::SignedInt}, {Layout::kCode, 1, M::Raw}}},
        KeyDef{true, {{Layout::kAmount, 8, M::Float}}},
        KeyDef{true, {{Layout::kSmall, 2, M::SignedInt}, {Layout::kName, 13, M::Text}}},
        KeyDef{false, {{Layout::kBig, 8, M::SignedInt}}},
    };
    s.schema = {{"NAME", 0x90, 13}, {"NUMBER", 0x33, 4}, {"MONEY", 0x67, 8}};
    return s;
}

struct Rec {
    std::vector<uint8_t> b = std::vector<uint8_t>(Layout::kLength, 0);
    uint32_t serial() const {
        uint32_t v;
        std::memcpy(&v, &b[2], 4);
        return v;
    }
    Rec& name(const std::string& s) {
        std::memset(&b[Layout::kName], 0, 13);
        std::memcpy(&b[Layout::kName], s.data(), std::min<size_t>(s.size(), 12));
        return *this;
    }
    template <typename T>
    Rec& put(uint16_t at, T v) {
        std::memcpy(&b[at], &v, sizeof v);
        return *this;
    }
    template <typename T>
    T get(uint16_t at) const {
        T v;
        std::memcpy(&v, &b[at], sizeof v);
        return v;
    }
    Rec& number(int32_t v) { return put(Layout::kNumber, v); }
    Rec& code(char c) { return put(Layout::kCode, c); }
    Rec& small(int16_t v) { return put(Layout::kSmall, v); }
    Rec& amount(double v) { return put(Layout::kAmount, v); }
    Rec& big(int64_t v) { return put(Layout::kBig, v); }
    Rec& money(double v) { return put(Layout::kMoney, v); }
};

// Transformed key `key` of a record, the form searches take.
inline std::vector<uint8_t> tkey(const FileSpec& fileDesc, int key, const uint8_t* rec) {
    std::vector<uint8_t> out(fileDesc.keys[static_cast<size_t>(key)].length());
    EXPECT_TRUE(transformKey(fileDesc.keys[static_cast<size_t>(key)], rec, out.data()).ok());
    return out;
}

// A scratch directory and an open engine for each test.
class EngineTest : public ::testing::Test {
  protected:
    int buffers = 16;

    void SetUp() override {
        // Tests run as parallel processes: a random name never collides.
        std::random_device rd;
        do {
            dir_ = (std::filesystem::temp_directory_path() / ("isam_test_" + std::to_string(rd())))
                       .string();
        } while (!std::filesystem::create_directory(dir_));
        ASSERT_EQ(engine.open({buffers, 20, 0}), kOk);
    }
    void TearDown() override {
        if (engine.isOpen()) (void)engine.close();
        for (const char* ext : {".dat", ".idx"})
            for (const std::string& n : names_) platform::removeFile(n + ext);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& base) {
        names_.push_back(dir_ + "/" + base);
        return names_.back();
    }
    void restart(int newBuffers) {
        ASSERT_EQ(engine.close(), kOk);
        ASSERT_EQ(engine.open({newBuffers, 20, 0}), kOk);
    }

    Engine engine;
    std::string dir_;
    std::vector<std::string> names_;
};

}  // namespace isam::test
