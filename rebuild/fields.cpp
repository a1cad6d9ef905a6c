/*
 * Builds, once per process, each record's table of named fields, bound against the file definition
 * of its record type. Each get() keeps a function-local static, so the name lookups run on the
 * first call only and later calls return the same object. The language also makes sure that
 * concurrent first calls initialize it exactly once. The initializer lists are positional. Their
 * order must match the member order of the matching struct, or a handle would be bound to another
 * column's name.
 */
#include "rebuild/fields.h"

#include "data/ArchFileObj.h"
#include "data/ClientFileObj.h"
#include "data/LedgerDetailFileObj.h"
#include "data/LedgerFileObj.h"
#include "data/PymtAllocFileObj.h"
#include "data/RectAllocFileObj.h"

namespace rebuild {

const LedgerFields& LedgerFields::get() {
    // The definition is fetched on every call, but only the first call uses it to build f.
    const data::FileDefObject& d = data::LedgerRecObj::fileDef();
    static const LedgerFields f{
        {d, "CASE_ID"},
        {d, "REFERENCE_NUMBER"},
        {d, "RECORD_TYPE"},
        {d, "DATE"},
        {d, "STATEMENT_NUMBER"},
        {d, "FEE_AMT_PYMT_LEFT"},
        {d, "FEE_AMT_DUE_PROG_PD"},
        {d, "EXPENSE_AMOUNT"},
        {d, "EXPENSE_AMOUNT_DUE"},
        {d, "ADVANCE_AMOUNT"},
        {d, "ADVANCE_AMOUNT_DUE"},
        {d, "FEE_TAX_AMOUNT"},
        {d, "FEE_TAX_AMOUNT_DUE"},
        {d, "EXP_TAX_AMOUNT"},
        {d, "EXP_TAX_AMOUNT_DUE"},
        {d, "ADV_TAX_AMOUNT"},
        {d, "ADV_TAX_AMOUNT_DUE"},
        {d, "FINCHG_AMOUNT"},
        {d, "FINCHG_AMOUNT_DUE"},
        {d, "PROGRESS_SW"},
        {d, "REVERSED_PYMT"},
    };
    return f;
}

const PymtAllocFields& PymtAllocFields::get() {
    const data::FileDefObject& d = data::PymtAllocRecObj::fileDef();
    // Four names for four members, in declaration order: referenceNumber, recordType, amount,
    // amountDue.
    static const PymtAllocFields f{
        {d, "REFERENCE_NUMBER"}, {d, "RECORD_TYPE"}, {d, "AMOUNT"}, {d, "AMOUNT_DUE"}};
    return f;
}

const LedgerDetailFields& LedgerDetailFields::get() {
    const data::FileDefObject& d = data::LedgerDetailRecObj::fileDef();
    static const LedgerDetailFields f{
        {d, "MAIN_SEQNO"}, {d, "APPLYTO_SEQNO"}, {d, "RECORD_TYPE"}, {d, "AMOUNT"}};
    return f;
}

const RectAllocFields& RectAllocFields::get() {
    const data::FileDefObject& d = data::RectAllocRecObj::fileDef();
    static const RectAllocFields f{{d, "RECORD_TYPE"}, {d, "TD_AMT_BILLED"}, {d, "TD_AMT_PAID"}};
    return f;
}

const ArchFields& ArchFields::get() {
    const data::FileDefObject& d = data::ArchRecObj::fileDef();
    static const ArchFields f{
        {d, "REC_TYPE"},        {d, "TIMEKEEPER"},         {d, "TCODE_TYPE"},     {d, "AMOUNT"},
        {d, "EXPENSE_ADVANCE"}, {d, "CATEGORY_COST_TYPE"}, {d, "STATEMENT_DATE"},
    };
    return f;
}

const ClientFields& ClientFields::get() {
    const data::FileDefObject& d = data::ClientRecObj::fileDef();
    // raByInvoice is the switch that StmtInfoForPymtsObj::load reads through
    // ClientLedger::raByInvoice to choose between per-category allocations and the statement's
    // group amounts.
    static const ClientFields f{{d, "CASE_ID"}, {d, "RA_BY_INVOICE"}, {d, "LEDG_REFERENCE_NUM"}};
    return f;
}

}  // namespace rebuild
