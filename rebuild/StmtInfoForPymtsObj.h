// One statement as a payment or write-off meets it: per category what was
// billed and what is already applied, plus the statement's group totals.
// Reloaded (not reallocated) for every statement an application walk meets.
#pragma once

#include "rebuild/Category.h"
#include "rebuild/CategoryList.h"

namespace rebuild {

class ClientLedger;

class StmtInfoForPymtsObj {
  public:
    // Loads the client ledger's current entry (a statement), its payment
    // allocations and the current client's mode. infoType is the type of
    // what is being applied: a payment, a write-off or none (payment catch-up).
    void load(ClientLedger& book, LedgerType infoType);

    double open(int c) const { return billed[c] - applied[c]; }

    CategoryArray billed{};
    CategoryArray applied{};
    CategoryList present;  // the categories billed or applied hold
    double feesBilled = 0.0;
    double feesDue = 0.0;
    double expensesBilled = 0.0;
    double expensesDue = 0.0;
    double advancesBilled = 0.0;
    double advancesDue = 0.0;
};

}  // namespace rebuild
