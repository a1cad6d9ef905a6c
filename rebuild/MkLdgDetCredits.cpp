// The credit phase of MkLdgDet: every debit a statement still shows after
// payments and write-offs is explained by credits on the client's own
// statements, first their ledger credits, then their archived credits.
#include <cmath>

#include "common/money.h"
#include "common/textutil.h"
#include "common/trace.h"
#include "rebuild/MkLdgDet.h"

namespace rebuild {

using common::cleanMoney;
using common::kTolerance;

// Each row gives a group's category range, the member of StmtInfoForCreditsObj that holds its
// balance, and the word its log lines use. doCredits walks the rows in this order, so fees are
// matched before expenses, advances and finance charge, and the catch-up posts each group under
// its low category.
const MkLdgDet::CreditGroup MkLdgDet::kCreditGroups[4] = {
    {kFirstCategory, kLastTimekeeper, &StmtInfoForCreditsObj::feeBalance, "Fees"},
    {kFirstExpense, kLastExpense, &StmtInfoForCreditsObj::expenseBalance, "Exps"},
    {kFirstAdvance, kLastAdvance, &StmtInfoForCreditsObj::advanceBalance, "Advs"},
    {kFinanceCharge, kFinanceCharge, &StmtInfoForCreditsObj::finChgBalance, "FChg"},
};

namespace {

// At most the debit, and never more than the credit (rounded to cents) holds.
double limitToCredit(double debit, double credit) {
    // Credits are stored negative, so available is their positive size. With debit 50 and credit
    // -30 the result is 30; with debit 20 and credit -30 it is 20.
    const double available = -cleanMoney(credit);
    return debit - available > kTolerance ? common::roundToCents(available) : debit;
}

// Categories that archived lines can carry.
bool archivable(int c) {
    // Only these four groups have their archive credit raised when doCredits uses a ledger credit.
    switch (groupOf(c)) {
        case CategoryGroup::Fees:
        case CategoryGroup::Expenses:
        case CategoryGroup::Advances:
        case CategoryGroup::FinanceCharge:
            return true;
        default:
            return false;
    }
}

}  // namespace

// For each statement s, a client without allocation by invoice first has its group balances met
// from archive credits. Then each listed category's debit is met from the ledger credits of any
// statement on the list, s included, then from archive credits, and whatever remains is logged.
// Group balances still open are summed per group and passed to the catch-up once every statement
// is done.
void MkLdgDet::doCredits() {
    MK_TRACE("MkLdgDet::doCredits");
    const bool byInvoice = book().raByInvoice();
    const std::string& caseId = book().caseId();
    double groupLeftOver[4] = {0.0, 0.0, 0.0, 0.0};

    for (StmtInfoForCreditsObj& s : stmtCredits()) {
        if (!byInvoice) {
            for (const CreditGroup& g : kCreditGroups) {
                double& balance = s.*g.balance;
                // The negated test also skips a zero or negative balance. applyCreditsNoRA lowers
                // balance through the reference, so the check after it sees what is left.
                if (!(balance > kTolerance)) continue;
                applyCreditsNoRA(g.low, g.high, s, balance);
                if (balance > kTolerance)
                    detailLine([&] {
                        return common::fmt(
                            "Client: %s, Ledger Ref: %ld, %s (not R/A by inv),  Excess debit of: "
                            "$%.2f",
                            caseId.c_str(), static_cast<long>(s.refNum), g.word,
                            cleanMoney(balance));
                    });
            }
        }

        // Only the statement's listed categories can hold a debit.
        for (int c : s.present.range(byInvoice ? kFirstCategory : kFeeTax, kLastCategory)) {
            // Without allocation by invoice the walk starts at kFeeTax, which leaves the
            // categories below it to the group matching above.
            if (!(s.debit[c] > kTolerance)) continue;
            const CategoryCode code = static_cast<CategoryCode>(c);

            for (StmtInfoForCreditsObj& t : stmtCredits()) {
                // Each credit lowers s.debit[c], so the walk stops as soon as the debit is met and
                // later statements keep their credit.
                if (!(s.debit[c] > kTolerance)) break;
                if (!(t.ledgerCredit[c] < -kTolerance)) continue;
                const double a = limitToCredit(s.debit[c], t.ledgerCredit[c]);
                postDetail(t.ledgerPos, s.ledgerPos, code, a);
                // Adding a positive a moves the negative credit toward zero: -30 plus 30 leaves 0.
                t.ledgerCredit[c] += a;
                if (archivable(c)) {
                    // Used up here, so the archive pass does not use it again.
                    t.archiveCredit[c] += a;
                    if (t.archiveCredit[c] > kTolerance)
                        detailLine([&] {
                            return common::fmt(
                                "Archive Credit < Ledger Credit - Client: %s, Ledger Ref: "
                                "%ld, RecType: %hd",
                                caseId.c_str(), static_cast<long>(s.refNum), code);
                        });
                }
                s.debit[c] -= a;
            }

            // The archive pass sees only what the ledger pass left, because archivable categories
            // had their archive credit raised by every ledger amount used.
            for (StmtInfoForCreditsObj& t : stmtCredits()) {
                if (!(s.debit[c] > kTolerance)) break;
                if (!(t.archiveCredit[c] < -kTolerance)) continue;
                const double a = limitToCredit(s.debit[c], t.archiveCredit[c]);
                // Unlike the ledger pass, an amount at or below tolerance is passed over without a
                // record.
                if (!(a > kTolerance)) continue;
                postDetail(t.ledgerPos, s.ledgerPos, code, a);
                t.archiveCredit[c] += a;
                s.debit[c] -= a;
            }

            if (s.debit[c] > kTolerance)
                detailLine([&] {
                    return common::fmt(
                        "Client: %s, Ledger Ref: %ld, RecType: %hd  Excess debit of: $%.2f",
                        caseId.c_str(), static_cast<long>(s.refNum), code, cleanMoney(s.debit[c]));
                });
        }

        if (!byInvoice) {
            // Only positive leftovers are summed, indexed like kCreditGroups, so groupLeftOver[g]
            // is the client's total unmet debit of group g.
            for (int g = 0; g < 4; ++g) {
                const double balance = s.*kCreditGroups[g].balance;
                if (balance > kTolerance) groupLeftOver[g] += balance;
            }
        }
    }

    if (!byInvoice) {
        for (int g = 0; g < 4; ++g)
            applyCreditsNoRACatchUp(groupLeftOver[g], kCreditGroups[g].word, kCreditGroups[g].low);
    }
}

// Meets s's group balance from the archive credits of the statements on the list, in list order
// and by category within low..high. Example: archive credit -40 with giver balance -25 gives 25;
// with s.debit[c] at 30 and balance at 20 the amount becomes 20.
void MkLdgDet::applyCreditsNoRA(CategoryCode low, CategoryCode high, StmtInfoForCreditsObj& s,
                                double& balance) {
    MK_TRACE("MkLdgDet::applyCreditsNoRA");
    for (StmtInfoForCreditsObj& t : stmtCredits()) {
        if (!(balance > kTolerance)) break;
        // A category t does not list holds no archive credit to give.
        for (int c : t.present.range(low, high)) {
            double* giverBalance = t.groupBalanceOf(c);
            // A statement gives no more than its archived credit in the
            // category and no more than the credit its group balance shows.
            double v = t.archiveCredit[c];
            // A negative difference means the archive credit is the larger credit, so the smaller
            // of the two is taken.
            if (v - *giverBalance < -kTolerance) v = *giverBalance;
            if (!(v < -kTolerance)) continue;
            double a = common::roundToCents(-cleanMoney(v));
            if (a - s.debit[c] > kTolerance) a = s.debit[c];
            if (a - balance > kTolerance) a = balance;
            if (!(a > kTolerance)) continue;
            postDetail(t.ledgerPos, s.ledgerPos, static_cast<CategoryCode>(c), a);
            t.archiveCredit[c] += a;
            s.debit[c] -= a;
            // balance refers to s's group balance, so lowering it here ends the outer walk once it
            // falls to tolerance. The giver's balance rises by the same amount.
            balance -= a;
            *giverBalance += a;
        }
    }
}

// Spends one group's summed leftover across every statement on the list, posting under the single
// category passed, which doCredits sets to the group's low category.
void MkLdgDet::applyCreditsNoRACatchUp(double& accumulator, const char* word,
                                       CategoryCode category) {
    MK_TRACE("MkLdgDet::applyCreditsNoRACatchUp");
    // A zero or negative total writes no log lines.
    if (!(accumulator > kTolerance)) return;
    const std::string& caseId = book().caseId();
    const int c = category;
    detailLine([&] {
        return common::fmt("Client: %s has left over %s debits of: $%.2f   Catch-Up pass called...",
                           caseId.c_str(), word, cleanMoney(accumulator));
    });

    for (StmtInfoForCreditsObj& s : stmtCredits()) {
        if (!(accumulator > kTolerance)) break;
        double* groupBalance = s.groupBalanceOf(c);
        double avail = s.debit[c];
        // A statement with no group balance for the category offers nothing, as avail is capped at
        // 0.
        const double g = groupBalance ? *groupBalance : 0.0;
        if (avail - g > kTolerance) avail = g;
        if (!(avail > kTolerance)) continue;
        // Any archive credit of the client not yet used may serve here,
        // whatever the giving statement's own balance.
        for (StmtInfoForCreditsObj& t : stmtCredits()) {
            if (!(avail > kTolerance)) break;
            if (!(t.archiveCredit[c] < -kTolerance)) continue;
            const double a = limitToCredit(avail, t.archiveCredit[c]);
            // avail and the giver's credit are lowered before the check below, so even an amount
            // too small to post is taken from both.
            avail -= a;
            t.archiveCredit[c] += a;
            if (!(a > kTolerance)) continue;
            postDetail(t.ledgerPos, s.ledgerPos, category, a);
            s.debit[c] -= a;
            if (groupBalance) *groupBalance -= a;
            accumulator -= a;
        }
    }
    detailLine([&] {
        return common::fmt(" After Catch-Up pass, Client: %s had $%.2f in Left Over %s Debits.",
                           caseId.c_str(), cleanMoney(accumulator), word);
    });
}

}  // namespace rebuild
