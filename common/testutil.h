// Helpers shared by the tests of every layer.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/file.h"

namespace testutil {

// A fresh directory under the system's temporary directory that becomes the
// current directory for the object's lifetime; removed with its contents
// afterwards.
class ScratchDir {
  public:
    ScratchDir() : previous_(platform::currentDirectory()) {
        std::random_device rd;
        for (;;) {
            path_ = std::filesystem::temp_directory_path() / ("mk-test-" + std::to_string(rd()));
            if (std::filesystem::create_directory(path_)) break;
        }
        platform::changeDirectory(path_.string());
    }
    ~ScratchDir() {
        platform::changeDirectory(previous_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::string previous_;
    std::filesystem::path path_;
};

inline void writeFile(const std::string& name, const std::string& contents) {
    std::ofstream(name, std::ios::binary) << contents;
}

inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testutil
