// The last operating-system error in the numbering the error log uses, kept
// per thread. Shared by every platform: the Windows side stores its native
// codes, the POSIX side translates errno into the same numbers.
#include <cerrno>

#include "platform/system.h"

namespace platform {
namespace {
thread_local int g_lastError = 0;
}

int translateErrno(int err) {
    switch (err) {
        case 0:
            return 0;
        case ENOENT:
            return kErrFileNotFound;
        case ENOTDIR:
            return kErrPathNotFound;
        case EMFILE:
        case ENFILE:
            return kErrTooManyOpenFiles;
        case EACCES:
        case EPERM:
            return kErrAccessDenied;
        case EROFS:
            return kErrWriteProtect;
        case EIO:
            return kErrDevice;
        case EBUSY:
        case ETXTBSY:
            return kErrSharingViolation;
        case EEXIST:
            return kErrFileExists;
        case ENOSPC:
            return kErrDiskFull;
        case ELOOP:
            return kErrPlantedName;
        default:
            return 10000 + err;
    }
}

int lastError() {
    return g_lastError;
}

void setLastError(int code) {
    g_lastError = code;
}

}  // namespace platform
