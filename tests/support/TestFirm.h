// A small firm's billing data written through the data layer into a fresh
// temporary directory, which is the current directory while the object
// lives: the settings file, clients, ledger entries, payment and receipt
// allocations and archive lines. It reads back the ledger-detail records and
// the rebuild log for checking.
//
//   testsupport::TestFirm firm;
//   firm.addClient("ACME", /*raByInvoice=*/true);
//   uint32_t stmt = firm.addLedger("ACME", 1, 'S', {{"FEE_TAX_AMOUNT", 3.0}});
//   firm.addPymtAlloc("ACME", 1, 4, 100.0);
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/testutil.h"
#include "data/KeyedFileObj.h"

namespace testsupport {

// A field value: integers for codes, switches, integers and day numbers;
// doubles for money and numbers; texts for texts, client ids, one-character
// codes and dates ("mm/dd/yyyy").
using FieldValue = std::variant<long long, double, std::string>;
using FieldSet = std::vector<std::pair<std::string, FieldValue>>;

struct FirmOptions {
    char keyType = 'A';
    int matterLength = 0;
    std::string archivePath;  // relative to the firm's directory; "" = the directory itself
};

struct LedgerDetail {
    uint32_t mainSeqNo = 0;
    uint32_t applyToSeqNo = 0;
    int16_t category = 0;
    double amount = 0.0;
    bool operator==(const LedgerDetail&) const = default;
};

class TestFirm {
  public:
    explicit TestFirm(const FirmOptions& options = {});
    ~TestFirm();
    TestFirm(const TestFirm&) = delete;
    TestFirm& operator=(const TestFirm&) = delete;

    const std::filesystem::path& dir() const { return scratch_.path(); }

    // Any record of a billing file by base name ("m7ledger", ...); returns its
    // serial number (_SEQUENCE_NO).
    uint32_t addRecord(const std::string& baseName, const FieldSet& fields);

    // A client with a ledger (LEDG_REFERENCE_NUM 1 unless fields say otherwise).
    uint32_t addClient(const std::string& caseId, bool raByInvoice, const FieldSet& fields = {});
    // A ledger entry: type 'S' statement, 'P' payment, 'W' write-off.
    uint32_t addLedger(const std::string& caseId, int32_t ref, char type,
                       const FieldSet& fields = {});
    uint32_t addPymtAlloc(const std::string& caseId, int32_t ref, int16_t category, double amount,
                          double amountDue = 0.0);
    uint32_t addRectAlloc(const std::string& caseId, int16_t timekeeper, double billed,
                          double paid);
    // An archive line billed on statement stmtNumber of date stmtDate.
    uint32_t addArchive(const std::string& caseId, int32_t stmtNumber, long stmtDate, double amount,
                        const FieldSet& fields = {});

    // Closes every file the firm holds open (so that another process may
    // open them).
    void close();

    // The ledger-detail records in key order (MAIN_SEQNO, APPLYTO_SEQNO,
    // RECORD_TYPE).
    std::vector<LedgerDetail> ledgerDetails();
    // A money or number field of the record with serial number seqNo.
    double readAmount(const std::string& baseName, uint32_t seqNo, const std::string& field);
    // The rebuild log as it stands ("" when there is none).
    std::string log() const;
    // The log with the header's time and date replaced by "hh:mm XM" and
    // "mm/dd/yy".
    static std::string maskLogTimes(std::string log);

    // Writes one field of rec by name, converting value to the field's type.
    static void setField(data::KeyedRecObj& rec, const std::string& name, const FieldValue& value);

  private:
    data::KeyedFileObj& file(const std::string& baseName);

    testutil::ScratchDir scratch_;
    FirmOptions options_;
    std::map<std::string, std::unique_ptr<data::KeyedFileObj>> files_;
};

}  // namespace testsupport
