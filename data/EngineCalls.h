// How often the program called the keyed-file engine, by kind of call, for
// measuring how much engine work a run does (mkldgdet --stats).
#pragma once

#include <cstdint>
#include <string>

namespace data {

struct EngineCalls {
    uint64_t finds = 0;         // searches and reads by serial number
    uint64_t steps = 0;         // steps on the current key
    uint64_t setStarts = 0;     // first or last record of a set
    uint64_t setSteps = 0;      // next or previous record of a set
    uint64_t setPositions = 0;  // a set positioned on the current record
    uint64_t reads = 0;         // the current record read again
    uint64_t adds = 0;
    uint64_t rewrites = 0;
    uint64_t counts = 0;

    uint64_t total() const;
    // "N engine calls: F finds, S steps, ..." on one line.
    std::string summary() const;
};

// The counts of this process (every KeyedFileObj adds to them).
EngineCalls& engineCalls();

}  // namespace data
