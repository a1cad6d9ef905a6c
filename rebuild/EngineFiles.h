// The files one rebuild run works on, opened when the run starts and closed
// when it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
    // name ledgerDetailName. The ledger and payment-allocation files are
    // opened for reading only: the run keeps its working state in memory,
    // so their backups stay true copies of them whatever happens.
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
    // A ledger in memory of the files' own, which writes its lines to the
    // log at once, and reading the current client into it.
    ClientLedger& clientLedger() { return ownLedger_; }
    void loadClientLedger() { ownLedger_.load(*this); }

    // The run's set of records already warned about.
    WarnedRecords& warned() { return warned_; }

  private:
    std::unique_ptr<ModSeqAsciiFileObj> log_;
    std::unique_ptr<data::ClientFileObj> client_;
    std::unique_ptr<data::LedgerFileObj> ledger_;
    std::unique_ptr<data::RectAllocFileObj> rectAlloc_;
    std::unique_ptr<data::PymtAllocFileObj> pymtAlloc_;
    std::unique_ptr<data::LedgerDetailFileObj> ledgerDetail_;
    std::unique_ptr<data::ArchFileObj> arch_;
    WarnedRecords warned_;
    ClientLedger ownLedger_;
};

}  // namespace rebuild
