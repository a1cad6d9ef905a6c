#include "platform/fault.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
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
    bool actionArmed = false;
    Action action = Action::Kill;
    long actionNth = 0;
    long allCalls = 0;
};
State g_state;

const char* const kNames[] = {"open", "read", "write", "flush", "copy", "move", "remove"};
const char* const kActionNames[] = {"kill", "stop", "interrupt"};

void perform(Action action) {
    switch (action) {
        case Action::Kill:
            killProcess();
        case Action::Stop:
            stopProcess();
            return;
        case Action::Interrupt:
            raiseInterrupt();
            return;
    }
}

// MKLDGDET_FAULT is read only in builds made for testing, so that an
// installed program never fails on purpose; arm() serves the unit tests in
// every build.
#ifdef MK_FAULT_INJECTION
constexpr bool kFromEnvironment = true;
#else
constexpr bool kFromEnvironment = false;
#endif

}  // namespace

void arm(Op op, long nth, int error) {
    g_state.loaded = true;
    g_state.armed = true;
    g_state.op = op;
    g_state.nth = nth;
    g_state.calls = 0;
    g_state.error = error;
}

void armAction(Action action, long nth) {
    disarm();
    g_state.actionArmed = true;
    g_state.action = action;
    g_state.actionNth = nth;
    g_state.allCalls = 0;
}

void armFreeSpace(double bytes) {
    disarm();
    g_state.spaceArmed = true;
    g_state.freeSpace = bytes;
}

void disarm() {
    g_state.loaded = true;
    g_state.armed = false;
    g_state.spaceArmed = false;
    g_state.actionArmed = false;
}

bool environmentSeamBuiltIn() {
    return kFromEnvironment;
}

void loadFromEnvironment() {
    g_state.loaded = true;
    if (!kFromEnvironment) return;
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
    long nth = std::strtol(rest.substr(0, c2).c_str(), nullptr, 10);
    int err = c2 == std::string::npos ? kErrDevice : std::atoi(rest.substr(c2 + 1).c_str());
    for (int i = 0; i < static_cast<int>(Op::Count); ++i) {
        if (name == kNames[i] && nth > 0) arm(static_cast<Op>(i), nth, err);
    }
    for (int i = 0; i < static_cast<int>(std::size(kActionNames)); ++i) {
        if (name == kActionNames[i] && nth > 0) armAction(static_cast<Action>(i), nth);
    }
}

bool shouldFail(Op op) {
    if (!g_state.loaded) loadFromEnvironment();
    if (g_state.actionArmed && ++g_state.allCalls == g_state.actionNth) perform(g_state.action);
    if (!g_state.armed || op != g_state.op) return false;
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
