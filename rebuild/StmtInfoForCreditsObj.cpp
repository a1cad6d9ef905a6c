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
    ClientLedger& book = files.clientLedger();
    const LedgerRow& stmt = book.current();
    for (size_t i = book.currentIndex() + 1; i < book.size(); ++i) {
        const LedgerRow& next = book.row(i);
        if (next.type != LedgerType::Statement) continue;
        return next.statementNumber == stmt.statementNumber && next.date == stmt.date;
    }
    return false;
}

void StmtInfoForCreditsObj::load(EngineFiles& files) {
    MK_TRACE("StmtInfoForCreditsObj::load");
    present.clear(ledgerCredit, debit, archiveCredit);
    feeBalance = expenseBalance = advanceBalance = finChgBalance = 0.0;
    refNum = 0;
    ledgerPos = 0;

    const LedgerRow& stmt = files.clientLedger().current();
    if (stmt.progress && isDuplicateProgressStmt(files)) {
        refNum = stmt.refNum;
        ledgerPos = stmt.seqNo;
        addDifference(kFeeTax, stmt.feeTaxAmount, stmt.feeTaxAmountDue);
        return;
    }

    const bool byInvoice = files.raByInvoice();
    files.forEachUsableAlloc(stmt.refNum, [&](const AllocRow& alloc, int c) {
        if (!byInvoice) c = collapsedCategory(c);
        const double d = alloc.amount - alloc.amountDue;
        present.add(c);
        if (byInvoice && isNegative(d)) ledgerCredit[c] += d;
        if (isPositive(d)) debit[c] += d;
    });

    addDifference(kFinanceCharge, stmt.finchgAmount, stmt.finchgAmountDue);
    addDifference(kFeeTax, stmt.feeTaxAmount, stmt.feeTaxAmountDue);
    addDifference(kExpenseTax, stmt.expTaxAmount, stmt.expTaxAmountDue);
    addDifference(kAdvanceTax, stmt.advTaxAmount, stmt.advTaxAmountDue);

    if (!stmt.progress) feeBalance = stmt.feeAmtPymtLeft - stmt.feeAmtDueProgPd;
    expenseBalance = stmt.expenseAmount - stmt.expenseAmountDue;
    advanceBalance = stmt.advanceAmount - stmt.advanceAmountDue;
    finChgBalance = stmt.finchgAmount - stmt.finchgAmountDue;

    loadArchiveCredits(files);

    refNum = stmt.refNum;
    ledgerPos = stmt.seqNo;
}

void StmtInfoForCreditsObj::loadArchiveCredits(EngineFiles& files) {
    const ArchFields& af = ArchFields::get();
    const LedgerRow& stmt = files.clientLedger().current();
    const bool byInvoice = files.raByInvoice();
    const bool progress = stmt.progress;
    const long stmtDate = stmt.date;
    const long stmtRef = stmt.refNum;

    // Key 2 of the archive: BILL_STMT_NUMBER + CASE_ID.
    data::ArchFileObj& arch = files.arch();
    arch.keyBuilder().reset();
    arch.keyBuilder().appendLong(stmt.statementNumber);
    arch.keyBuilder().appendText(stmt.caseId.text());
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
