#include "tools/CsvWriter.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "tools/InputError.h"

namespace tools {

void CsvWriter::field(std::string_view value) {
    if (rowStarted_) out_ += ',';
    rowStarted_ = true;
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        out_ += value;
        return;
    }
    out_ += '"';
    for (char c : value) {
        if (c == '"') out_ += '"';
        out_ += c;
    }
    out_ += '"';
}

void CsvWriter::endRow() {
    out_ += "\r\n";
    rowStarted_ = false;
}

void CsvWriter::writeRow(const std::vector<std::string>& fields) {
    for (const std::string& f : fields) field(f);
    endRow();
}

std::string formatDouble(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

void writeFileAtomically(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw InputError(tmp, 0, "", "cannot be created");
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(tmp, ignored);
            throw InputError(tmp, 0, "", "cannot be written");
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        throw InputError(path, 0, "", "cannot be replaced: " + ec.message());
    }
}

}  // namespace tools
