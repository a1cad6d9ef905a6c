/*
 * Keeps one process-wide fault setting in g_state and answers the checks the file layer makes
 * against it. arm, armFreeSpace and disarm set it directly. Otherwise the first shouldFail or
 * injectedFreeSpace call parses MKLDGDET_FAULT once. Every setter marks the state loaded, so the
 * environment never overrides a choice a test has made.
 */
#include "platform/fault.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system.h"

namespace platform::fault {
namespace {

struct State {
    bool loaded = false;
    bool armed = false;
    Op op = Op::Count;
    long nth = 0;
    long calls = 0;
    int error = kErrDevice;
    bool spaceArmed = false;
    double freeSpace = 0.0;
};
State g_state;

// Indexed by Op's value, so the order must match the enum; loadFromEnvironment matches the parsed
// name against each entry.
const char* const kNames[] = {"open", "read", "write", "flush", "copy", "move", "remove"};

}  // namespace

void arm(Op op, long nth, int error) {
    g_state.loaded = true;
    g_state.armed = true;
    g_state.op = op;
    g_state.nth = nth;
    // Counting restarts here, so nth counts only the calls made after arming.
    g_state.calls = 0;
    g_state.error = error;
}

void armFreeSpace(double bytes) {
    // Clears any armed operation failure, so only the free-space override stays active.
    disarm();
    g_state.spaceArmed = true;
    g_state.freeSpace = bytes;
}

void disarm() {
    g_state.loaded = true;
    g_state.armed = false;
    g_state.spaceArmed = false;
}

void loadFromEnvironment() {
    g_state.loaded = true;
    const char* setting = std::getenv("MKLDGDET_FAULT");
    if (!setting || !*setting) return;
    std::string s(setting);
    size_t c1 = s.find(':');
    if (c1 == std::string::npos) return;
    std::string name = s.substr(0, c1);
    std::string rest = s.substr(c1 + 1);
    if (name == "space") {
        char* end = nullptr;
        double bytes = std::strtod(rest.c_str(), &end);
        if (end != rest.c_str() && *end == '\0' && bytes >= 0.0) armFreeSpace(bytes);
        return;
    }
    size_t c2 = rest.find(':');
    // For "write:3:5", nth is 3 and err is 5. An empty or non-numeric count gives nth 0, which the
    // loop below never arms.
    long nth = std::strtol(rest.substr(0, c2).c_str(), nullptr, 10);
    int err = c2 == std::string::npos ? kErrDevice : std::atoi(rest.substr(c2 + 1).c_str());
    for (int i = 0; i < static_cast<int>(Op::Count); ++i) {
        if (name == kNames[i] && nth > 0) arm(static_cast<Op>(i), nth, err);
    }
}

bool shouldFail(Op op) {
    if (!g_state.loaded) loadFromEnvironment();
    if (!g_state.armed || op != g_state.op) return false;
    // Only the nth matching call fails; later calls keep counting past nth and succeed.
    if (++g_state.calls != g_state.nth) return false;
    setLastError(g_state.error);
    return true;
}

bool injectedFreeSpace(double* bytes) {
    if (!g_state.loaded) loadFromEnvironment();
    if (!g_state.spaceArmed) return false;
    *bytes = g_state.freeSpace;
    return true;
}

}  // namespace platform::fault
