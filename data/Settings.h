// Process-wide values taken from the settings file at start-up: the client-id
// rules, the archive directory, and the few other settings the program keeps.
#pragma once

#include <string>

namespace data {

// Client-id rules: key type 'N' numeric, 'A' alphabetic, anything else mixed;
// matter length = digits after the '.' of a client id.
struct ClientIdRules {
    char keyType = 'N';
    int matterLength = 0;
    long matterPower = 1;  // 10 to the power matterLength
};
void installClientIdRules(char keyType, int matterLength);
// The largest matter length a 12-character id leaves room for: the matter
// digits, the '.' and one digit before it.
inline constexpr int kMaxMatterLength = 10;
const ClientIdRules& clientIdRules();

// Directory prefix of the archive file, as stored ("" = working directory).
void setArchivePath(const std::string& path);
const std::string& archivePath();

// When on, the access checks of the client, receipt-allocation and archive
// records let every record through. Start-up turns it on.
void setSensitiveCaseBypass(bool on);
bool sensitiveCaseBypass();

// Other settings kept by readCustomFile (nothing in the rebuild reads them).
struct OtherSettings {
    std::string clientPrompt;
    std::string timekeeperPrompt;
    bool salesTax = false;
    double salesTaxRate = 0.0;
    std::string salesTaxRegistration;  // first line of mrgst.dta, at most 60 bytes
};
OtherSettings& otherSettings();

}  // namespace data
