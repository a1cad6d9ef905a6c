// The command line of mkldgdet.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/cmdline.h"

namespace app {

struct CommandLine {
    enum class Action { Run, Restore, Check, Help, Version, Usage };
    Action action = Action::Run;
    bool assumeYes = false;   // --yes
    bool stats = false;       // --stats: engine calls on standard error at the end
    int jobs = 0;             // --jobs N: threads for the rebuild; 0 = defaultJobs()
    std::string directory;    // -C DIR; empty = the current directory
    std::string report;       // --report FILE with --check ("-": standard output)
    std::string firstClient;  // --clients FIRST..LAST with --check
    std::string lastClient;
    std::string error;  // what was wrong, for Action::Usage
};

// Parses the arguments after the program name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The threads a rebuild uses without --jobs: one (a second thread for the
// passes measured slower than one on two cores).
int defaultJobs();
// The highest --jobs taken.
inline constexpr int kMaxJobs = 64;

// The options the command line takes, with their help.
std::span<const common::OptionSpec> commandLineOptions();

// The --help text; program is the name the program was started under.
std::string usageText(const std::string& program);

}  // namespace app
