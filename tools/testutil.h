// Helpers shared by the m7data tests: whole files and whole folders read
// back by path for comparison.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "common/testutil.h"

namespace tools::testing {

// The bytes of the file at p ("" when it cannot be read).
inline std::string slurp(const std::filesystem::path& p) {
    return testutil::readFile(p.string());
}

// Writes text as the whole file at p, making its directory when missing.
inline void spit(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The files directly in dir, file name -> bytes; when extension is given
// (".csv"), only the files that have it.
inline std::map<std::string, std::string> filesIn(const std::filesystem::path& dir,
                                                  const std::string& extension = "") {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (extension.empty() || e.path().extension() == extension)
            files[e.path().filename().string()] = slurp(e.path());
    return files;
}

}  // namespace tools::testing
