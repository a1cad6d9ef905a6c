/*
 * Turns an interrupt recorded by the platform layer into an Interrupted exception at each point
 * that calls stopIfInterrupted. It also keeps one process-wide list of created paths so that
 * main's handler can delete them together.
 */
#include "tools/Interrupt.h"

#include <vector>

#include "platform/file.h"
#include "platform/system.h"

namespace tools {
namespace {

std::vector<std::string>& createdFiles() {
    static std::vector<std::string> files;
    return files;
}

}  // namespace

void catchInterrupts() {
    platform::catchInterrupts();
}

void stopIfInterrupted() {
    const int signal = platform::interruptSignal();
    if (signal == 0) return;
    throw Interrupted("interrupted by " + platform::interruptName(signal) +
                      "; what this command made so far was removed");
}

void noteCreatedFile(const std::string& path) {
    createdFiles().push_back(path);
}

size_t removeCreatedFiles() {
    std::vector<std::string>& files = createdFiles();
    const size_t n = files.size();
    for (const std::string& f : files) platform::removeFile(f);
    // Clearing makes a second call remove nothing and return 0.
    files.clear();
    return n;
}

}  // namespace tools
