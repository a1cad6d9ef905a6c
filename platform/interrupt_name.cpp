// The names the log gives the signals that interrupt a run. Each system
// raises only its own: SIGHUP on POSIX systems, SIGBREAK (Ctrl-Break) on
// Windows.
#include <csignal>
#include <string>

#include "platform/system.h"

namespace platform {
namespace {

struct SignalName {
    int signal;
    const char* name;
};

constexpr SignalName kInterrupts[] = {
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
#ifdef SIGHUP
    {SIGHUP, "SIGHUP"},
#endif
#ifdef SIGBREAK
    {SIGBREAK, "SIGBREAK"},
#endif
};

}  // namespace

std::string interruptName(int signal) {
    for (const SignalName& s : kInterrupts) {
        if (s.signal == signal) return s.name;
    }
    return "signal " + std::to_string(signal);
}

}  // namespace platform
