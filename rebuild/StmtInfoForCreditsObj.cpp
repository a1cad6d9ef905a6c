#include "rebuild/StmtInfoForCreditsObj.h"

#include "common/money.h"
#include "common/textutil.h"
#include "common/trace.h"
#include "rebuild/EngineFiles.h"
#include "rebuild/fields.h"

namespace rebuild {

using common::isNegative;
using common::isPositive;

double* StmtInfoForCreditsObj::groupBalanceOf(int c) {
    switch (groupOf(c)) {
        case CategoryGroup::Fees:
            return &feeBalance;
        case CategoryGroup::Expenses:
            return &expenseBalance;
        case CategoryGroup::Advances:
            return &advanceBalance;
        case CategoryGroup::FinanceCharge:
            return &finChgBalance;
        default:
            return nullptr;
    }
}

void StmtInfoForCreditsObj::addDifference(int c, double amount, double due) {
    const double d = amount - due;
    if (isNegative(d) || isPositive(d)) present.add(c);
    if (isNegative(d)) ledgerCredit[c] += d;
    if (isPositive(d)) debit[c] += d;
}

bool StmtInfoForCreditsObj::isDuplicateProgressStmt(EngineFiles& files) {
    const LedgerFields& lf = LedgerFields::get();
    data::LedgerFileObj& ledger = files.ledger();
    const uint32_t seqNo = ledger.record().seqNo();
    const int32_t stmtNumber = lf.statementNumber.get(ledger.record());
    const long date = lf.date.getNum(ledger.record());

    bool duplicate = false;
    while (ledger.stepSet(data::kStepNext)) {
        if (lf.typeOf(ledger.record()) != LedgerType::Statement) continue;
        duplicate = lf.statementNumber.get(ledger.record()) == stmtNumber &&
                    lf.date.getNum(ledger.record()) == date;
        break;
    }
    files.repositionLedger(seqNo);
    return duplicate;
}

void StmtInfoForCreditsObj::load(EngineFiles& files) {
    MK_TRACE("StmtInfoForCreditsObj::load");
    const LedgerFields& lf = LedgerFields::get();
    const PymtAllocFields& pf = PymtAllocFields::get();

    present.clear(ledgerCredit, debit, archiveCredit);
    feeBalance = expenseBalance = advanceBalance = finChgBalance = 0.0;
    refNum = 0;
    ledgerPos = 0;

    const bool progress = lf.progressSw.get(files.ledger().record());
    if (progress && isDuplicateProgressStmt(files)) {
        const data::LedgerRecObj& stmt = files.ledger().record();
        refNum = lf.referenceNumber.get(stmt);
        ledgerPos = stmt.seqNo();
        addDifference(kFeeTax, lf.feeTaxAmount.get(stmt), lf.feeTaxAmountDue.get(stmt));
        return;
    }

    const data::LedgerRecObj& stmt = files.ledger().record();
    const bool byInvoice = files.raByInvoice();
    const long stmtRef = lf.referenceNumber.get(stmt);
    files.forEachUsableAlloc(stmtRef, [&](const data::PymtAllocRecObj& rec, int c) {
        if (!byInvoice) c = collapsedCategory(c);
        const double d = pf.amount.get(rec) - pf.amountDue.get(rec);
        present.add(c);
        if (byInvoice && isNegative(d)) ledgerCredit[c] += d;
        if (isPositive(d)) debit[c] += d;
    });

    addDifference(kFinanceCharge, lf.finchgAmount.get(stmt), lf.finchgAmountDue.get(stmt));
    addDifference(kFeeTax, lf.feeTaxAmount.get(stmt), lf.feeTaxAmountDue.get(stmt));
    addDifference(kExpenseTax, lf.expTaxAmount.get(stmt), lf.expTaxAmountDue.get(stmt));
    addDifference(kAdvanceTax, lf.advTaxAmount.get(stmt), lf.advTaxAmountDue.get(stmt));

    if (!progress) feeBalance = lf.feeAmtPymtLeft.get(stmt) - lf.feeAmtDueProgPd.get(stmt);
    expenseBalance = lf.expenseAmount.get(stmt) - lf.expenseAmountDue.get(stmt);
    advanceBalance = lf.advanceAmount.get(stmt) - lf.advanceAmountDue.get(stmt);
    finChgBalance = lf.finchgAmount.get(stmt) - lf.finchgAmountDue.get(stmt);

    loadArchiveCredits(files);

    refNum = lf.referenceNumber.get(stmt);
    ledgerPos = stmt.seqNo();
}

void StmtInfoForCreditsObj::loadArchiveCredits(EngineFiles& files) {
    const LedgerFields& lf = LedgerFields::get();
    const ArchFields& af = ArchFields::get();
    const data::LedgerRecObj& stmt = files.ledger().record();
    const bool byInvoice = files.raByInvoice();
    const bool progress = lf.progressSw.get(stmt);
    const long stmtDate = lf.date.getNum(stmt);
    const long stmtRef = lf.referenceNumber.get(stmt);

    // Key 2 of the archive: BILL_STMT_NUMBER + CASE_ID.
    data::ArchFileObj& arch = files.arch();
    arch.keyBuilder().reset();
    arch.keyBuilder().appendLong(lf.statementNumber.get(stmt));
    arch.keyBuilder().appendText(lf.caseId.text(stmt));
    for (int more = arch.stepSet(data::kStepFirst); more; more = arch.stepSet(data::kStepNext)) {
        const data::ArchRecObj& line = arch.record();
        const double amount = af.amount.get(line);
        // Only credits of this statement count; the same number on another
        // date is another statement.
        if (af.statementDate.getNum(line) != stmtDate || !isNegative(amount)) continue;

        const int tcodeType = af.tcodeType.get(line);
        const bool ordinary = tcodeType == 0 || tcodeType == 5;
        const char recType = af.recType.get(line);
        int c = 0;
        if (recType == 'F' && ordinary) {
            c = kFirstCategory;
            if (byInvoice) {
                c = af.timekeeper.get(line);
                if (!isTimekeeper(c)) {
                    files.warnBadRecord(
                        arch, line.seqNo(),
                        common::fmt("WARNING: Archive timekeeper out of range skipped Client: %s, "
                                    "Ledger Ref: %ld, Timekeeper: %d",
                                    files.clientCaseId().c_str(), stmtRef, c));
                    continue;
                }
            }
        }
        if (recType == 'C' && ordinary) {
            const char kind = af.expenseAdvance.get(line);
            if (kind == 'E' || kind == 'A') {
                const int costType = af.categoryCostType.get(line);
                if (byInvoice && (costType < 0 || costType > kLastCostType)) {
                    files.warnBadRecord(
                        arch, line.seqNo(),
                        common::fmt("WARNING: Archive cost type out of range skipped Client: %s, "
                                    "Ledger Ref: %ld, Cost Type: %d",
                                    files.clientCaseId().c_str(), stmtRef, costType));
                    continue;
                }
                c = (kind == 'E' ? kFirstExpense : kFirstAdvance) + (byInvoice ? costType : 0);
            }
        }
        if (tcodeType == 9) c = kFinanceCharge;
        // A fee credit of a progress statement is never counted.
        if (progress && isTimekeeper(c)) {
            files.log().writeLine(
                true,
                common::fmt("WARNING: Duplicate Stmt Num/Date for Client: %s, Ledger Ref: %ld",
                            files.clientCaseId().c_str(), stmtRef));
            c = 0;
        }
        if (c != 0) {
            present.add(c);
            archiveCredit[c] += amount;
        }
    }
}

}  // namespace rebuild
