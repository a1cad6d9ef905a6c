/*
 * Keeps the set of handles that the file services have open, guarded by one mutex, so that
 * closeAllFiles can close whatever is still open when the process ends on a fatal error. Also
 * holds, for each thread, the last name refused as planted.
 */
#include "platform/open_files.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/system.h"

namespace platform {
namespace {

std::mutex& openMutex() {
    static std::mutex m;
    return m;
}

std::set<Handle>& openHandles() {
    static std::set<Handle> handles;
    return handles;
}

}  // namespace

namespace detail {

void noteOpened(Handle h) {
    const std::lock_guard<std::mutex> lock(openMutex());
    openHandles().insert(h);
}

void noteClosed(Handle h) {
    const std::lock_guard<std::mutex> lock(openMutex());
    openHandles().erase(h);
}

void keepOpenAtExit(Handle h) {
    noteClosed(h);
}

}  // namespace detail

void closeAllFiles() {
    std::vector<Handle> handles;
    {
        const std::lock_guard<std::mutex> lock(openMutex());
        // The set is copied and closed outside the lock: closeFile calls noteClosed, which takes
        // the same mutex.
        handles.assign(openHandles().begin(), openHandles().end());
    }
    for (Handle h : handles) closeFile(h);
}

}  // namespace platform

namespace platform {
namespace {
thread_local std::string g_lastPlantedName;
}

bool detail::refusePlanted(const std::string& path) {
    g_lastPlantedName = path;
    setLastError(kErrPlantedName);
    return false;
}

const std::string& lastPlantedName() {
    return g_lastPlantedName;
}

}  // namespace platform
