#include "isam/Status.h"

#include "common/error.h"
#include "isam/isam.h"
#include "platform/system.h"

namespace isam {
namespace {

LastStatus g_last;

int record(int code, Uerr uerr, int sysiocod, const std::string& file, const char* what,
           size_t whatLen) {
    g_last.code = code;
    g_last.uerr = uerr;
    g_last.sysiocod = static_cast<int16_t>(sysiocod > 32767 ? 32767 : sysiocod);
    // assign/append reuse the string's capacity: no allocation once it has grown.
    g_last.file.assign(file);
    g_last.detail.assign(file);
    if (!file.empty()) g_last.detail.append(": ");
    g_last.detail.append(what, whatLen);
    auto& codes = common::fileHandlerCodes();
    codes.isamError = static_cast<int16_t>(code);
    codes.uerr = g_last.uerr;
    codes.sysiocod = g_last.sysiocod;
    return code;
}

}  // namespace

const LastStatus& lastStatus() {
    return g_last;
}

int fail(int code, Uerr uerr, const std::string& file, const char* what) {
    return record(code, uerr, 0, file, what, std::char_traits<char>::length(what));
}

int fail(int code, Uerr uerr, const std::string& file, const std::string& what) {
    return record(code, uerr, 0, file, what.data(), what.size());
}

int failIo(int code, Uerr uerr, const std::string& file, const char* what) {
    return record(code, uerr, platform::lastError(), file, what,
                  std::char_traits<char>::length(what));
}

}  // namespace isam
