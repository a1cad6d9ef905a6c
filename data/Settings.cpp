/*
 * Keeps process-wide settings in file-local variables, set and read through accessors; the other
 * settings live in a function-local static.
 */
#include "data/Settings.h"

namespace data {

namespace {
ClientIdRules gRules;
std::string gArchivePath;
bool gBypass = false;
}  // namespace

void installClientIdRules(char keyType, int matterLength) {
    gRules.keyType = keyType;
    gRules.matterLength = matterLength;
    long power = 1;
    // Multiplies by ten for each matter digit, at most 18 times: matter length 3 gives 1000, and
    // zero or a negative length leaves 1.
    for (int i = 0; i < matterLength && i < 18; ++i) power *= 10;
    gRules.matterPower = power;
}

const ClientIdRules& clientIdRules() {
    return gRules;
}

void setArchivePath(const std::string& path) {
    gArchivePath = path;
}
const std::string& archivePath() {
    return gArchivePath;
}

void setSensitiveCaseBypass(bool on) {
    gBypass = on;
}
bool sensitiveCaseBypass() {
    return gBypass;
}

OtherSettings& otherSettings() {
    static OtherSettings settings;
    return settings;
}

}  // namespace data
