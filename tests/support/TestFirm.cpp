#include "tests/support/TestFirm.h"

#include <stdexcept>

#include "common/DateObject.h"
#include "data/ArchFileObj.h"
#include "data/CustomFileObj.h"
#include "data/Field.h"
#include "data/FieldDef.h"
#include "data/FileRegistry.h"
#include "data/Settings.h"
#include "data/vxkdfile.h"

namespace testsupport {

namespace {

long long asInteger(const FieldValue& v, const std::string& name) {
    if (auto i = std::get_if<long long>(&v)) return *i;
    throw std::invalid_argument("field " + name + " needs an integer");
}

double asNumber(const FieldValue& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<long long>(&v)) return static_cast<double>(*i);
    throw std::invalid_argument("money or number field given a text");
}

std::string asText(const FieldValue& v, const std::string& name) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    throw std::invalid_argument("field " + name + " needs a text");
}

void writeSettings(const FirmOptions& options) {
    data::CustomFileObj settings;
    data::CustomRecObj& rec = settings.record();
    const data::FileDefObject& def = data::CustomRecObj::fileDef();
    data::TextField(def, "SYSTEM_ID").set(rec, data::kDataSignature);
    data::CharField(def, "KEY_TYPE").set(rec, options.keyType);
    data::ShortField(def, "MATTER_LENGTH").set(rec, static_cast<int16_t>(options.matterLength));
    data::TextField(def, "ARCHIVE_PATH").set(rec, options.archivePath);
    settings.writeRecord();
}

}  // namespace

TestFirm::TestFirm(const FirmOptions& options) : options_(options) {
    if (!options_.archivePath.empty())
        std::filesystem::create_directories(scratch_.path() / options_.archivePath);
    writeSettings(options_);
    // What start-up takes from the settings file, installed directly so that
    // tests need not go through the run procedure.
    data::installClientIdRules(options_.keyType, options_.matterLength);
    data::setArchivePath(options_.archivePath);
    data::setSensitiveCaseBypass(true);
    if (!data::databaseInitialized()) data::initializeDatabase();
}

TestFirm::~TestFirm() {
    close();
}

void TestFirm::close() {
    files_.clear();
}

data::KeyedFileObj& TestFirm::file(const std::string& baseName) {
    auto it = files_.find(baseName);
    if (it != files_.end()) return *it->second;
    const data::BillingFileInfo* info = data::findBillingFile(baseName);
    if (!info) throw std::invalid_argument("not a billing file: " + baseName);
    const std::string name =
        info->inArchivePath ? data::ArchFileObj::archiveFileName(data::archivePath()) : baseName;
    auto obj = std::make_unique<data::KeyedFileObj>(*info->def, name, info->openFlags);
    return *files_.emplace(baseName, std::move(obj)).first->second;
}

void TestFirm::setField(data::KeyedRecObj& rec, const std::string& name, const FieldValue& value) {
    const data::FileDefObject& def = *rec.layout();
    const data::FieldInfo& info = def.fieldByName(name);
    const char* n = info.name;
    switch (info.type) {
        case data::kFixedText:
            data::TextField(def, n).set(rec, asText(value, name));
            break;
        case data::kCharCode: {
            const std::string s = asText(value, name);
            data::CharField(def, n).set(rec, s.empty() ? '\0' : s[0]);
            break;
        }
        case data::kSwitch:
            data::SwitchField(def, n).setRaw(rec, static_cast<uint8_t>(asInteger(value, name)));
            break;
        case data::kShortInt:
            data::ShortField(def, n).set(rec, static_cast<int16_t>(asInteger(value, name)));
            break;
        case data::kLongInt:
            data::LongField(def, n).set(rec, static_cast<int32_t>(asInteger(value, name)));
            break;
        case data::kNumber:
            data::NumberField(def, n).set(rec, asNumber(value));
            break;
        case data::kMoney:
            data::MoneyField(def, n).set(rec, asNumber(value));
            break;
        case data::kDate:
            if (auto s = std::get_if<std::string>(&value))
                data::DateField(def, n).setNum(rec, common::DateObject::dateStrToNum(*s));
            else
                data::DateField(def, n).setNum(rec, static_cast<long>(asInteger(value, name)));
            break;
        case data::kClientId:
            data::ClientIdField(def, n).set(rec, asText(value, name));
            break;
        default:
            throw std::invalid_argument("field " + name + " cannot be set by the test firm");
    }
}

uint32_t TestFirm::addRecord(const std::string& baseName, const FieldSet& fields) {
    data::KeyedFileObj& f = file(baseName);
    data::KeyedRecObj& rec = f.defaultRecord();
    rec.initializeRecord();
    for (const auto& [name, value] : fields) setField(rec, name, value);
    if (!f.addRecord()) throw std::runtime_error("duplicate key adding to " + baseName);
    return f.getCurrSeqNo();
}

uint32_t TestFirm::addClient(const std::string& caseId, bool raByInvoice, const FieldSet& fields) {
    FieldSet all{{"CASE_ID", caseId},
                 {"RA_BY_INVOICE", static_cast<long long>(raByInvoice)},
                 {"LEDG_REFERENCE_NUM", 1LL}};
    all.insert(all.end(), fields.begin(), fields.end());
    return addRecord("m7client", all);
}

uint32_t TestFirm::addLedger(const std::string& caseId, int32_t ref, char type,
                             const FieldSet& fields) {
    FieldSet all{{"CASE_ID", caseId},
                 {"REFERENCE_NUMBER", static_cast<long long>(ref)},
                 {"RECORD_TYPE", std::string(1, type)}};
    all.insert(all.end(), fields.begin(), fields.end());
    return addRecord("m7ledger", all);
}

uint32_t TestFirm::addPymtAlloc(const std::string& caseId, int32_t ref, int16_t category,
                                double amount, double amountDue) {
    return addRecord("m7pymalc", {{"CASE_ID", caseId},
                                  {"REFERENCE_NUMBER", static_cast<long long>(ref)},
                                  {"RECORD_TYPE", static_cast<long long>(category)},
                                  {"AMOUNT", amount},
                                  {"AMOUNT_DUE", amountDue}});
}

uint32_t TestFirm::addRectAlloc(const std::string& caseId, int16_t timekeeper, double billed,
                                double paid) {
    return addRecord("m7rctalc", {{"CASE_ID", caseId},
                                  {"RECORD_TYPE", static_cast<long long>(timekeeper)},
                                  {"TD_AMT_BILLED", billed},
                                  {"TD_AMT_PAID", paid}});
}

uint32_t TestFirm::addArchive(const std::string& caseId, int32_t stmtNumber, long stmtDate,
                              double amount, const FieldSet& fields) {
    FieldSet all{{"CASE_ID", caseId},
                 {"BILL_STMT_NUMBER", static_cast<long long>(stmtNumber)},
                 {"STATEMENT_DATE", static_cast<long long>(stmtDate)},
                 {"AMOUNT", amount}};
    all.insert(all.end(), fields.begin(), fields.end());
    return addRecord("m7arch", all);
}

std::vector<LedgerDetail> TestFirm::ledgerDetails() {
    data::KeyedFileObj& f = file("m7ldgdet");
    const data::FileDefObject& def = f.fileDef();
    const data::LongField mainSeqNo(def, "MAIN_SEQNO");
    const data::LongField applyToSeqNo(def, "APPLYTO_SEQNO");
    const data::ShortField recordType(def, "RECORD_TYPE");
    const data::MoneyField amount(def, "AMOUNT");
    std::vector<LedgerDetail> out;
    f.selectKey(1);
    f.resetPosition();
    for (int more = f.stepRecord(data::kStepFirst); more; more = f.stepRecord(data::kStepNext)) {
        const data::KeyedRecObj& rec = f.defaultRecord();
        out.push_back({static_cast<uint32_t>(mainSeqNo.get(rec)),
                       static_cast<uint32_t>(applyToSeqNo.get(rec)), recordType.get(rec),
                       amount.get(rec)});
    }
    return out;
}

double TestFirm::readAmount(const std::string& baseName, uint32_t seqNo, const std::string& field) {
    data::KeyedFileObj& f = file(baseName);
    if (!f.readSeqNo(seqNo)) throw std::runtime_error("no record " + std::to_string(seqNo));
    const data::FileDefObject& def = f.fileDef();
    const data::FieldInfo& info = def.fieldByName(field);
    if (info.type == data::kMoney) return data::MoneyField(def, info.name).get(f.defaultRecord());
    return data::NumberField(def, info.name).get(f.defaultRecord());
}

std::string TestFirm::log() const {
    return testutil::readFile((scratch_.path() / "rebldLdg.log").string());
}

std::string TestFirm::maskLogTimes(std::string log) {
    static const std::string marker = "option run at ";
    // "hh:mm XM on mm/dd/yy" follows the marker.
    for (size_t pos = log.find(marker); pos != std::string::npos; pos = log.find(marker, pos)) {
        pos += marker.size();
        if (pos + 20 > log.size()) break;
        log.replace(pos, 20, "hh:mm XM on mm/dd/yy");
    }
    return log;
}

}  // namespace testsupport
