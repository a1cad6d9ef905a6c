#include "tools/CsvWriter.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "tools/InputError.h"

namespace tools {

CsvFile::CsvFile(std::string path)
    : path_(std::move(path)), tmp_(path_ + ".tmp"), out_(tmp_, std::ios::binary | std::ios::trunc) {
    if (!out_) throw InputError(tmp_, 0, "", "cannot be created");
}

CsvFile::~CsvFile() {
    if (committed_) return;
    out_.close();
    std::error_code ignored;
    std::filesystem::remove(tmp_, ignored);
}

void CsvFile::flushIfLarge() {
    if (csv_.text().size() > (size_t{1} << 20)) flush();
}

void CsvFile::flush() {
    out_.write(csv_.text().data(), static_cast<std::streamsize>(csv_.text().size()));
    csv_.text().clear();
    if (!out_) throw InputError(tmp_, 0, "", "cannot be written");
}

void CsvFile::commit() {
    flush();
    out_.close();
    if (!out_) throw InputError(tmp_, 0, "", "cannot be written");
    std::error_code ec;
    std::filesystem::rename(tmp_, path_, ec);
    if (ec) throw InputError(path_, 0, "", "cannot be replaced: " + ec.message());
    committed_ = true;
}

void writeFileAtomically(const std::string& path, const std::string& text) {
    CsvFile file(path);
    file.csv().text() = text;
    file.commit();
}

}  // namespace tools
