#include "data/vxkdfile.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "common/error.h"
#include "common/trace.h"
#include "isam/isam.h"
#include "platform/system.h"

namespace data {

namespace {

constexpr int kMaxOpenFiles = 195;
bool gStarted = false;

// A whole decimal number from the environment; nullopt when unset, and
// the value -1 (which no caller accepts) when it is not a number.
std::optional<long> numberFromEnv(const char* name) {
    std::optional<std::string> text = platform::getEnv(name);
    if (!text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text->c_str(), &end, 10);
    if (end == text->c_str() || *end != '\0' || errno != 0) return -1;
    return v;
}

// The name of the keyed file a data or index file belongs to.
std::string keyedFileName(const std::string& path) {
    for (const char* ext : {".dat", ".idx"})
        if (path.ends_with(ext)) return path.substr(0, path.size() - 4);
    return path;
}

}  // namespace

void raiseKeyedFileError(int code, int16_t location, const std::string& fileName,
                         const std::string& info) {
    common::setSourceFile(__FILE__);
    const isam::LastStatus& last = isam::lastStatus();
    common::setCurrentFileName(
        last.code == isam::kIoError && !last.file.empty() ? keyedFileName(last.file) : fileName);
    common::FileHandlerCodes& codes = common::fileHandlerCodes();
    codes.isamError = static_cast<int16_t>(last.code);
    codes.uerr = last.uerr;
    codes.sysiocod = last.sysiocod;
    std::string additional = info;
    if (last.code != 0 && !last.detail.empty())
        additional += (additional.empty() ? "" : ", ") + last.detail;
    common::errorHandlerBase(code, location, additional);
}

void initializeDatabase(int mode, long singleUserBuffers) {
    MK_TRACE("initializeDatabase");
    long buffers = mode == kMultiUser ? 3 : singleUserBuffers;
    long extraLocking = 1;
    if (std::optional<long> v = numberFromEnv("wvxiFHBufs")) buffers = *v;
    if (std::optional<long> v = numberFromEnv("wvxiExtraLocking")) extraLocking = *v;
    const std::string settings =
        "buffers:" + std::to_string(buffers) + ", extraLocking:" + std::to_string(extraLocking);
    if (buffers <= 0 || buffers > 1000000 || extraLocking < 0) {
        common::setSourceFile(__FILE__);
        common::errorHandlerBase(common::err::INITISAM, 0, settings);
    }
    if (isam::initialize(static_cast<int>(buffers), kMaxOpenFiles,
                         static_cast<int>(extraLocking)) != isam::kOk) {
        common::setSourceFile(__FILE__);
        const std::string& detail = isam::lastStatus().detail;
        common::errorHandlerBase(common::err::INITISAM, 0,
                                 detail.empty() ? settings : settings + ", " + detail);
    }
    gStarted = true;
}

void shutdownDatabase() {
    MK_TRACE("shutdownDatabase");
    if (!gStarted) return;
    gStarted = false;
    if (isam::shutdown() != isam::kOk) raiseKeyedFileError(common::kderr::DB_CLOSE, 0, "");
}

bool databaseInitialized() {
    return gStarted;
}

}  // namespace data
