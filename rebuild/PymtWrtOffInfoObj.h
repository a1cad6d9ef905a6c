// One payment or write-off of a client's ledger as the amounts still to be
// applied to the client's statements, by category.
#pragma once

#include <cstdint>

#include "data/ClientIdObj.h"
#include "rebuild/Category.h"
#include "rebuild/CategoryList.h"

namespace rebuild {

class ClientLedger;

class PymtWrtOffInfoObj {
  public:
    // Type blank, positions, reference and amounts 0 (entry 0 and the client
    // id are left as they are). Amounts set other than by load must be listed
    // in present.
    void init();
    // Loads the client ledger's current entry (a payment or write-off) with
    // its payment allocations; for a payment of a client with receipts
    // allocated by invoice, spreads the non-working fee part over the working
    // timekeepers (by the client's receipt allocations).
    void load(ClientLedger& book);

    LedgerType type = LedgerType::None;
    uint32_t ledgerPos = 0;
    int32_t refNum = 0;
    data::ClientIdObj clientId;
    double leftOver = 0.0;
    double nonWorking = 0.0;
    CategoryArray amounts{};
    CategoryList present;  // the categories amounts holds

  private:
    // Splits the non-working amount over the timekeepers by what each is
    // still owed according to the client's receipt allocations.
    void calcAryFromRA(ClientLedger& book);
};

// Adds a penny at a time, round-robin over timekeepers 1-999 from 1, to every
// timekeeper whose amount is not 0, while more than the tolerance remains.
// Stops early when no timekeeper can take a penny. Returns what is left.
double distributePennies(CategoryArray& amounts, double remaining);

}  // namespace rebuild
