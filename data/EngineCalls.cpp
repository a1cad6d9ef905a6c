/*
 * Sums and formats the nine per-kind counters of engine calls, which are kept in a single
 * process-wide instance.
 */
#include "data/EngineCalls.h"

namespace data {

uint64_t EngineCalls::total() const {
    return finds + steps + setStarts + setSteps + setPositions + reads + adds + rewrites + counts;
}

std::string EngineCalls::summary() const {
    using std::to_string;
    return to_string(total()) + " engine calls: " + to_string(finds) + " finds, " +
           to_string(steps) + " steps, " + to_string(setStarts) + " set starts, " +
           to_string(setSteps) + " set steps, " + to_string(setPositions) + " set positionings, " +
           to_string(reads) + " reads, " + to_string(adds) + " adds, " + to_string(rewrites) +
           " rewrites, " + to_string(counts) + " counts";
}

// A function-local static, created on first use and shared by every caller.
EngineCalls& engineCalls() {
    static EngineCalls calls;
    return calls;
}

}  // namespace data
