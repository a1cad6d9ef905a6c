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

// Makes caseId the current client and its ledger entry ref the current
// record of the client's ledger set, as the driver's sweeps leave them.
// Returns the entry's serial number.
inline uint32_t positionOn(EngineFiles& f, const std::string& caseId, int32_t ref) {
    f.selectRunKeys();
    f.client().keyBuilder().reset();
    f.client().keyBuilder().appendText(caseId);
    if (!f.client().searchRecord(data::kSearchEqual))
        throw std::runtime_error("no client " + caseId);
    f.ledger().selectKey(1);
    f.ledger().keyBuilder().reset();
    f.ledger().keyBuilder().appendText(caseId);
    f.ledger().keyBuilder().appendLong(ref);
    if (!f.ledger().searchRecord(data::kSearchEqual)) throw std::runtime_error("no ledger entry");
    const uint32_t seqNo = f.ledger().record().seqNo();
    f.repositionLedger(seqNo);
    return seqNo;
}

// A whole run over every client.
inline long runRebuild() {
    MkLdgDet det;
    return det.entryPoint(data::ClientIdObj::lowest(), data::ClientIdObj::highest());
}

}  // namespace rebuild::testing
