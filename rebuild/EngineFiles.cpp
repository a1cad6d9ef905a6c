/*
 * Opens the run's log and data files in a fixed order, giving each child file its parent's object,
 * and closes them in an order that releases the log first and every child before its parent. It
 * also reads the current client's fields through the field table and selects the keys and saved
 * set that the run reads by.
 */
#include "rebuild/EngineFiles.h"

#include "rebuild/fields.h"

namespace rebuild {

EngineFiles::EngineFiles(const std::string& ledgerDetailName, const std::string& logName)
    // Every file but the new ledger detail is only read: opened so, each is
    // read through a map of it, and none can change by mistake.
    : log_(std::make_unique<ModSeqAsciiFileObj>(logName)),
      client_(std::make_unique<data::ClientFileObj>(data::kOpenReadOnly)),
      ledger_(std::make_unique<data::LedgerFileObj>(*client_, data::kOpenReadOnly)),
      rectAlloc_(std::make_unique<data::RectAllocFileObj>(*client_, data::kOpenReadOnly)),
      pymtAlloc_(std::make_unique<data::PymtAllocFileObj>(*ledger_, data::kOpenReadOnly)),
      ledgerDetail_(std::make_unique<data::LedgerDetailFileObj>(ledgerDetailName, 0)),
      arch_(std::make_unique<data::ArchFileObj>(data::kOpenReadOnly)) {
    // The files' own ledger writes its lines to this log at once and shares the run's set of
    // records already warned about.
    ownLedger_.attach(log_.get(), &warned_);
}

// Without these resets the members would be destroyed in reverse declaration order, archive first
// and log last; the explicit resets move the log to the front.
EngineFiles::~EngineFiles() {
    log_.reset();
    arch_.reset();
    ledgerDetail_.reset();
    pymtAlloc_.reset();
    rectAlloc_.reset();
    ledger_.reset();
    client_.reset();
}

// Reads from the client file's current record, so the result follows whichever client the file is
// positioned on.
std::string EngineFiles::clientCaseId() {
    return ClientFields::get().caseId.text(client_->record());
}

data::ClientIdObj EngineFiles::clientId() {
    return ClientFields::get().caseId.get(client_->record());
}

bool EngineFiles::raByInvoice() {
    return ClientFields::get().raByInvoice.get(client_->record());
}

void EngineFiles::selectRunKeys() {
    arch_->changeSet(0);
    arch_->selectKey(2);
    client_->selectKey(1);
    pymtAlloc_->selectKey(1);
    ledgerDetail_->selectKey(1);
}

void EngineFiles::selectClientLedgerSet() {
    ledger_->changeSet(0);
    ledger_->selectKey(1);
    // The builder is reset so that the prefix holds only this client's CASE_ID as stored.
    ledger_->keyBuilder().reset();
    ledger_->keyBuilder().appendText(clientCaseId());
}

}  // namespace rebuild
