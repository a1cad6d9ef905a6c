#include "rebuild/PymtWrtOffInfoObj.h"

#include <cmath>
#include <vector>

#include "common/money.h"
#include "common/textutil.h"
#include "common/trace.h"
#include "rebuild/ClientLedger.h"

namespace rebuild {

using common::kTolerance;

void PymtWrtOffInfoObj::init() {
    type = LedgerType::None;
    ledgerPos = 0;
    refNum = 0;
    leftOver = 0.0;
    nonWorking = 0.0;
    present.clear(amounts);
}

double distributePennies(CategoryArray& amounts, double remaining) {
    // Only a timekeeper that holds an amount takes pennies, and one that
    // does not can never come to hold one here; so the round-robin visits
    // just those, and ends when none is left rather than spinning. Mostly
    // there is nothing to hand out, and then nothing to look at.
    if (!(remaining > kTolerance)) return remaining;
    std::vector<int> eligible;
    for (int i = kFirstCategory; i <= kLastTimekeeper; ++i)
        if (std::fabs(amounts[i]) >= kTolerance) eligible.push_back(i);
    size_t next = 0;
    while (remaining > kTolerance && !eligible.empty()) {
        if (next >= eligible.size()) next = 0;
        int i = eligible[next];
        if (std::fabs(amounts[i]) < kTolerance) {
            eligible.erase(eligible.begin() + static_cast<long>(next));
            continue;
        }
        amounts[i] += kPenny;
        remaining -= kPenny;
        ++next;
    }
    return remaining;
}

void PymtWrtOffInfoObj::load(ClientLedger& book) {
    MK_TRACE("PymtWrtOffInfoObj::load");
    const LedgerRow& entry = book.current();

    init();
    ledgerPos = entry.seqNo;
    type = entry.type;
    refNum = entry.refNum;
    clientId = entry.caseId;

    // A reversed write-off carries no amounts.
    if (type == LedgerType::WriteOff && entry.reversed) return;

    const bool byInvoice = book.raByInvoice();
    double feeTotal = 0.0;
    book.forEachUsableAlloc(refNum, [&](const AllocRow& alloc, int c) {
        const double a = alloc.amount;
        if (!byInvoice && type == LedgerType::Payment) {
            // Every fee code, the non-working ones included, goes to 1.
            c = c <= kLastNonWorking ? kFirstCategory : collapsedCategory(c);
        }
        const CategoryGroup group = groupOf(c);
        if (group == CategoryGroup::Fees || group == CategoryGroup::NonWorkingFees) feeTotal += a;
        if (group == CategoryGroup::NonWorkingFees) {
            nonWorking += a;
        } else {
            present.add(c);
            amounts[c] += a;
        }
        leftOver += a;
    });

    if (type == LedgerType::WriteOff) {
        for (int c = kFinanceCharge; c <= kAdvanceTax; ++c) present.add(c);
        amounts[kFinanceCharge] = entry.finchgAmount;
        amounts[kFeeTax] = entry.feeTaxAmount;
        amounts[kExpenseTax] = entry.expTaxAmount;
        amounts[kAdvanceTax] = entry.advTaxAmount;
        // One addition each, in this order; a subtotal first would round differently.
        leftOver += amounts[kFinanceCharge];
        leftOver += amounts[kFeeTax];
        leftOver += amounts[kExpenseTax];
        leftOver += amounts[kAdvanceTax];
        return;
    }
    if (!byInvoice || type != LedgerType::Payment || std::fabs(nonWorking) < kTolerance) return;

    // The payment's fees went entirely to non-working categories: split them
    // by what the timekeepers are owed.
    if (std::fabs(nonWorking - feeTotal) < kTolerance) {
        calcAryFromRA(book);
        return;
    }

    // Gross up every working timekeeper's share so that together they carry
    // the non-working part too.
    const double ratio = std::fabs(feeTotal) > kTolerance ? nonWorking / feeTotal : 0.0;
    const double keep = 1.0 - ratio;
    bool noneFound = true;
    for (int i : present.range(kFirstCategory, kLastTimekeeper)) {
        const double a = amounts[i];
        if (std::fabs(a) < kTolerance) continue;
        noneFound = false;
        double q = keep != 0.0 ? a / keep : 0.0;
        q = common::roundToCents(common::roundToCents(common::cleanMoney(q)));
        double d = q - a;
        if (d - nonWorking > kTolerance) {
            d = nonWorking;
            q = a + nonWorking;
        }
        amounts[i] = q;
        nonWorking -= d;
    }
    if (noneFound) {
        book.logLine(
            true, common::fmt("WARNING: No Pymt Amount Allocated to Working Timekeepers! (PymAlc) "
                              "Client: %s, Ledger Ref: %ld",
                              book.caseId().c_str(), static_cast<long>(refNum)));
        return;
    }
    // What rounding left over goes out a penny at a time; what no timekeeper
    // can take stays in the non-working amount for the catch-up passes.
    nonWorking = distributePennies(amounts, nonWorking);
}

void PymtWrtOffInfoObj::calcAryFromRA(ClientLedger& book) {
    MK_TRACE("PymtWrtOffInfoObj::calcAryFromRA");
    for (int i : present.range(kFirstCategory, kLastTimekeeper)) amounts[i] = 0.0;
    double owedTotal = 0.0;

    for (const ReceiptRow& rec : book.receipts()) {
        const int k = rec.timekeeper;
        if (k > kLastTimekeeper) continue;  // not a timekeeper
        if (k < kFirstCategory) {
            book.warnBadRecord(
                WarnedFile::RectAlloc, rec.seqNo,
                common::fmt("WARNING: Receipt allocation timekeeper out of range skipped (Receipt "
                            "Alloc) Client: %s, Timekeeper: %d",
                            book.caseId().c_str(), k));
            continue;
        }
        const double owed = rec.billed - rec.paid;
        if (owed > kTolerance) {
            present.add(k);
            amounts[k] += owed;
            owedTotal += owed;
        }
    }

    const double n = nonWorking;
    double rest = n;
    bool noneFound = true;
    for (int i : present.range(kFirstCategory, kLastTimekeeper)) {
        const double owed = amounts[i];
        if (!(owed > kTolerance)) continue;
        noneFound = false;
        const double share = std::fabs(owedTotal) > kTolerance ? owed / owedTotal : 0.0;
        amounts[i] = common::roundToCents(n * share);
        if (amounts[i] - rest > kTolerance) amounts[i] = rest;
        rest -= amounts[i];
    }
    if (noneFound) {
        book.logLine(
            true, common::fmt("WARNING: No Pymt Amount Allocated to Working Timekeepers! (Receipt "
                              "Alloc) Client: %s",
                              book.caseId().c_str()));
        nonWorking = 0.0;
        return;
    }
    // Normally everything is spread; what no timekeeper could take stays in
    // the non-working amount, so that the catch-up passes still place it.
    rest = distributePennies(amounts, rest);
    nonWorking = rest > kTolerance ? rest : 0.0;
}

}  // namespace rebuild
