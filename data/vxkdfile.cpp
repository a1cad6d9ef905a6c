/*
 * Owns the process's one keyed-file engine, held in gEngine: initializeDatabase reads the buffer
 * count and extra-locking settings from the environment, checks them and opens the engine, and
 * shutdownDatabase closes it. engine() hands the started engine to the rest of the program and
 * raises INITISAM when there is none. Every failure goes to common::errorHandlerBase after this
 * source file and the engine status's codes are recorded, so that the report names the keyed file
 * involved.
 */
#include "data/vxkdfile.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include "common/error.h"
#include "common/trace.h"
#include "isam/isam.h"
#include "platform/system.h"

namespace data {

namespace {

// Passed to the engine as its limit of files open at once.
constexpr int kMaxOpenFiles = 195;
std::unique_ptr<isam::Engine> gEngine;  // set while the engine is started

// A whole decimal number from the environment; nullopt when unset, and
// the value -1 (which no caller accepts) when it is not a number.
std::optional<long> numberFromEnv(const char* name) {
    std::optional<std::string> text = platform::getEnv(name);
    if (!text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text->c_str(), &end, 10);
    // Rejects text with trailing characters ("12x"), text with no digits and values out of range;
    // the -1 then fails the check in initializeDatabase.
    if (end == text->c_str() || *end != '\0' || errno != 0) return -1;
    return v;
}

// Copies the status's codes where the error report takes them from.
void recordCodes(const isam::Status& status) {
    common::FileHandlerCodes& codes = common::fileHandlerCodes();
    // The engine codes are narrowed to the 16-bit fields the error report keeps.
    codes.isamError = static_cast<int16_t>(status.code());
    codes.uerr = status.check();
    codes.sysiocod = static_cast<int16_t>(status.sysError());
}

// The name of the keyed file a data or index file belongs to.
std::string keyedFileName(const std::string& path) {
    // "ledger.dat" and "ledger.idx" both give "ledger"; any other name is kept whole.
    for (const char* ext : {".dat", ".idx"})
        if (path.ends_with(ext)) return path.substr(0, path.size() - 4);
    return path;
}

}  // namespace

void raiseKeyedFileError(int code, int16_t location, const std::string& fileName,
                         const isam::Status& status, const std::string& info) {
    common::setSourceFile(__FILE__);
    // An I/O error that names its own file blames that keyed file rather than fileName, since the
    // failing page may belong to another file.
    common::setCurrentFileName(status.code() == isam::kIoError && !status.file().empty()
                                   ? keyedFileName(status.file())
                                   : fileName);
    recordCodes(status);
    std::string additional = info;
    if (!status.ok() && !status.detail().empty())
        additional += (additional.empty() ? "" : ", ") + status.detail();
    common::errorHandlerBase(code, location, additional);
}

void initializeDatabase(int mode, long singleUserBuffers) {
    MK_TRACE("initializeDatabase");
    // Multi-user mode uses 3 buffers, single-user the caller's count; the environment overrides
    // both.
    long buffers = mode == kMultiUser ? 3 : singleUserBuffers;
    long extraLocking = 1;
    if (std::optional<long> v = numberFromEnv("wvxiFHBufs")) buffers = *v;
    if (std::optional<long> v = numberFromEnv("wvxiExtraLocking")) extraLocking = *v;
    const std::string settings =
        "buffers:" + std::to_string(buffers) + ", extraLocking:" + std::to_string(extraLocking);
    // A count above 1000000, a count of zero or less, or negative extra locking raises INITISAM
    // with the settings that were read.
    if (buffers <= 0 || buffers > 1000000 || extraLocking < 0) {
        common::setSourceFile(__FILE__);
        common::errorHandlerBase(common::err::INITISAM, 0, settings);
    }
    auto started = std::make_unique<isam::Engine>();
    const isam::Status status =
        started->open({static_cast<int>(buffers), kMaxOpenFiles, static_cast<int>(extraLocking)});
    if (!status.ok()) {
        common::setSourceFile(__FILE__);
        recordCodes(status);
        const std::string& detail = status.detail();
        common::errorHandlerBase(common::err::INITISAM, 0,
                                 detail.empty() ? settings : settings + ", " + detail);
    }
    // gEngine takes the engine only after open's status has been handled, so a failed open leaves
    // databaseInitialized false.
    gEngine = std::move(started);
}

void shutdownDatabase() {
    MK_TRACE("shutdownDatabase");
    if (!gEngine) return;
    // gEngine is cleared before close, so a failing close still leaves no engine and a second
    // shutdown returns at once.
    std::unique_ptr<isam::Engine> stopping = std::move(gEngine);
    const isam::Status status = stopping->close();
    if (!status.ok()) raiseKeyedFileError(common::kderr::DB_CLOSE, 0, "", status);
}

bool databaseInitialized() {
    return gEngine && gEngine->isOpen();
}

isam::Engine& engine() {
    // Use before start-up or after shut-down raises INITISAM instead of dereferencing a null
    // engine.
    if (!gEngine) {
        common::setSourceFile(__FILE__);
        common::errorHandlerBase(common::err::INITISAM, 0, "the keyed-file engine is not started");
    }
    return *gEngine;
}

}  // namespace data
