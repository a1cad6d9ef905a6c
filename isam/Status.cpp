#include "isam/Status.h"

#include "platform/system.h"

namespace isam {
namespace {

// The record of the engine call running on this thread (null between calls:
// a failure outside any call, e.g. of a part driven alone, records nothing).
thread_local Failure* t_record = nullptr;

int record(int code, Uerr uerr, int sysiocod, const std::string& file, const char* what,
           size_t whatLen) {
    Failure* r = t_record;
    if (!r) return code;
    r->code = code;
    r->uerr = uerr;
    r->sysError = sysiocod > 32767 ? 32767 : sysiocod;
    // assign/append reuse the string's capacity: no allocation once it has grown.
    r->file.assign(file);
    r->detail.assign(file);
    if (!file.empty()) r->detail.append(": ");
    r->detail.append(what, whatLen);
    return code;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Status& status) {
    out << status.code();
    if (!status.detail().empty()) out << " (" << status.detail() << ")";
    return out;
}

CallScope::CallScope(Failure& record) : record_(record), previous_(t_record) {
    record_.code = kOk;
    record_.uerr = kUerrNone;
    record_.sysError = 0;
    record_.file.clear();
    record_.detail.clear();
    t_record = &record_;
}

CallScope::~CallScope() {
    t_record = previous_;
}

Status CallScope::result(int code) const {
    if (code == kOk) return Status();
    return Status(code, record_.uerr, record_.sysError, record_.file, record_.detail);
}

const std::string& recordedDetail() {
    static const std::string none;
    return t_record ? t_record->detail : none;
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
