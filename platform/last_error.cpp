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
            return 2;
        case ENOTDIR:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
            return 5;
        case EROFS:
            return 19;
        case EIO:
            return 23;
        case EBUSY:
        case ETXTBSY:
            return 32;
        case EEXIST:
            return 80;
        case ENOSPC:
            return 112;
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
