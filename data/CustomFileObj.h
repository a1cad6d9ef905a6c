// The settings file m7custom.dat: one 10520-byte record with the firm-wide
// settings. readCustomFile checks it at start-up and installs the client-id
// rules and the archive path for the rest of the program.
#pragma once

#include <string>
#include <string_view>

#include "data/FileDefObject.h"
#include "data/MainFileObj.h"
#include "data/MainRecObj.h"

namespace data {

inline constexpr const char* kCustomFileName = "m7custom.dat";
inline constexpr const char* kSalesTaxFileName = "mrgst.dta";
inline constexpr const char* kDataSignature = "MERL91";
inline constexpr uint32_t kCustomRecordLength = 10520;
// The record length before FUND_BILL_INCREMENT was inserted.
inline constexpr uint32_t kOldCustomRecordLength = 10518;

class CustomRecObj : public MainRecObj {
  public:
    CustomRecObj();
    static const FileDefObject& fileDef();
};

class CustomFileObj : public MainFileObj {
  public:
    explicit CustomFileObj(uint32_t flags = kFlatDefault,
                           const std::string& name = kCustomFileName);
    CustomRecObj& record() { return static_cast<CustomRecObj&>(defaultRecord()); }

    // Reads record 1; a record of the old length is upgraded and written back.
    // A file shorter than 10 bytes leaves the record zero-filled.
    void readRecord();
    // Writes record 1.
    void writeRecord();
};

// Installs the client-id rules of a settings record: its KEY_TYPE and
// MATTER_LENGTH.
void installClientIdRules(const CustomRecObj& rec);

// 0 when the settings were loaded, -1 when m7custom.dat is missing or empty,
// 1 when its signature is not "MERL91" (after telling the user).
int readCustomFile();

// Lower-cases text, capitalises its first character and the first word after
// its first blank: "CLIENT ID" -> "Client Id".
std::string convertPromptStr(std::string_view text);

}  // namespace data
