/*
 * Defines the client record's field layout and five keys, and opens the client file together with
 * its note file and secondary client file. The constructor opens the client file first. It then
 * creates the note file, passing this file as its owner, and the secondary client file with the
 * same flags, and moves both onto set 0 before any read. isValidRecord rejects a record whose
 * SENSITIVE_CASE switch is on, unless the sensitive-case bypass is on. The layout is a
 * function-local static built once and shared by every ClientRecObj and ClientFileObj.
 */
#include "data/ClientFileObj.h"

#include "common/trace.h"
#include "data/Field.h"
#include "data/NoteFileObj.h"
#include "data/SecClntFileObj.h"
#include "data/Settings.h"

namespace data {

namespace {

// The null-named entry ends the table. Lookups by name, such as the SENSITIVE_CASE switch in
// isValidRecord, must use these strings exactly, spelling included.
const FieldDef kFields[] = {
    {"CASE_ID", kClientId, 13},
    {"NAME", kFixedText, 51},
    {"ALPHA_SEARCH", kFixedText, 17},
    {"ADDR1", kFixedText, 36},
    {"ADDR2", kFixedText, 36},
    {"ADDR3", kFixedText, 36},
    {"CITY", kFixedText, 21},
    {"STATE", kFixedText, 4},
    {"COUNTRY", kFixedText, 21},
    {"ZIP", kFixedText, 11},
    {"CONTACT", kFixedText, 26},
    {"PHONE", kFixedText, 13},
    {"PHONE_EXT", kFixedText, 5},
    {"FAX_PHONE", kFixedText, 13},
    {"FAX_PHONE_EXT", kFixedText, 5},
    {"HOME_PHONE", kFixedText, 13},
    {"CELLULAR_PHONE", kFixedText, 13},
    {"EMAIL_ADDRESS", kFixedText, 31},
    {"DESC", kFixedText, 51},
    {"MISC_1", kFixedText, 36},
    {"MISC_2", kFixedText, 36},
    {"MISC_3", kFixedText, 36},
    {"DATE_OPEN", kDate, 4},
    {"CLOSE_DATE", kDate, 4},
    {"BILLING_RATE_CODE", kShortInt, 2},
    {"HOURLY_RATE", kNumber, 8},
    {"PRIM_ATTY", kShortInt, 2},
    {"SEC_ATTY", kShortInt, 2},
    {"ORIG_ATTY", kShortInt, 2},
    {"PRIMARY_PERC", kShortInt, 2},
    {"SECONDARY_PERC", kShortInt, 2},
    {"ORIGIN_PERC", kShortInt, 2},
    {"CATEGORY", kShortInt, 2},
    {"LEVEL_TYPE_CODE", kCharCode, 1},
    {"LEVEL_HOURLY_RATE1", kNumber, 8},
    {"LEVEL_HOURLY_RATE2", kNumber, 8},
    {"LEVEL_HOURLY_RATE3", kNumber, 8},
    {"LEVEL_HOURLY_RATE4", kNumber, 8},
    {"LEVEL_HOURLY_RATE5", kNumber, 8},
    {"LEVEL_HOURLY_RATE6", kNumber, 8},
    {"LEVEL_HOURLY_RATE7", kNumber, 8},
    {"LEVEL_HOURLY_RATE8", kNumber, 8},
    {"LEVEL_HOURLY_RATE9", kNumber, 8},
    {"LEVEL_CODE1", kShortInt, 2},
    {"LEVEL_CODE2", kShortInt, 2},
    {"LEVEL_CODE3", kShortInt, 2},
    {"LEVEL_CODE4", kShortInt, 2},
    {"LEVEL_CODE5", kShortInt, 2},
    {"LEVEL_CODE6", kShortInt, 2},
    {"LEVEL_CODE7", kShortInt, 2},
    {"LEVEL_CODE8", kShortInt, 2},
    {"LEVEL_CODE9", kShortInt, 2},
    {"LOCATION", kFixedText, 9},
    {"BUDGET_HOURS", kNumber, 8},
    {"BUDGET_AMOUNT", kMoney, 8},
    {"DISCOUNT_TYPE", kCharCode, 1},
    {"DISCOUNT_AMOUNT", kMoney, 8},
    {"DISCOUNT_PERCENT", kNumber, 8},
    {"RESET_COURTESY_DISC", kSwitch, 1},
    {"TASK_BASED_BILLING", kSwitch, 1},
    {"INACTIVE", kSwitch, 1},
    {"BILL_ON_DEMAND", kSwitch, 1},
    {"RELEASE_TO_BILL", kSwitch, 1},
    {"PROGRESS_BILLING", kSwitch, 1},
    {"BILLING_FREQUENCY", kFixedText, 9},
    {"NONBILLABLE", kSwitch, 1},
    {"BILL_TO_CODE", kCharCode, 1},
    {"FINANCE_CHARGE", kSwitch, 1},
    {"FINANCE_CHARGE_DAYS", kShortInt, 2},
    {"FINANCE_CHARGE_RATE", kShortInt, 2},
    {"FEE_SALES_TAX_CODE", kShortInt, 2},
    {"EXP_SALES_TAX_CODE", kShortInt, 2},
    {"ADV_SALES_TAX_CODE", kShortInt, 2},
    {"PYMT_ALLOC_METHOD", kShortInt, 2},
    {"FINCHG_ALLOC_METHOD", kCharCode, 1},
    {"RA_BY_INVOICE", kSwitch, 1},
    {"COVER_STATMENT", kCharCode, 1},
    {"COMBINE_MATTERS", kSwitch, 1},
    {"TRUST_INTEGRATION", kCharCode, 1},
    {"DRAFT_STMT_CODES", kFixedText, 9},
    {"FINAL_STMT_CODES", kFixedText, 9},
    {"FEE_REFERENCE_NUM", kLongInt, 4},
    {"COST_REFERENCE_NUM", kLongInt, 4},
    {"PYMT_REFERENCE_NUM", kLongInt, 4},
    {"LEDG_REFERENCE_NUM", kLongInt, 4},
    {"FUND_REFERENCE_NUM", kLongInt, 4},
    {"STATEMENT_NUM", kLongInt, 4},
    {"FUND_BALANCE", kMoney, 8},
    {"REPLENISH_BELOW", kMoney, 8},
    {"REPLENISH_TO", kMoney, 8},
    {"FUND_APPLICATION", kCharCode, 1},
    {"ONE_TIME_FUND_BILL", kSwitch, 1},
    {"FUND_STMT_FORMAT", kCharCode, 1},
    {"SENSITIVE_CASE", kSwitch, 1},
    {"MAIN_COVER_CLIENT", kSwitch, 1},
    {"BILL_INSTRUCTIONS", kSwitch, 1},
    {"FEE_THRESHOLD", kMoney, 8},
    {"EXP_THRESHOLD", kMoney, 8},
    {"ADV_THRESHOLD", kMoney, 8},
    {"THRESHOLD_BILLING", kCharCode, 1},
    {"TOTAL_THRESHOLD", kMoney, 8},
    {"RESET_BEG_NOTES", kSwitch, 1},
    {"RESET_END_NOTES", kSwitch, 1},
    {"_FEE_TAX_AMT", kMoney, 8},
    {"_EXP_TAX_AMT", kMoney, 8},
    {"_ADV_TAX_AMT", kMoney, 8},
    {"_FIN_CHG_AMT", kMoney, 8},
    {"_AMT_FOR_FIN_CHG", kMoney, 8},
    {"_FIN_STMT_RUN", kSwitch, 1},
    {"_FIN_STMT_DATE", kDate, 4},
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
    {nullptr, 0, 0},
};

// Each key carries the flag 0, which the header reads as unique. Four keys end in CASE_ID, so
// clients that share a search name or an attorney still get distinct key values.
const SetDef kSets[] = {
    {0, {"CASE_ID"}},
    {0, {"ALPHA_SEARCH", "CASE_ID"}},
    {0, {"PRIM_ATTY", "CASE_ID"}},
    {0, {"SEC_ATTY", "CASE_ID"}},
    {0, {"ORIG_ATTY", "CASE_ID"}},
    {0, {nullptr}},
};

}  // namespace

// Built on the first call, with thread-safe static initialisation. The record constructor below
// and the file constructor both pass this same object to their bases.
FileDefObject& ClientRecObj::fileDef() {
    static FileDefObject def(kFields, kSets);
    return def;
}

ClientRecObj::ClientRecObj(KeyedFileObj* owner) : KeyedRecObj(fileDef(), owner) {}

ClientFileObj::ClientFileObj(uint32_t flags) : KeyedFileObj(ClientRecObj::fileDef()) {
    MK_TRACE("ClientFileObj::ClientFileObj");
    // The default record is given this file as its owner.
    setDefaultRecord(std::make_unique<ClientRecObj>(this));
    openFile(kClientFileName, flags);
    // Created after openFile, so the client file is already open when the note file is built with
    // it as owner. Both companion files receive the caller's flags unchanged.
    notes_ = std::make_unique<NoteFileObj>(this, flags);
    secClients_ = std::make_unique<SecClntFileObj>(flags);
    // Set 0 is the first key set, so both files start on their first key.
    notes_->changeSet(0);
    secClients_->changeSet(0);
}

// Defaulted here rather than in the header, because unique_ptr's deleter needs NoteFileObj and
// SecClntFileObj as complete types, and the header only forward-declares them.
ClientFileObj::~ClientFileObj() = default;

bool ClientFileObj::isValidRecord() {
    // Resolved by name once, on the first call, against the shared layout.
    static const SwitchField kSensitive(ClientRecObj::fileDef(), "SENSITIVE_CASE");
    // The bypass is tested first, so with it on the switch is not read and every record passes;
    // with it off, only records whose switch is off pass.
    return sensitiveCaseBypass() || !kSensitive.get(record());
}

}  // namespace data
