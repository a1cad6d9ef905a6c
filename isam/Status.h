// Recording of a failure inside the engine: the code, the check that failed
// (uerr), the operating-system error and a text naming the file. The parts
// of the engine return bare codes and record what went wrong into the
// failure record of the engine call that is running (CallScope); the call
// returns both as a Status.
#pragma once

#include <cstdint>
#include <string>

#include "isam/isam.h"

namespace isam {

// Which check inside the engine failed (Status::check()).
enum Uerr : int16_t {
    kUerrNone = 0,
    kUerrArgument = 1,     // bad argument from the caller
    kUerrState = 2,        // engine not started, file or context not open
    kUerrOpen = 3,         // opening or creating a file failed
    kUerrRead = 4,         // a read failed or came up short
    kUerrWrite = 5,        // a write or flush failed
    kUerrLock = 6,         // another process holds the file
    kUerrHeader = 7,       // a file header is damaged or foreign
    kUerrPage = 8,         // an index page is damaged
    kUerrRecord = 9,       // a data record is damaged
    kUerrMismatch = 10,    // index and data file disagree
    kUerrSearch = 11,      // nothing found (normal result)
    kUerrDuplicate = 12,   // duplicate key (normal result)
    kUerrNoRecord = 13,    // no current record / no record there
    kUerrRecordLock = 14,  // record lock conflict or not held
    kUerrCache = 15,       // every cache page is in use
    kUerrLimit = 16,       // a file limit reached (serial numbers, size)
};

// The last failure recorded during one engine call.
struct Failure {
    int code = 0;
    int16_t uerr = 0;
    int sysError = 0;
    std::string file;
    std::string detail;
};

// While it lives, failures are recorded into `record` (cleared first); it
// ends by turning the call's code into the Status the call returns. Scopes
// nest: a call made from inside another records into its own record.
class CallScope {
  public:
    explicit CallScope(Failure& record);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    // code with what was recorded for it (kOk: an ok Status).
    Status result(int code) const;

  private:
    Failure& record_;
    Failure* previous_;
};

// The text of the failure recorded last in the running call ("" when none).
const std::string& recordedDetail();

// Records a failure whose cause lies inside the engine (sysiocod 0) and
// returns code. The detail is file + ": " + what.
int fail(int code, Uerr uerr, const std::string& file, const char* what);
int fail(int code, Uerr uerr, const std::string& file, const std::string& what);
// The same, with sysiocod taken from platform::lastError().
int failIo(int code, Uerr uerr, const std::string& file, const char* what);

}  // namespace isam
