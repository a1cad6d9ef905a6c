// One statement of a client for the credit phase: per category what is still
// a debit, what the statement's own records show as credit (ledger credit)
// and what its archived lines record as credit (archive credit); per group
// the statement's balance (positive: still owing, negative: in credit).
#pragma once

#include <cstdint>

#include "rebuild/Category.h"
#include "rebuild/CategoryList.h"

namespace rebuild {

class ClientLedger;

class StmtInfoForCreditsObj {
  public:
    // Loads the client ledger's current entry, a statement, with its payment
    // allocations and archived lines.
    void load(ClientLedger& book);

    // The group balance that category c belongs to: fee for 1-999, expense
    // for 1003-1012, advance for 1013-1022, finance charge for 1023; null for
    // any other category.
    double* groupBalanceOf(int c);

    CategoryArray ledgerCredit{};
    CategoryArray debit{};
    CategoryArray archiveCredit{};
    CategoryList present;  // the categories the three arrays hold
    double feeBalance = 0.0;
    double expenseBalance = 0.0;
    double advanceBalance = 0.0;
    double finChgBalance = 0.0;
    int32_t refNum = 0;
    uint32_t ledgerPos = 0;

  private:
    // Adds amount - due to the ledger credit or the debit of c.
    void addDifference(int c, double amount, double due);
    void loadArchiveCredits(ClientLedger& book);
};

}  // namespace rebuild
