/*
 * Describes the client ledger record: a 13-byte CASE_ID followed by amounts, dates and running
 * totals. It also gives three key sets and a single shared FileDefObject. LedgerFileObj is built
 * with a reference to the client file. stepByClient reads that file's current client record to
 * decide whether to search the ledger and which CASE_ID prefix to search under. The client file
 * must therefore have a current record before stepping.
 */
#include "data/LedgerFileObj.h"

#include <cstring>

#include "common/trace.h"
#include "data/ClientFileObj.h"
#include "data/Field.h"

namespace data {

namespace {

// Field order here fixes each field's offset in the buffer after the system prefix; the null-named
// entry ends the table.
const FieldDef kFields[] = {
    {"CASE_ID", kClientId, 13},
    {"REFERENCE_NUMBER", kLongInt, 4},
    {"RECORD_TYPE", kCharCode, 1},
    {"HOLD_PAY", kCharCode, 1},
    {"DATE", kDate, 4},
    {"STATEMENT_NUMBER", kLongInt, 4},
    {"LAST_PYMT_DATE", kDate, 4},
    {"PAYMENT_AMOUNT_LAST", kMoney, 8},
    {"BILLABLE_HOURS", kNumber, 8},
    {"NONBILLABLE_HOURS", kNumber, 8},
    {"FEE_AMT_PYMT_LEFT", kMoney, 8},
    {"FEE_AMT_DUE_PROG_PD", kMoney, 8},
    {"NONBILL_FEES_REFUND", kMoney, 8},
    {"FEE_WRITEUP", kMoney, 8},
    {"FEE_WRITEDOWN", kMoney, 8},
    {"EXPENSE_AMOUNT", kMoney, 8},
    {"EXPENSE_AMOUNT_DUE", kMoney, 8},
    {"NONBILL_EXPENSES", kMoney, 8},
    {"EXPENSE_WRITEUP", kMoney, 8},
    {"EXPENSE_WRITEDOWN", kMoney, 8},
    {"ADVANCE_AMOUNT", kMoney, 8},
    {"ADVANCE_AMOUNT_DUE", kMoney, 8},
    {"NONBILL_ADVANCES", kMoney, 8},
    {"ADVANCE_WRITEUP", kMoney, 8},
    {"ADVANCE_WRITEDOWN", kMoney, 8},
    {"FEE_TAX_AMOUNT", kMoney, 8},
    {"FEE_TAX_AMOUNT_DUE", kMoney, 8},
    {"EXP_TAX_AMOUNT", kMoney, 8},
    {"EXP_TAX_AMOUNT_DUE", kMoney, 8},
    {"ADV_TAX_AMOUNT", kMoney, 8},
    {"ADV_TAX_AMOUNT_DUE", kMoney, 8},
    {"FINCHG_AMOUNT", kMoney, 8},
    {"FINCHG_AMOUNT_DUE", kMoney, 8},
    {"PROGRESS_SW", kSwitch, 1},
    {"PREVIOUS_BALANCE", kMoney, 8},
    {"UPDATE_MONTH", kShortInt, 2},
    {"UPDATE_YEAR", kShortInt, 2},
    {"PAYMENT_TYPE", kCharCode, 1},
    {"REVERSED_PYMT", kSwitch, 1},
    {"STATEMENT2", kLongInt, 4},
    {"_FUND_BALANCE", kMoney, 8},
    {"_FUND_BILL_AMT", kMoney, 8},
    {"_PASTDUE_AMT1", kMoney, 8},
    {"_PASTDUE_AMT2", kMoney, 8},
    {"_PASTDUE_AMT3", kMoney, 8},
    {"_PASTDUE_AMT4", kMoney, 8},
    {"_PASTDUE_AMT5", kMoney, 8},
    {"_PASTDUE_AMT6", kMoney, 8},
    {"_PREV_STMT_DATE", kDate, 4},
    {"_TRUST_BILL_AMT1", kMoney, 8},
    {"_TRUST_BILL_AMT2", kMoney, 8},
    {"_TRUST_BILL_AMT3", kMoney, 8},
    {"_TRUST_BILL_AMT4", kMoney, 8},
    {"_TRUST_BILL_AMT5", kMoney, 8},
    {"_TRUST_BILL_AMT6", kMoney, 8},
    {"_TRUST_BILL_AMT7", kMoney, 8},
    {"_TRUST_BILL_AMT8", kMoney, 8},
    {"_TRUST_BILL_AMT9", kMoney, 8},
    {"_FEE_BEGIN_DATE", kDate, 4},
    {"_FEE_END_DATE", kDate, 4},
    {"_COST_BEGIN_DATE", kDate, 4},
    {"_COST_END_DATE", kDate, 4},
    {"_PYMT_BEGIN_DATE", kDate, 4},
    {"_PYMT_END_DATE", kDate, 4},
    {"_AMT_FOR_FIN_CHG", kMoney, 8},
    {nullptr, 0, 0},
};

// Each set lists its key fields in order; the first number marks the set's kind, and the null
// entry ends the list.
const SetDef kSets[] = {
    {0, {"CASE_ID", "REFERENCE_NUMBER"}},
    {1, {"CASE_ID", "RECORD_TYPE", "STATEMENT_NUMBER"}},
    {1, {"STATEMENT_NUMBER", "RECORD_TYPE", "REFERENCE_NUMBER"}},
    {0, {nullptr}},
};

}  // namespace

FileDefObject& LedgerRecObj::fileDef() {
    static FileDefObject def(kFields, kSets);
    return def;
}

LedgerRecObj::LedgerRecObj(KeyedFileObj* owner) : KeyedRecObj(fileDef(), owner) {}

// Skips the system prefix and bypasses KeyedRecObj::operator=, so the target's variable text and
// prefix are left alone. The defaulted copy constructor, by contrast, copies everything.
LedgerRecObj& LedgerRecObj::operator=(const LedgerRecObj& other) {
    if (this != &other)
        std::memcpy(buffer() + kSystemPrefixLength, other.buffer() + kSystemPrefixLength,
                    length() - kSystemPrefixLength);
    return *this;
}

LedgerFileObj::LedgerFileObj(ClientFileObj& parent, uint32_t flags)
    : KeyedFileObj(LedgerRecObj::fileDef()), parent_(parent) {
    MK_TRACE("LedgerFileObj::LedgerFileObj");
    setDefaultRecord(std::make_unique<LedgerRecObj>(this));
    openFile(kLedgerFileName, flags);
}

int LedgerFileObj::stepByClient(int direction) {
    MK_TRACE("LedgerFileObj::stepByClient");
    // Field accessors bound to the client layout, built once on first call.
    static const LongField kLedgerRef(ClientRecObj::fileDef(), "LEDG_REFERENCE_NUM");
    static const ClientIdField kClientCase(ClientRecObj::fileDef(), "CASE_ID");
    const ClientRecObj& client = parent_.record();
    // A client whose LEDG_REFERENCE_NUM is 0 returns 0 before the set or key builder is touched.
    if (kLedgerRef.get(client) == 0) return 0;
    // Set 0 begins with CASE_ID, so a key holding only the case id is a prefix of its keys.
    changeSet(0);
    // Clearing the builder first ensures the key is exactly the case id, with no fields left from
    // an earlier search.
    keyBuilder().reset();
    keyBuilder().appendText(kClientCase.text(client));
    return stepSet(direction);
}

}  // namespace data
