// The record fields the engine reads and writes, looked up by name once per
// run and then reached through their cached offsets.
#pragma once

#include "data/Field.h"
#include "data/LedgerType.h"

namespace rebuild {

// Ledger-record handles, bound by name in get(). A member added here needs a name at the same
// position in that initializer list.
struct LedgerFields {
    data::ClientIdField caseId;
    data::LongField referenceNumber;
    data::CharField recordType;
    data::DateField date;
    data::LongField statementNumber;
    // Each money field comes in a pair, an amount and its "due" counterpart, which load() copies
    // into billed and applied.
    data::MoneyField feeAmtPymtLeft;
    data::MoneyField feeAmtDueProgPd;
    data::MoneyField expenseAmount;
    data::MoneyField expenseAmountDue;
    data::MoneyField advanceAmount;
    data::MoneyField advanceAmountDue;
    data::MoneyField feeTaxAmount;
    data::MoneyField feeTaxAmountDue;
    data::MoneyField expTaxAmount;
    data::MoneyField expTaxAmountDue;
    data::MoneyField advTaxAmount;
    data::MoneyField advTaxAmountDue;
    data::MoneyField finchgAmount;
    data::MoneyField finchgAmountDue;
    data::SwitchField progressSw;
    data::SwitchField reversedPymt;
    // Reads the record-type character of rec and maps it to a ledger type through
    // data::ledgerTypeOf.
    data::LedgerType typeOf(const data::MainRecObj& rec) const {
        return data::ledgerTypeOf(recordType.get(rec));
    }
    // Returns the one shared table, built on the first call.
    static const LedgerFields& get();
};

struct PymtAllocFields {
    data::LongField referenceNumber;
    data::ShortField recordType;
    data::MoneyField amount;
    data::MoneyField amountDue;
    static const PymtAllocFields& get();
};

// mainSeqNo and applyToSeqNo hold two ledger serial numbers, as positionOn's seqNo returns.
struct LedgerDetailFields {
    data::LongField mainSeqNo;
    data::LongField applyToSeqNo;
    data::ShortField recordType;
    data::MoneyField amount;
    static const LedgerDetailFields& get();
};

struct RectAllocFields {
    data::ShortField recordType;
    data::MoneyField tdAmtBilled;
    data::MoneyField tdAmtPaid;
    static const RectAllocFields& get();
};

struct ArchFields {
    data::CharField recType;
    data::ShortField timekeeper;
    data::ShortField tcodeType;
    data::MoneyField amount;
    data::CharField expenseAdvance;
    data::ShortField categoryCostType;
    data::DateField statementDate;
    static const ArchFields& get();
};

struct ClientFields {
    data::ClientIdField caseId;
    data::SwitchField raByInvoice;
    data::LongField ledgReferenceNum;
    static const ClientFields& get();
};

}  // namespace rebuild
