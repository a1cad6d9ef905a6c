/*
 * Streams a CsvWriter's text into a platform::ReplacingFile. Rows collect in memory,
 * flushIfLarge() appends them to the file once they pass 1 MiB, and commit() appends the rest and
 * puts the file in place. Each failure goes through fail(), which reads the platform's last error.
 */
#include "tools/CsvWriter.h"

#include "common/error.h"
#include "platform/error_text.h"
#include "platform/system.h"
#include "tools/InputError.h"
#include "tools/Interrupt.h"

namespace tools {

CsvFile::CsvFile(std::string path) : path_(std::move(path)) {
    if (!out_.open(path_)) fail("cannot be created");
}

// The temporary goes with out_ when the exception unwinds the file.
CsvFile::~CsvFile() = default;

void CsvFile::fail(const std::string& what) {
    const int error = platform::lastError();
    if (error == platform::kErrPlantedName)
        throw PlantedNameError(common::plantedNameRefusal(platform::lastPlantedName()));
    throw InputError(out_.failedName().empty() ? path_ : out_.failedName(), 0, "",
                     what + " (" + platform::errorText(error) + ")");
}

void CsvFile::flushIfLarge() {
    stopIfInterrupted();
    if (csv_.text().size() > (size_t{1} << 20)) flush();
}

void CsvFile::flush() {
    if (!out_.append(csv_.text())) fail("cannot be written");
    csv_.text().clear();
}

void CsvFile::commit() {
    stopIfInterrupted();
    flush();
    // This is checked before the commit, because afterwards the path exists either way, so only a
    // file that did not exist before is noted as created.
    const bool isNew = !platform::pathAccessible(path_, 0);
    if (!out_.commit()) fail("cannot be put in place");
    if (isNew) noteCreatedFile(path_);
}

void writeFileAtomically(const std::string& path, const std::string& text) {
    CsvFile file(path);
    file.csv().text() = text;
    file.commit();
}

}  // namespace tools
