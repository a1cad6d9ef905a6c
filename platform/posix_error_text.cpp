#include <cerrno>
#include <cstring>

#include "platform/error_text.h"
#include "platform/system.h"

namespace platform {

// lastError() numbers follow the Windows numbering; turn them back into the
// errno they came from and let the C library word it.
std::string errorText(int code) {
    int err = 0;
    switch (code) {
        case kErrFileNotFound:
            err = ENOENT;
            break;
        case kErrPathNotFound:
            err = ENOTDIR;
            break;
        case kErrTooManyOpenFiles:
            err = EMFILE;
            break;
        case kErrAccessDenied:
            err = EACCES;
            break;
        case kErrWriteProtect:
            err = EROFS;
            break;
        case kErrDevice:
            err = EIO;
            break;
        case kErrSharingViolation:
            err = EBUSY;
            break;
        case kErrLockViolation:
            return "Locked by another process";
        case kErrPlantedName:
            return "A symbolic link or a special file, not a file this program made";
        case kErrFileExists:
            err = EEXIST;
            break;
        case kErrDiskFull:
            err = ENOSPC;
            break;
        default:
            if (code <= 10000) return "error " + std::to_string(code);
            err = code - 10000;
    }
    return std::strerror(err);
}

// The C++ library reports errno values here, whichever category it names.
std::string errorText(const std::error_code& code) {
    return std::strerror(code.value());
}

}  // namespace platform
