// The files one rebuild run works on, opened when the run starts and closed
// when it ends, and the one place that reports records whose codes fall
// outside the engine's arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "data/ArchFileObj.h"
#include "data/ClientFileObj.h"
#include "data/ClientIdObj.h"
#include "data/LedgerDetailFileObj.h"
#include "data/LedgerFileObj.h"
#include "data/PymtAllocFileObj.h"
#include "data/RectAllocFileObj.h"
#include "rebuild/ClientLedger.h"
#include "rebuild/ModSeqAsciiFileObj.h"

namespace rebuild {

class EngineFiles {
  public:
    // Creates the log (which writes the run header), then the client,
    // ledger, receipt-allocation, payment-allocation, ledger-detail and
    // archive files, in that order; the ledger-detail file under the base
    // name ledgerDetailName.
    explicit EngineFiles(const std::string& ledgerDetailName = data::kLedgerDetailFileName,
                         const std::string& logName = kRebuildLogName);
    // Closes the log first, then the data files, each before its parent.
    ~EngineFiles();
    EngineFiles(const EngineFiles&) = delete;
    EngineFiles& operator=(const EngineFiles&) = delete;

    ModSeqAsciiFileObj& log() { return *log_; }
    data::ClientFileObj& client() { return *client_; }
    data::LedgerFileObj& ledger() { return *ledger_; }
    data::RectAllocFileObj& rectAlloc() { return *rectAlloc_; }
    data::PymtAllocFileObj& pymtAlloc() { return *pymtAlloc_; }
    data::LedgerDetailFileObj& ledgerDetail() { return *ledgerDetail_; }
    data::ArchFileObj& arch() { return *arch_; }

    // The current client's CASE_ID as stored, and its receipt-allocation mode.
    std::string clientCaseId();
    data::ClientIdObj clientId();
    bool raByInvoice();

    // Makes current the keys a run works with: archive set slot 0 by key 2,
    // clients, payment allocations and ledger details by key 1.
    void selectRunKeys();
    // Selects saved-set slot 0 and key 1 of the ledger with the current
    // client's CASE_ID as the set prefix.
    void selectClientLedgerSet();
    // The current client's ledger in memory, which the passes work on: the
    // files' own, or the one given to useClientLedger.
    ClientLedger& clientLedger() { return *clientLedger_; }
    void useClientLedger(ClientLedger& ledger) { clientLedger_ = &ledger; }
    // Reads the current client's ledger into clientLedger().
    void loadClientLedger() { clientLedger_->load(*this); }

    // Writes a forced warning for a record (identified by its file and
    // serial number) whose code the engine cannot use; once per record and
    // run, since the same record is read many times.
    void warnBadRecord(const data::KeyedFileObj& file, uint32_t seqNo, const std::string& text);
    // True when the category of the payment allocation alloc (of the ledger
    // entry ledgerRef) indexes the category arrays; otherwise warns once and
    // returns false, and the caller skips the allocation.
    bool allocCategoryUsable(const AllocRow& alloc, long ledgerRef);

    // Calls visit(allocation, category) for the allocations of the client
    // ledger's current entry, in key order, whose category passes
    // allocCategoryUsable for ledgerRef (the entry's reference number).
    template <typename Visit>
    void forEachUsableAlloc(long ledgerRef, Visit&& visit) {
        for (AllocRow& a : clientLedger_->allocsOf(clientLedger_->current()))
            if (allocCategoryUsable(a, ledgerRef)) visit(a, a.category);
    }

  private:
    std::unique_ptr<ModSeqAsciiFileObj> log_;
    std::unique_ptr<data::ClientFileObj> client_;
    std::unique_ptr<data::LedgerFileObj> ledger_;
    std::unique_ptr<data::RectAllocFileObj> rectAlloc_;
    std::unique_ptr<data::PymtAllocFileObj> pymtAlloc_;
    std::unique_ptr<data::LedgerDetailFileObj> ledgerDetail_;
    std::unique_ptr<data::ArchFileObj> arch_;
    std::set<std::pair<const data::KeyedFileObj*, uint32_t>> warned_;
    ClientLedger ownLedger_;
    ClientLedger* clientLedger_ = &ownLedger_;
};

}  // namespace rebuild
