// The files one rebuild run works on, opened when the run starts and closed
// when it ends, and the one place that reports records whose codes fall
// outside the engine's arrays.
#pragma once

#include <cstdint>
#include <functional>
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
#include "rebuild/ModSeqAsciiFileObj.h"

namespace rebuild {

class EngineFiles {
  public:
    // Creates the log (which writes the run header), then the client,
    // ledger, receipt-allocation, payment-allocation, ledger-detail and
    // archive files, in that order.
    EngineFiles();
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
    // Makes the ledger record at seqNo the current position of that set.
    void repositionLedger(uint32_t seqNo);

    // Writes a forced warning for a record (identified by its file and
    // serial number) whose code the engine cannot use; once per record and
    // run, since the same record is read many times.
    void warnBadRecord(const data::KeyedFileObj& file, uint32_t seqNo, const std::string& text);
    // True when category c of the current payment-allocation record (of the
    // ledger entry ledgerRef) indexes the category arrays; otherwise warns
    // once and returns false, and the caller skips the record.
    bool allocCategoryUsable(int c, long ledgerRef);

    // Walks the payment allocations of the ledger's current entry from the
    // first, calling visit with each as the current record (so that visit
    // may update it).
    void forEachAlloc(const std::function<void(data::PymtAllocRecObj&)>& visit);
    // The same walk, calling visit(record, category) only for allocations
    // whose category passes allocCategoryUsable for ledgerRef (the entry's
    // reference number).
    void forEachUsableAlloc(long ledgerRef,
                            const std::function<void(data::PymtAllocRecObj&, int)>& visit);

  private:
    std::unique_ptr<ModSeqAsciiFileObj> log_;
    std::unique_ptr<data::ClientFileObj> client_;
    std::unique_ptr<data::LedgerFileObj> ledger_;
    std::unique_ptr<data::RectAllocFileObj> rectAlloc_;
    std::unique_ptr<data::PymtAllocFileObj> pymtAlloc_;
    std::unique_ptr<data::LedgerDetailFileObj> ledgerDetail_;
    std::unique_ptr<data::ArchFileObj> arch_;
    std::set<std::pair<const data::KeyedFileObj*, uint32_t>> warned_;
};

}  // namespace rebuild
