// One client's ledger in memory for the rebuild: the entries of the client's
// ledger set in key order (ascending reference number), each with its payment
// allocations in key order and, for a statement the credit phase reads, its
// archived lines; the client's receipt allocations when the client allocates
// receipts by invoice; and what the passes need of the client record. Read
// once per client; the passes then work here and never touch the files, so
// that they can run apart from the thread that reads the files.
//
// The amount-due fields of the entries and allocations are the passes'
// working state: they start as the files hold them and change as payments,
// write-offs and the clean-up are applied. Nothing writes them back: the run
// puts the ledger and payment-allocation files back from their backups at the
// end, so what the passes leave there was never kept.
//
// The log lines the passes write for the client go to the rebuild log at once,
// or, when no log is attached, wait here until the client's records are
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/ClientIdObj.h"
#include "rebuild/Category.h"

namespace rebuild {

class EngineFiles;
class ModSeqAsciiFileObj;

struct AllocRow {
    uint32_t seqNo = 0;
    int category = 0;  // RECORD_TYPE, as stored (may be out of range)
    double amount = 0.0;
    double amountDue = 0.0;
};

struct ReceiptRow {
    uint32_t seqNo = 0;
    int timekeeper = 0;  // RECORD_TYPE, as stored
    double billed = 0.0;
    double paid = 0.0;
};

struct ArchLine {
    uint32_t seqNo = 0;
    char recType = 0;
    char expenseAdvance = 0;
    int timekeeper = 0;
    int tcodeType = 0;
    int costType = 0;
    long statementDate = 0;
    double amount = 0.0;
};

struct LedgerRow {
    uint32_t seqNo = 0;
    int32_t refNum = 0;
    LedgerType type = LedgerType::None;
    bool progress = false;  // PROGRESS_SW
    bool reversed = false;  // REVERSED_PYMT
    int32_t statementNumber = 0;
    long date = 0;
    data::ClientIdObj caseId;  // as the entry stores it
    double feeAmtPymtLeft = 0.0;
    double feeAmtDueProgPd = 0.0;
    double expenseAmount = 0.0;
    double expenseAmountDue = 0.0;
    double advanceAmount = 0.0;
    double advanceAmountDue = 0.0;
    double feeTaxAmount = 0.0;
    double feeTaxAmountDue = 0.0;
    double expTaxAmount = 0.0;
    double expTaxAmountDue = 0.0;
    double advTaxAmount = 0.0;
    double advTaxAmountDue = 0.0;
    double finchgAmount = 0.0;
    double finchgAmountDue = 0.0;
    size_t firstAlloc = 0;  // the entry's allocations in ClientLedger::allocs_
    size_t allocCount = 0;
    size_t firstArch = 0;  // the statement's archived lines in ClientLedger::arch_
    size_t archCount = 0;
};

// The records a warning is given for once per run, by file and serial number.
enum class WarnedFile { PymtAlloc, RectAlloc, Arch };
using WarnedRecords = std::set<std::pair<WarnedFile, uint32_t>>;

class ClientLedger {
  public:
    static constexpr size_t kNoRow = static_cast<size_t>(-1);

    // Reads the ledger set of the files' current client, the client's
    // payment allocations, the archived lines of its statements and (when it
    // allocates receipts by invoice) its receipt allocations, and makes no
    // entry current. Storage is kept from client to client.
    void load(EngineFiles& files);

    size_t size() const { return count_; }
    LedgerRow& row(size_t i) { return rows_[i]; }
    // The entry with reference number ref, or kNoRow.
    size_t find(int32_t ref) const;
    std::span<AllocRow> allocsOf(const LedgerRow& row) {
        return {allocs_.data() + row.firstAlloc, row.allocCount};
    }
    std::span<const ArchLine> archOf(const LedgerRow& row) const {
        return {arch_.data() + row.firstArch, row.archCount};
    }
    std::span<const ReceiptRow> receipts() const { return receipts_; }

    // The entry the loading operations read (the ledger's current record, as
    // the passes see it).
    void setCurrent(size_t i) { current_ = i; }
    LedgerRow& current() { return rows_[current_]; }
    size_t currentIndex() const { return current_; }
    // A progress statement followed, among the client's statements, by one
    // with the same statement number and date.
    bool isDuplicateProgressStmt(size_t i) const;

    // The client record: its CASE_ID as stored and as an id, its
    // receipt-allocation mode, and whether it names a ledger at all.
    const std::string& caseId() const { return caseId_; }
    const data::ClientIdObj& clientId() const { return clientId_; }
    bool raByInvoice() const { return raByInvoice_; }
    bool hasLedgerRef() const { return hasLedgerRef_; }

    // Writes a line to the rebuild log (always: even when the detail lines
    // are off), or keeps it for writeLog when no log is attached.
    void logLine(bool always, std::string text);
    // Writes a forced warning for a record (identified by its file and
    // serial number) whose code the engine cannot use; once per record and
    // run, since the same record is read many times.
    void warnBadRecord(WarnedFile file, uint32_t seqNo, std::string text);
    // True when the category of the payment allocation alloc (of the ledger
    // entry ledgerRef) indexes the category arrays; otherwise warns once and
    // returns false, and the caller skips the allocation.
    bool allocCategoryUsable(const AllocRow& alloc, long ledgerRef);
    // Calls visit(allocation, category) for the allocations of the current
    // entry, in key order, whose category passes allocCategoryUsable for
    // ledgerRef (the entry's reference number).
    template <typename Visit>
    void forEachUsableAlloc(long ledgerRef, Visit&& visit) {
        for (AllocRow& a : allocsOf(current()))
            if (allocCategoryUsable(a, ledgerRef)) visit(a, a.category);
    }

    // Where logLine writes (null: lines are kept) and the run's set of
    // records already warned about.
    void attach(ModSeqAsciiFileObj* log, WarnedRecords* warned) {
        log_ = log;
        warned_ = warned;
    }
    // Writes the kept lines to log, in order, and forgets them.
    void writeLog(ModSeqAsciiFileObj& log);

  private:
    void loadArchive(EngineFiles& files, LedgerRow& stmt);
    void loadReceipts(EngineFiles& files);

    std::vector<LedgerRow> rows_;  // the first count_ are this client's
    size_t count_ = 0;
    std::vector<AllocRow> allocs_;
    std::vector<ArchLine> arch_;
    std::vector<ReceiptRow> receipts_;
    size_t current_ = kNoRow;
    std::string caseId_;
    data::ClientIdObj clientId_;
    bool raByInvoice_ = false;
    bool hasLedgerRef_ = false;
    ModSeqAsciiFileObj* log_ = nullptr;
    WarnedRecords ownWarned_;  // until attach names the run's
    WarnedRecords* warned_ = &ownWarned_;
    std::vector<std::pair<bool, std::string>> kept_;
};

}  // namespace rebuild
