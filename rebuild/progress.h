// Progress reports of the rebuild. The run procedure (a layer above) shows
// them; start-up registers its function here. Without a hook a report does
// nothing.
#pragma once

#include "data/ClientIdObj.h"

namespace rebuild {

// done and total count clients (0, 0 while inside one client); created is the
// number of ledger-detail records written so far.
using ProgressHook = void (*)(long done, long total, long created, const data::ClientIdObj& client);

void setProgressHook(ProgressHook hook);
void updCurrPos(long done, long total, long created, const data::ClientIdObj& client);

// Called between two clients, where the run can stop without leaving a
// client half done (the hook may end the process through the error
// handler). Without a hook it does nothing.
using SafePointHook = void (*)();
void setSafePointHook(SafePointHook hook);
void atSafePoint();

}  // namespace rebuild
