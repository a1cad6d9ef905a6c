// What an import takes but reports: rows the rebuild skips or cannot place
// (a category out of its range, a ledger row of a client the client file
// does not hold, an allocation of a ledger entry the ledger does not hold).
// Damaged real data holds such rows and the rebuild has a rule for each, so
// they are imported; each is named with its file, line and field, so that
// nothing the rebuild will leave out goes unmentioned.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <unordered_set>

#include "data/KeyedRecObj.h"

namespace tools {

class ImportWarnings {
  public:
    // Lines go to out: each warning while there are few of its kind, then
    // only a count in the summary.
    explicit ImportWarnings(std::ostream& out) : out_(out) {}

    // Checks one row of the billing file baseName, parsed into rec, read
    // from line `line` of csvFile. Files come in the import's order, so the
    // clients and ledger entries are known before the rows that refer to
    // them.
    void checkRow(const std::string& baseName, const data::KeyedRecObj& rec,
                  const std::string& csvFile, long line);

    long count() const { return count_; }
    // "N warnings" with the count of each kind beyond those printed; empty
    // when there were none.
    std::string summary() const;

    // Warnings of one kind printed in full before only counting.
    static constexpr long kPrintedPerKind = 20;

  private:
    void warn(const char* kind, const std::string& csvFile, long line, const char* field,
              const std::string& message);

    std::ostream& out_;
    long count_ = 0;
    std::map<std::string, long> perKind_;
    std::unordered_set<std::string> clients_;        // client ids, letters folded
    std::unordered_set<std::string> ledgerEntries_;  // client id + reference number
};

}  // namespace tools
