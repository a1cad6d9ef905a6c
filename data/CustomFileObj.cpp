/*
 * Reads the settings file: defines its record layout, loads its single record, upgrades a record
 * of the old length in place, and installs the settings that other code reads. readCustomFile is
 * the entry point. It returns -1 when the file is missing or empty. When SYSTEM_ID differs from
 * kDataSignature, it shows a message and returns 1. Otherwise it installs the client-id rules,
 * archive path, prompts and sales-tax settings and returns 0. Named field accessors are
 * function-local statics resolved once against the shared layout. The settings file is closed
 * before the sales-tax file is opened.
 */
#include "data/CustomFileObj.h"

#include <cctype>
#include <cstring>

#include "common/trace.h"
#include "common/ui.h"
#include "data/Field.h"
#include "data/Settings.h"
#include "data/vxfile.h"

namespace data {

namespace {

// The settings record. Fields this program does not know by name are kept
// as reserved fields so that every offset stays where the data has it.
const FieldDef kFields[] = {
    {"SYSTEM_ID", kFixedText, 9},
    {"KEY_TYPE", kCharCode, 1},
    {"MATTER_LENGTH", kShortInt, 2},
    {"BEGIN_REPORT_MONTH", kShortInt, 2},
    {"CLIENT_PROMPT", kFixedText, 16},
    {"TIMEKEEPER_PROMPT", kFixedText, 16},
    {"PHONE1_PROMPT", kFixedText, 11},
    {"PHONE2_PROMPT", kFixedText, 11},
    {"PHONE3_PROMPT", kFixedText, 11},
    {"PHONE4_PROMPT", kFixedText, 11},
    {"EMAIL_PROMPT", kFixedText, 11},
    {"AUTO_SPELL_CHECK", kSwitch, 1},
    {"FEE_VERIFICATION", kSwitch, 1},
    {"COST_VERIFICATION", kSwitch, 1},
    {"PYMT_VERIFICATION", kSwitch, 1},
    {"FUND_VERIFICATION", kSwitch, 1},
    {"VERIF_DELETE", kSwitch, 1},
    {"EDIT_RECEIPT_ALLOC", kSwitch, 1},
    {"EDIT_LEDGER", kSwitch, 1},
    {"ARCHIVE_PATH", kFixedText, 261},
    {"INTEGRATION_SW1", kSwitch, 1},
    {"INTEGRATION_SW2", kSwitch, 1},
    {"INTEGRATION_SW3", kSwitch, 1},
    {"INTEGRATION_SW4", kSwitch, 1},
    {"INTEGRATION_SW5", kSwitch, 1},
    {"INTEGRATION_SW6", kSwitch, 1},
    {"INTEGRATION_ID", kLongInt, 4},
    {"INTEGRATION_CODE", kCharCode, 1},
    {"TIMER_MINIMUM", kShortInt, 2},
    {"TIMER_INCREMENT", kShortInt, 2},
    {"NUMBERING_LEVEL", kShortInt, 2},
    {"AGE_CATEGORY1", kShortInt, 2},
    {"AGE_CATEGORY2", kShortInt, 2},
    {"AGE_CATEGORY3", kShortInt, 2},
    {"AGE_CATEGORY4", kShortInt, 2},
    {"AGE_CATEGORY5", kShortInt, 2},
    {"FEE_TAX_SW", kSwitch, 1},
    {"EXP_TAX_SW", kSwitch, 1},
    {"ADV_TAX_SW", kSwitch, 1},
    {"TAX_RATE1", kNumber, 8},
    {"TAX_RATE2", kNumber, 8},
    {"TAX_RATE3", kNumber, 8},
    {"TAX_RATE4", kNumber, 8},
    {"TAX_RATE5", kNumber, 8},
    {"TAX_RATE6", kNumber, 8},
    {"TAX_RATE7", kNumber, 8},
    {"TAX_RATE8", kNumber, 8},
    {"TAX_RATE9", kNumber, 8},
    {"FINANCE_CHARGE", kSwitch, 1},
    {"FINCHG_ON_FINCHG", kSwitch, 1},
    {"FINCHG_RATE1", kNumber, 8},
    {"FINCHG_RATE2", kNumber, 8},
    {"FINCHG_RATE3", kNumber, 8},
    {"FINCHG_RATE4", kNumber, 8},
    {"FINCHG_RATE5", kNumber, 8},
    {"CLIENT_ON_COVER", kSwitch, 1},
    {"RESERVED_BILLING01", kShortInt, 2},
    {"RESERVED_BILLING02", kShortInt, 2},
    {"RESERVED_BILLING03", kShortInt, 2},
    {"RESERVED_BILLING04", kShortInt, 2},
    {"RESERVED_BILLING05", kShortInt, 2},
    {"RESERVED_BILLING06", kShortInt, 2},
    {"RESERVED_BILLING07", kShortInt, 2},
    {"RESERVED_BILLING08", kShortInt, 2},
    {"RESERVED_BILLING09", kShortInt, 2},
    {"RESERVED_BILLING10", kShortInt, 2},
    {"RESERVED_BILLING11", kShortInt, 2},
    {"RESERVED_BILLING12", kShortInt, 2},
    {"RESERVED_BILLING13", kShortInt, 2},
    {"RESERVED_BILLING14", kShortInt, 2},
    {"RESERVED_BILLING15", kShortInt, 2},
    {"RESERVED_BILLING16", kShortInt, 2},
    {"RESERVED_BILLING17", kShortInt, 2},
    {"RESERVED_BILLING18", kShortInt, 2},
    {"RESERVED_BILLING19", kShortInt, 2},
    {"RESERVED_BILLING20", kShortInt, 2},
    {"RESERVED_BILLING21", kShortInt, 2},
    {"RESERVED_BILLING22", kShortInt, 2},
    {"RESERVED_BILLING23", kShortInt, 2},
    {"RESERVED_BILLING24", kShortInt, 2},
    {"RESERVED_BILLING25", kShortInt, 2},
    {"RESERVED_BILLING26", kShortInt, 2},
    {"RESERVED_BILLING27", kShortInt, 2},
    {"RESERVED_BILLING28", kShortInt, 2},
    {"RESERVED_BILLING29", kShortInt, 2},
    {"RESERVED_BILLING30", kLongInt, 4},
    {"RESERVED_BILLING31", kLongInt, 4},
    {"RESERVED_BILLING32", kLongInt, 4},
    {"RESERVED_BILLING33", kLongInt, 4},
    {"RESERVED_BILLING34", kLongInt, 4},
    {"RESERVED_BILLING35", kLongInt, 4},
    {"RESERVED_BILLING36", kLongInt, 4},
    {"TRUST_INTEGRATION", kCharCode, 1},
    {"AUTO_FEE_TCODE", kShortInt, 2},
    {"AUTO_COST_TCODE", kShortInt, 2},
    {"AUTO_EXP_TCODE", kShortInt, 2},
    {"AUTO_ADV_TCODE", kShortInt, 2},
    {"AUTO_ALL_TCODE", kShortInt, 2},
    {"FUND_BAL_ONLY_STMT", kSwitch, 1},
    {"FUND_BAL_ONLY_WIPS", kSwitch, 1},
    {"FUND_BILL_INCREMENT", kShortInt, 2},
    {"HEADING_LINE1", kFixedText, 121},
    {"HEADING_LINE2", kFixedText, 121},
    {"HEADING_LINE3", kFixedText, 121},
    {"HEADING_LINE4", kFixedText, 121},
    {"HEADING_LINE5", kFixedText, 121},
    {"HEADING_LINE6", kFixedText, 121},
    {"HEADING_LINE7", kFixedText, 121},
    {"HEADING_LINE8", kFixedText, 121},
    {"HEADING_LINE9", kFixedText, 121},
    {"ENDING_MSG", kFixedText, 501},
    {"LINE1", kFixedText, 101},
    {"LINE2", kFixedText, 101},
    {"LINE3", kFixedText, 101},
    {"LINE4", kFixedText, 101},
    {"LINE5", kFixedText, 101},
    {"LINE6", kFixedText, 101},
    {"LINE7", kFixedText, 101},
    {"LINE8", kFixedText, 101},
    {"LINE9", kFixedText, 101},
    {"LINE10", kFixedText, 101},
    {"LINE11", kFixedText, 101},
    {"LINE12", kFixedText, 101},
    {"LINE13", kFixedText, 101},
    {"LINE14", kFixedText, 101},
    {"LINE15", kFixedText, 101},
    {"LINE16", kFixedText, 101},
    {"LINE17", kFixedText, 101},
    {"LINE18", kFixedText, 101},
    {"LINE19", kFixedText, 101},
    {"LINE20", kFixedText, 101},
    {"LINE21", kFixedText, 101},
    {"LINE22", kFixedText, 101},
    {"LINE23", kFixedText, 101},
    {"LINE24", kFixedText, 101},
    {"LINE25", kFixedText, 101},
    {"LINE26", kFixedText, 101},
    {"LINE27", kFixedText, 101},
    {"LINE28", kFixedText, 101},
    {"LINE29", kFixedText, 101},
    {"LINE30", kFixedText, 101},
    {"LINE31", kFixedText, 101},
    {"LINE32", kFixedText, 101},
    {"LINE33", kFixedText, 101},
    {"LINE34", kFixedText, 101},
    {"LINE35", kFixedText, 101},
    {"LINE36", kFixedText, 101},
    {"LINE37", kFixedText, 101},
    {"LINE38", kFixedText, 101},
    {"LINE39", kFixedText, 101},
    {"LINE40", kFixedText, 101},
    {"LINE41", kFixedText, 101},
    {"LINE42", kFixedText, 101},
    {"LINE43", kFixedText, 101},
    {"LINE44", kFixedText, 101},
    {"LINE45", kFixedText, 101},
    {"LINE46", kFixedText, 101},
    {"LINE47", kFixedText, 101},
    {"LINE48", kFixedText, 101},
    {"LINE49", kFixedText, 101},
    {"LINE50", kFixedText, 101},
    {"LINE51", kFixedText, 101},
    {"LINE52", kFixedText, 101},
    {"LINE53", kFixedText, 101},
    {"LINE54", kFixedText, 101},
    {"LINE55", kFixedText, 101},
    {"LINE56", kFixedText, 101},
    {"LINE57", kFixedText, 101},
    {"LINE58", kFixedText, 101},
    {"LINE59", kFixedText, 101},
    {"LINE60", kFixedText, 101},
    {"LINE61", kFixedText, 101},
    {"LINE62", kFixedText, 101},
    {"LINE63", kFixedText, 101},
    {"LINE64", kFixedText, 101},
    {"LINE65", kFixedText, 101},
    {"LINE66", kFixedText, 101},
    {"LINE67", kFixedText, 101},
    {"LINE68", kFixedText, 101},
    {"LINE69", kFixedText, 101},
    {"LINE70", kFixedText, 101},
    {"LINE71", kFixedText, 101},
    {"LINE72", kFixedText, 101},
    {"LINE73", kFixedText, 101},
    {"LINE74", kFixedText, 101},
    {"LINE75", kFixedText, 101},
    {"LINE76", kFixedText, 101},
    {"LINE77", kFixedText, 101},
    {"LINE78", kFixedText, 101},
    {"COVER_LINE1", kFixedText, 33},
    {"COVER_LINE2", kFixedText, 33},
    {"COVER_LINE3", kFixedText, 33},
    {"COVER_LINE4", kFixedText, 33},
    {"COVER_LINE5", kFixedText, 33},
    {"COVER_LINE6", kFixedText, 33},
    {"COVER_LINE7", kFixedText, 33},
    {"COVER_LINE8", kFixedText, 33},
    {"COVER_LINE9", kFixedText, 33},
    {"RESERVED_TAIL", kFixedText, 7},
    {"MONTH1", kFixedText, 11},
    {"MONTH2", kFixedText, 11},
    {"MONTH3", kFixedText, 11},
    {"MONTH4", kFixedText, 11},
    {"MONTH5", kFixedText, 11},
    {"MONTH6", kFixedText, 11},
    {"MONTH7", kFixedText, 11},
    {"MONTH8", kFixedText, 11},
    {"MONTH9", kFixedText, 11},
    {"MONTH10", kFixedText, 11},
    {"MONTH11", kFixedText, 11},
    {"MONTH12", kFixedText, 11},
    {nullptr, 0, 0},
};

// Where the upgrade from the old record length inserts two zero bytes.
constexpr size_t kInsertedFieldOffset = 614;
// The upgrade moves every byte from offset 614 onward up by this many bytes and zero-fills the
// gap.
constexpr size_t kInsertedFieldLength = 2;

// Shown when SYSTEM_ID does not match, before readCustomFile returns 1 without installing any
// setting.
constexpr const char* kWrongVersionText =
    "MERL version 9 will only operate with data that has been converted to version 9 format.  "
    "Conversion program(s) must be run before continuing.";

// Size of the read buffer, so a longer first line is cut at 60 bytes.
constexpr size_t kRegistrationMax = 60;

// The first line of the sales-tax registration file: at most 60 bytes, cut
// at the first CR, LF or NUL.
std::string readRegistrationLine() {
    // Opened read-only and shared; the file is closed when this object leaves scope at the end of
    // the function.
    MainFileObj file(kSalesTaxFileName, kFlatReadOnly | kFlatShared,
                     std::make_unique<MainRecObj>(1u));
    char buf[kRegistrationMax] = {};
    // The buffer starts zeroed, so a read shorter than 60 bytes leaves NULs after the data, and
    // the scan stops there.
    int64_t n = file.vxRead(buf, sizeof buf);
    size_t len = 0;
    // For example, "ABC 123\r\nmore" gives "ABC 123".
    while (len < static_cast<size_t>(n) && buf[len] != '\r' && buf[len] != '\n' && buf[len] != '\0')
        ++len;
    return std::string(buf, len);
}

}  // namespace

// No key sets are given, since the file holds one record, read and written by position.
const FileDefObject& CustomRecObj::fileDef() {
    static const FileDefObject def(kFields, nullptr);
    return def;
}

CustomRecObj::CustomRecObj() : MainRecObj(fileDef()) {}

CustomFileObj::CustomFileObj(uint32_t flags, const std::string& name)
    : MainFileObj(name, flags, std::make_unique<CustomRecObj>()) {}

void CustomFileObj::readRecord() {
    MK_TRACE("CustomFileObj::readRecord");
    const int64_t size = fileSize();
    // A file under 10 bytes is not read at all.
    if (size < 10) return;
    // Record 1 is the file's only record.
    MainFileObj::readRecord(1);
    // Only a record of the old length is upgraded: shifting a record of any
    // other length would garble it.
    if (size == kOldCustomRecordLength) {
        uint8_t* buf = record().buffer();
        // memmove is needed because source and destination overlap. It shifts kCustomRecordLength
        // - 616 bytes from offset 614 to 616, so the moved data ends exactly at
        // kCustomRecordLength. The record buffer must hold that many bytes.
        std::memmove(buf + kInsertedFieldOffset + kInsertedFieldLength, buf + kInsertedFieldOffset,
                     kCustomRecordLength - kInsertedFieldOffset - kInsertedFieldLength);
        // The two opened bytes become zero, the value of the new field.
        std::memset(buf + kInsertedFieldOffset, 0, kInsertedFieldLength);
        // Written back straight away, so the file itself holds the upgraded layout.
        writeRecord();
    }
}

void CustomFileObj::writeRecord() {
    MK_TRACE("CustomFileObj::writeRecord");
    // Always record 1, the same position readRecord reads.
    MainFileObj::writeRecord(1);
}

int readCustomFile() {
    MK_TRACE("readCustomFile");
    // Mode 0 only tests whether the file exists; a missing file gives -1 before anything is
    // opened.
    if (vxaccess(kCustomFileName, 0) != 0) return -1;
    // Each accessor is resolved by field name once, on the first call.
    static const TextField kSystemId(CustomRecObj::fileDef(), "SYSTEM_ID");
    static const TextField kArchivePath(CustomRecObj::fileDef(), "ARCHIVE_PATH");
    static const TextField kClientPrompt(CustomRecObj::fileDef(), "CLIENT_PROMPT");
    static const TextField kTimekeeperPrompt(CustomRecObj::fileDef(), "TIMEKEEPER_PROMPT");
    static const NumberField kTaxRate9(CustomRecObj::fileDef(), "TAX_RATE9");

    // Carried out of the block, so the settings file is already closed when the sales-tax file is
    // opened below.
    double taxRate = 0.0;
    {
        CustomFileObj file;
        // An empty file also gives -1, which is distinct from the 1 of a wrong signature.
        if (file.fileSize() == 0) return -1;
        file.readRecord();
        const CustomRecObj& rec = file.record();
        if (kSystemId.get(rec) != kDataSignature) {
            common::MsgBox(kWrongVersionText, common::kMsgOk, nullptr);
            return 1;
        }
        // Installed from this record, so every later ClientIdObj rule uses the file's key type and
        // matter length.
        installClientIdRules(rec);
        setArchivePath(kArchivePath.get(rec));
        otherSettings().clientPrompt = convertPromptStr(kClientPrompt.get(rec));
        otherSettings().timekeeperPrompt = convertPromptStr(kTimekeeperPrompt.get(rec));
        // Of the nine tax rates, only TAX_RATE9 is kept.
        taxRate = kTaxRate9.get(rec);
    }
    OtherSettings& other = otherSettings();
    // Sales tax is on exactly when the sales-tax file exists. Without it, the rate is 0 and the
    // registration is empty, whatever TAX_RATE9 holds.
    other.salesTax = fileExists(kSalesTaxFileName);
    other.salesTaxRate = other.salesTax ? taxRate : 0.0;
    other.salesTaxRegistration = other.salesTax ? readRegistrationLine() : std::string();
    return 0;
}

void installClientIdRules(const CustomRecObj& rec) {
    // Resolved once, then handed to the two-argument overload that tests call directly.
    static const CharField kKeyType(CustomRecObj::fileDef(), "KEY_TYPE");
    static const ShortField kMatterLength(CustomRecObj::fileDef(), "MATTER_LENGTH");
    installClientIdRules(kKeyType.get(rec), kMatterLength.get(rec));
}

// Lowercases the whole prompt, then capitalises the first character and the first non-blank after
// the first later blank. For example, "CLIENT  ID NUMBER" becomes "Client  Id number": only the
// first two words are capitalised.
std::string convertPromptStr(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s.empty()) return s;
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    // The search starts at index 1, so a leading blank in s[0] is not taken as the word break.
    size_t blank = s.find(' ', 1);
    if (blank == std::string::npos) return s;
    size_t i = blank + 1;
    while (i + 1 < s.size() && s[i] == ' ') ++i;
    // Guards a blank that is the final character, where i equals the size.
    if (i < s.size()) s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    return s;
}

}  // namespace data
