// Durable placement of whole files, on top of the primitive file calls, so it
// is the same code on every operating system.
#include "platform/file.h"
#include "platform/system.h"

namespace platform {

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return "";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

bool commitFile(const std::string& tempPath, const std::string& finalPath) {
    return moveFile(tempPath, finalPath, true) && flushDirectory(directoryOf(finalPath));
}

bool copyFileDurably(const std::string& from, const std::string& to) {
    const std::string temp = to + ".tmp";
    if (copyFile(from, temp, false) && commitFile(temp, to)) return true;
    const int error = lastError();
    removeFile(temp);  // best effort; the first failure is the one reported
    setLastError(error);
    return false;
}

bool linkFileDurably(const std::string& from, const std::string& to, bool* unsupported) {
    *unsupported = false;
    const std::string temp = to + ".tmp";
    if (findEntry(temp, nullptr) && !removeFile(temp)) return false;
    if (!linkFile(from, temp, unsupported)) return false;
    if (commitFile(temp, to)) return true;
    const int error = lastError();
    removeFile(temp);  // best effort; the first failure is the one reported
    setLastError(error);
    return false;
}

}  // namespace platform
