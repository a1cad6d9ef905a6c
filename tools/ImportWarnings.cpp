/*
 * Gathers the warnings an import gives for rows it accepts but the rebuild would skip or never
 * reach. checkRow is called for each imported record and remembers, in two sets, the upper-cased
 * client ids and the (client, reference) ledger entries it has seen. Later files are checked
 * against those sets, so m7client rows must pass through before m7ledger and m7ledger before
 * m7pymalc, or rows would be flagged wrongly. warn counts every warning by kind but prints only
 * the first kPrintedPerKind of each kind, and summary reports the totals with how many went
 * unlisted.
 */
#include "tools/ImportWarnings.h"

#include <cstring>

#include "common/money.h"
#include "data/ArchFileObj.h"
#include "data/Category.h"
#include "data/ClientFileObj.h"
#include "data/Field.h"
#include "data/LedgerDetailFileObj.h"
#include "data/LedgerFileObj.h"
#include "data/PymtAllocFileObj.h"
#include "data/RectAllocFileObj.h"

namespace tools {

namespace {

// The key text compare folds letters to upper case; so do these sets.
std::string foldedId(const data::ClientIdField& field, const data::MainRecObj& rec) {
    // Only ASCII a to z are folded; every other byte is kept as it is.
    std::string id = field.text(rec);
    for (char& c : id)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return id;
}

std::string ledgerEntry(const std::string& id, int32_t reference) {
    // The NUL separator keeps keys apart that plain joining would merge: client "A1" with
    // reference 2 gives "A1\02", while client "A" with reference 12 gives "A\012".
    return id + '\0' + std::to_string(reference);
}

std::string range(int lo, int hi) {
    return std::to_string(lo) + " to " + std::to_string(hi);
}

}  // namespace

void ImportWarnings::warn(const char* kind, const std::string& csvFile, long line,
                          const char* field, const std::string& message) {
    // Every warning is counted, including those past the print limit of its kind, so summary can
    // report the unlisted ones.
    ++count_;
    if (++perKind_[kind] > kPrintedPerKind) return;
    out_ << "warning: " << csvFile << ": line " << line << ": field " << field << ": " << message
         << "\n";
}

void ImportWarnings::checkRow(const std::string& baseName, const data::KeyedRecObj& rec,
                              const std::string& csvFile, long line) {
    // Function-local statics are built once, on the first call, and reused for every later row.
    static const std::string categories = range(data::kFirstCategory, data::kLastCategory);
    if (baseName == data::kClientFileName) {
        static const data::ClientIdField kCaseId(data::ClientRecObj::fileDef(), "CASE_ID");
        clients_.insert(foldedId(kCaseId, rec));
    } else if (baseName == data::kLedgerFileName) {
        static const data::ClientIdField kCaseId(data::LedgerRecObj::fileDef(), "CASE_ID");
        static const data::LongField kReference(data::LedgerRecObj::fileDef(), "REFERENCE_NUMBER");
        const std::string id = foldedId(kCaseId, rec);
        // The ledger entry is recorded even when its client is unknown, so allocations pointing at
        // it do not draw a second warning.
        ledgerEntries_.insert(ledgerEntry(id, kReference.get(rec)));
        if (!clients_.contains(id))
            warn("ledger rows of no client", csvFile, line, "CASE_ID",
                 "client \"" + kCaseId.text(rec) +
                     "\" is not in m7client; the rebuild never visits this row");
    } else if (baseName == data::kPymtAllocFileName) {
        static const data::ClientIdField kCaseId(data::PymtAllocRecObj::fileDef(), "CASE_ID");
        static const data::LongField kReference(data::PymtAllocRecObj::fileDef(),
                                                "REFERENCE_NUMBER");
        static const data::ShortField kType(data::PymtAllocRecObj::fileDef(), "RECORD_TYPE");
        // The category and the ledger reference are checked separately, so one allocation row can
        // give two warnings.
        const int category = kType.get(rec);
        if (!data::isValidCategory(category))
            warn("allocation categories out of range", csvFile, line, "RECORD_TYPE",
                 "category " + std::to_string(category) + " is outside " + categories +
                     "; the rebuild skips the row (\"Allocation category out of range "
                     "skipped\")");
        const int32_t reference = kReference.get(rec);
        if (!ledgerEntries_.contains(ledgerEntry(foldedId(kCaseId, rec), reference)))
            warn("allocations of no ledger entry", csvFile, line, "REFERENCE_NUMBER",
                 "client \"" + kCaseId.text(rec) + "\" has no ledger entry " +
                     std::to_string(reference) + " in m7ledger; the rebuild never reads this row");
    } else if (baseName == data::kLedgerDetailFileName) {
        static const data::ShortField kType(data::LedgerDetailRecObj::fileDef(), "RECORD_TYPE");
        const int category = kType.get(rec);
        if (!data::isValidCategory(category))
            warn("ledger-detail categories out of range", csvFile, line, "RECORD_TYPE",
                 "category " + std::to_string(category) + " is outside " + categories);
    } else if (baseName == data::kRectAllocFileName) {
        static const data::ShortField kType(data::RectAllocRecObj::fileDef(), "RECORD_TYPE");
        const int timekeeper = kType.get(rec);
        // Only the lower bound is checked for receipt allocations; high values such as 1000 pass.
        if (timekeeper < data::kFirstCategory)
            warn("receipt-allocation timekeepers out of range", csvFile, line, "RECORD_TYPE",
                 "timekeeper " + std::to_string(timekeeper) +
                     " is below 1; the rebuild skips the row (\"Receipt allocation timekeeper "
                     "out of range skipped\")");
    } else if (baseName == data::kArchFileName) {
        // Only the credit lines of ordinary fee and cost lines are read.
        static const data::FileDefObject& def = data::ArchRecObj::fileDef();
        static const data::MoneyField kAmount(def, "AMOUNT");
        static const data::CharField kRecType(def, "REC_TYPE");
        static const data::ShortField kTcodeType(def, "TCODE_TYPE");
        static const data::ShortField kTimekeeper(def, "TIMEKEEPER");
        static const data::CharField kExpenseAdvance(def, "EXPENSE_ADVANCE");
        static const data::ShortField kCostType(def, "CATEGORY_COST_TYPE");
        const int tcodeType = kTcodeType.get(rec);
        // Only credits are examined: a negative amount with TCODE_TYPE 0 or 5; any other archive
        // line returns without a warning.
        if (!common::isNegative(kAmount.get(rec)) || !(tcodeType == 0 || tcodeType == 5)) return;
        const char recType = kRecType.get(rec);
        const char kind = kExpenseAdvance.get(rec);
        if (recType == 'F' && !data::isTimekeeper(kTimekeeper.get(rec)))
            warn("archive timekeepers out of range", csvFile, line, "TIMEKEEPER",
                 "timekeeper " + std::to_string(kTimekeeper.get(rec)) +
                     " of a fee credit is "
                     "outside 1 to 999; for a client allocated by invoice the rebuild skips the "
                     "credit (\"Archive timekeeper out of range skipped\")");
        // Cost types are checked only for cost credits whose EXPENSE_ADVANCE is E or A, and both
        // bounds apply: 0 and 9 pass, 12 warns.
        if (recType == 'C' && (kind == 'E' || kind == 'A') &&
            (kCostType.get(rec) < 0 || kCostType.get(rec) > data::kLastCostType))
            warn("archive cost types out of range", csvFile, line, "CATEGORY_COST_TYPE",
                 "cost type " + std::to_string(kCostType.get(rec)) +
                     " of a cost credit is "
                     "outside 0 to 9; for a client allocated by invoice the rebuild skips the "
                     "credit (\"Archive cost type out of range skipped\")");
    }
}

std::string ImportWarnings::summary() const {
    // With no warnings the summary is empty, so callers can print it only when it is not.
    if (count_ == 0) return "";
    std::string s = std::to_string(count_) + (count_ == 1 ? " warning" : " warnings");
    std::string kinds;
    // Each kind gives its count and name; a kind that went over the print limit also says how many
    // of its warnings were not listed.
    for (const auto& [kind, n] : perKind_)
        kinds += (kinds.empty() ? "" : ", ") + std::to_string(n) + " " + kind +
                 (n > kPrintedPerKind ? " (" + std::to_string(n - kPrintedPerKind) + " not listed)"
                                      : "");
    return s + ": " + kinds;
}

}  // namespace tools
