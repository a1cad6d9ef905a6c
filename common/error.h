// The error handler: every failure the program does not handle itself ends in
// errorHandlerBase, which shows the fatal-error dialog, shuts the keyed-file
// engine down, prepends an entry to vxerror.log and ends the process with
// exit code 1.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace common {

// Error codes of the flat-file layer and the file utilities.
namespace err {
inline constexpr int UNKNOWN_ERR = 0;
inline constexpr int FILE_IDXVAL = 1000;
inline constexpr int FILE_SIZE = 1010;
inline constexpr int FILE_OPEN = 1020;
inline constexpr int FILE_ACCESS = 1030;
inline constexpr int FILE_TEMP = 1040;
inline constexpr int FILE_MOVE = 1050;
inline constexpr int FILE_SET_EOF = 1060;
inline constexpr int FILE_LOCK_TIMEOUT = 1070;
inline constexpr int FILE_LOCK_ERR = 1080;
inline constexpr int FILE_UNLOCK_ERR = 1090;
inline constexpr int FILE_CLOSE = 1100;
inline constexpr int FILE_EOF = 1110;
inline constexpr int FILE_READ = 1120;
inline constexpr int FILE_WRITE = 1130;
inline constexpr int FILE_SEEK = 1140;
inline constexpr int FILE_REMOVE = 1150;
inline constexpr int FILE_COPY = 1160;
inline constexpr int RESTORE_DATA = 1510;
inline constexpr int DLL_CORRUPTED = 1500;
inline constexpr int START_COMMAND = 2000;
inline constexpr int PROGRAM_CORRUPT = 2010;
inline constexpr int FHDLL_FAILURE = 2020;
inline constexpr int FHREGISTER = 2030;
inline constexpr int FHSWITCH = 2040;
inline constexpr int FHUNLOAD = 2050;
inline constexpr int INITISAM = 2060;
inline constexpr int PROGRAM_EXCEPTION = 3000;
inline constexpr int ACCESS_VIOLATION = 3001;
inline constexpr int INTERRUPTED = 3010;
}  // namespace err

// Error codes of the keyed-file layer (the names repeat those above).
namespace kderr {
inline constexpr int DB_CLOSE = 1300;
inline constexpr int FILE_OPEN = 1310;
inline constexpr int FILE_CREATE = 1320;
inline constexpr int FILE_CLOSE = 1330;
inline constexpr int FILE_ADD = 1340;
inline constexpr int FILE_READ = 1350;
inline constexpr int FILE_WRITE = 1360;
inline constexpr int FILE_DELETE = 1370;
inline constexpr int FILE_LOCK_ERR = 1380;
inline constexpr int FILE_SEARCH = 1390;
inline constexpr int FILE_STEP = 1400;
inline constexpr int FILE_COUNT = 1410;
inline constexpr int FILE_SEQNO = 1420;
inline constexpr int GET_KEY = 1430;
inline constexpr int FILE_SETS = 1440;
inline constexpr int COMPACT = 1450;
inline constexpr int REBUILD = 1460;
}  // namespace kderr

// Error context, set by the raising code just before it calls the handler.
// sourceFile is a path such as __FILE__; only its name and extension show.
void setSourceFile(const char* path);
// The name of the file a failing file operation was working on.
void setCurrentFileName(const std::string& name);
const std::string& currentFileName();

// The keyed-file engine's codes for its last operation; the engine keeps them
// current and the handler prints them for codes flagged as engine errors.
struct FileHandlerCodes {
    int16_t isamError = 0;
    int16_t uerr = 0;
    int16_t sysiocod = 0;
};
FileHandlerCodes& fileHandlerCodes();

// The application title shown in dialog captions (the executable's base name).
void setAppTitle(const std::string& title);
const std::string& appTitle();

// What the handler composed; shown by the dialog and carried by RaisedError.
struct ErrorReport {
    int code = 0;
    int location = 0;
    std::string caption;      // "<title> Fatal Error"
    std::string errorNumber;  // e.g. "1150-0-32"
    std::string fileName;     // program (source) file name or "(none)"
    std::string function;     // label below the handler's frame or "(none)"
    std::string message;      // with "\n" line ends
    std::string traceback;    // labels, each followed by "\n"
    std::string additionalInfo;
    int osError = 0;  // the operating system's last error when the report was made
};

// Hooks that start-up registers (lower layers cannot reach the dialog or the
// engine themselves). Both may be null.
using FatalDialogHook = void (*)(const ErrorReport&);
using ShutdownHook = void (*)();
void setFatalDialogHook(FatalDialogHook hook);
void setShutdownHook(ShutdownHook hook);

// Test seam: with throwOnError set, the handler composes its report, calls
// neither the dialog nor the shut-down hook, writes no log, and throws
// RaisedError instead of ending the process.
struct RaisedError : std::exception {
    ErrorReport report;
    explicit RaisedError(ErrorReport r) : report(std::move(r)) {}
    const char* what() const noexcept override { return report.message.c_str(); }
};
void setThrowOnError(bool on);

// Composes the report for code, location and the additional information
// without any side effect (used by the handler and by tests).
ErrorReport composeErrorReport(int code, int location, const std::string& additionalInfo);

// Prepends an entry for the report to vxerror.log in the current directory,
// keeping at most 300 lines of the older entries behind it. The new log is
// written whole under vxerror.tmp, flushed, and only then renamed over the
// old one; when any step fails the old log stays, the temporary file is
// removed and the entry goes to standard error instead.
void writeErrorLog(const ErrorReport& report);

// Does not return.
[[noreturn]] void errorHandlerBase(int code, int16_t location, const std::string& additionalInfo);

// The exit status of a program that ended without doing its work: refused,
// declined, or stopped before it changed anything.
inline constexpr int kExitRefused = 2;
// The exit status of a program refused at once because another program works
// on the same data directory.
inline constexpr int kExitInUse = 4;
// What a program says of a name it makes that it found to be a symbolic link
// or a special file (platform::kErrPlantedName): somebody else put it there.
std::string plantedNameRefusal(const std::string& name);
// Says so on standard error, runs the shut-down hook and ends the process
// with kExitRefused. The error handler comes here for such a failure: it is
// not a fault of the program, and nothing is written, not even the error log.
[[noreturn]] void refusePlantedName(const std::string& name);

}  // namespace common
