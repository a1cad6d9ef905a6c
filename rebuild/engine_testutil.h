// Helpers shared by the rebuild tests.
#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"
#include "data/ClientIdObj.h"
#include "platform/system.h"
#include "rebuild/EngineFiles.h"
#include "rebuild/MkLdgDet.h"
#include "rebuild/fields.h"

namespace rebuild::testing {

// Turns the rebuild log's detail lines on or off for the next run.
inline void detailLog(bool on) {
    if (on)
        platform::setEnv("wvxiOpt", "mkLdgDetLog");
    else
        platform::unsetEnv("wvxiOpt");
}

// Makes caseId the current client, loads its ledger and makes the entry ref
// the current entry, as the driver's sweeps leave them. Returns the entry's
// serial number.
inline uint32_t positionOn(EngineFiles& f, const std::string& caseId, int32_t ref) {
    f.selectRunKeys();
    f.client().keyBuilder().reset();
    f.client().keyBuilder().appendText(caseId);
    if (!f.client().searchRecord(data::kSearchEqual))
        throw std::runtime_error("no client " + caseId);
    f.loadClientLedger();
    ClientLedger& book = f.clientLedger();
    const size_t row = book.find(ref);
    if (row == ClientLedger::kNoRow) throw std::runtime_error("no ledger entry");
    book.setCurrent(row);
    return book.current().seqNo;
}

// A whole run over every client, on jobs threads.
inline long runRebuild(int jobs = 1) {
    MkLdgDet det;
    det.setJobs(jobs);
    return det.entryPoint(data::ClientIdObj::lowest(), data::ClientIdObj::highest());
}

}  // namespace rebuild::testing
