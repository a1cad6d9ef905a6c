/*
 * Turns an error code into a fatal-error report and carries out the handler's ending steps. A
 * fixed table maps each code to a message and two flag bytes, and the flags decide which parts go
 * into the error number and the message. The setters fill shared globals (source file, current
 * file name, engine codes, title, hooks, test seam), which compose reads together with the trace
 * chain and the OS's last error. errorHandlerBase composes the report, then either throws it under
 * the test seam or shows it, runs the shut-down hook, prepends a log entry and exits with status
 * 1. The log rewrite keeps the old log until the new one is whole on disk.
 */
#include "common/error.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "common/textutil.h"
#include "common/trace.h"
#include "platform/error_text.h"
#include "platform/file.h"
#include "platform/system.h"

namespace common {
namespace {

// Flag byte A.
constexpr unsigned kFromFileHandler = 0x40;  // ISAM code in the number, uerr/sysiocod line
constexpr unsigned kNoFunction = 0x80;       // Function field "(none)"
// Flag byte B.
constexpr unsigned kTaskLine = 0x01;
constexpr unsigned kNoProgramName = 0x02;  // message ends in "."; FileName "(none)"
constexpr unsigned kNoOsError = 0x10;
constexpr unsigned kFileNameLine = 0x20;
constexpr unsigned kExceptionCode = 0x80;

// flagsA holds the kFromFileHandler and kNoFunction bits, and flagsB holds the bits listed under
// flag byte B. Codes are unique in the table, though names repeat between the flat-file and
// keyed-file ranges.
struct CodeRow {
    int code;
    const char* name;
    unsigned flagsA;
    unsigned flagsB;
    const char* message;
};

// The first row serves codes that are not in the table.
constexpr CodeRow kCodes[] = {
    {0, "UNKNOWN_ERR", 0x00, 0x00, ""},
    {1000, "FILE_IDXVAL", 0x00, 0x20, "Bad index number"},
    {1010, "FILE_SIZE", 0x00, 0x20, "Unable to determine file size"},
    {1020, "FILE_OPEN", 0x00, 0x20, "Error Opening File"},
    {1030, "FILE_ACCESS", 0x00, 0x20, "Access Denied"},
    {1040, "FILE_TEMP", 0x00, 0x20, "Unable to create temporary file"},
    {1050, "FILE_MOVE", 0x00, 0x20, "Unable to move file"},
    {1060, "FILE_SET_EOF", 0x00, 0x20, "Unable to set end-of-file"},
    {1070, "FILE_LOCK_TIMEOUT", 0x00, 0x20, "File Lock Timeout"},
    {1080, "FILE_LOCK_ERR", 0x00, 0x20, "File Locking Error"},
    {1090, "FILE_UNLOCK_ERR", 0x00, 0x20, "Error Unlocking File"},
    {1100, "FILE_CLOSE", 0x00, 0x20, "Error Closing File"},
    {1110, "FILE_EOF", 0x00, 0x20, "Read past end of file"},
    {1120, "FILE_READ", 0x00, 0x20, "Error Reading File"},
    {1130, "FILE_WRITE", 0x00, 0x20, "Error Writing File"},
    {1140, "FILE_SEEK", 0x00, 0x20, "File Seek Error"},
    {1150, "FILE_REMOVE", 0x00, 0x20, "Unable to delete file"},
    {1160, "FILE_COPY", 0x00, 0x20, "Unable to copy file"},
    {1300, "DB_CLOSE", 0x40, 0x20, "Error Closing Database"},
    {1310, "FILE_OPEN", 0x40, 0x20, "Error Opening File"},
    {1320, "FILE_CREATE", 0x40, 0x20, "Error Creating File"},
    {1330, "FILE_CLOSE", 0x40, 0x20, "Error Closing File"},
    {1340, "FILE_ADD", 0x40, 0x20, "Error Adding Records"},
    {1350, "FILE_READ", 0x40, 0x20, "Error Reading File"},
    {1360, "FILE_WRITE", 0x40, 0x20, "Error Writing File"},
    {1370, "FILE_DELETE", 0x40, 0x20, "Error Deleting Records"},
    {1380, "FILE_LOCK_ERR", 0x40, 0x20, "File Locking Error"},
    {1390, "FILE_SEARCH", 0x40, 0x20, "Error Searching"},
    {1400, "FILE_STEP", 0x40, 0x20, "Error Stepping"},
    {1410, "FILE_COUNT", 0x40, 0x20, "Record Count Error"},
    {1420, "FILE_SEQNO", 0x40, 0x20, "Sequence Number Error"},
    {1430, "GET_KEY", 0x40, 0x20, "Error Forming Key"},
    {1440, "FILE_SETS", 0x40, 0x20, "Error Using Sets"},
    {1450, "COMPACT", 0x40, 0x20, "Error Compacting File"},
    {1460, "REBUILD", 0x40, 0x20, "Error Rebuilding Index File"},
    {1500, "DLL_CORRUPTED", 0x00, 0x00, "Possible Corrupt DLL Files"},
    {1510, "RESTORE_DATA", 0x00, 0x10, "Unable to restore data files"},
    {2000, "START_COMMAND", 0x00, 0x01, "Unable to Start Command"},
    {2010, "PROGRAM_CORRUPT", 0x80, 0x1a, "Progam file corrupt"},
    {2020, "FHDLL_FAILURE", 0x00, 0x00, "Unable to load File Handler DLL"},
    {2030, "FHREGISTER", 0x00, 0x00, "Unable to Register File Handler DLL"},
    {2040, "FHSWITCH", 0x40, 0x00, "Unable to Switch File Handler DLL"},
    {2050, "FHUNLOAD", 0x40, 0x00, "Unable to Unload File Handler DLL"},
    {2060, "INITISAM", 0x40, 0x00, "Unable to Initialize File Handler"},
    {3000, "PROGRAM_EXCEPTION", 0x00, 0x90, "Program Exception"},
    {3001, "ACCESS_VIOLATION", 0x00, 0x90, "Access Violation"},
    {3010, "INTERRUPTED", 0x00, 0x10, "Run interrupted"},
};

// Module code of this program (module number 1).
constexpr const char* kModuleCode = "WQAB";

constexpr const char* kLogName = "vxerror.log";
constexpr const char* kTempLogName = "vxerror.tmp";
// This counts reads, not physical lines: a line longer than kLogReadChunk uses up several of the
// 300.
constexpr int kOldLogLines = 300;
constexpr int kLogReadChunk = 2037;  // characters per read of an old log line

// These globals are shared by the setters below and by compose; the raising code must set them
// before it calls the handler.
std::string g_sourceFile;
std::string g_currentFileName;
// The accessor returns this by reference, so the engine updates the fields in place.
FileHandlerCodes g_fileHandlerCodes;
std::string g_appTitle;
// Never set by this program; they read as empty and 0.
const std::string g_userName;
constexpr int kTaskNumber = 0;
// No exception code is ever recorded.
constexpr unsigned kExceptionCodeValue = 0;
FatalDialogHook g_dialogHook = nullptr;
ShutdownHook g_shutdownHook = nullptr;
// This is the test seam; when set, errorHandlerBase throws instead of showing, shutting down,
// logging and exiting.
bool g_throwOnError = false;
// Counts entries into errorHandlerBase. It is only decremented on the throwing path, because the
// other path ends the process.
int g_entered = 0;

// A linear search returns the first row with the code. An unknown code falls back to row 0, whose
// empty message yields "Error 1234-0-0  has occurred" with two spaces.
const CodeRow& findRow(int code) {
    for (const CodeRow& row : kCodes) {
        if (row.code == code) return row;
    }
    return kCodes[0];
}

std::string upperCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Builds the report as seen from `caller`, the frame that raised the error
// (null when the chain is empty).
ErrorReport compose(int code, int location, const std::string& additionalInfo,
                    const TraceFrame* caller) {
    const CodeRow& row = findRow(code);
    const std::string programName = filename(upperCase(g_sourceFile));

    ErrorReport r;
    r.code = code;
    r.location = location;
    r.additionalInfo = additionalInfo;
    r.osError = platform::lastError();

    // The error number is code-location, then "-isamError" for engine rows, then "-osError" unless
    // kNoOsError is set, then the hex exception code. For example, 1350 at location 2 with ISAM
    // 101 and OS error 0 gives "1350-2-101-0". A negative ISAM code doubles the hyphen, as in
    // "2060-0--1-80".
    r.errorNumber = std::to_string(code) + "-" + std::to_string(location);
    if (row.flagsA & kFromFileHandler)
        r.errorNumber += "-" + std::to_string(g_fileHandlerCodes.isamError);
    if (!(row.flagsB & kNoOsError)) r.errorNumber += "-" + std::to_string(r.osError);
    // kExceptionCodeValue is always 0, so codes 3000 and 3001 end in "-0". Because their rows also
    // set kNoOsError, the OS error never shows for them.
    if (row.flagsB & kExceptionCode) r.errorNumber += fmt("-%X", kExceptionCodeValue);

    r.message = "Error " + r.errorNumber + " " + row.message + " has occurred";
    // With kNoProgramName the sentence simply ends in "."; otherwise the upper-cased source name
    // is named, as in "in VXFILE.CPP.".
    r.message += (row.flagsB & kNoProgramName) ? "." : " in " + programName + ".";
    if (row.flagsB & kTaskLine) r.message += "\nTask ID: " + std::to_string(kTaskNumber);
    if (row.flagsB & kFileNameLine) r.message += "\nFilename: \"" + g_currentFileName + "\"";
    if (row.flagsA & kFromFileHandler) {
        r.message +=
            fmt("\nuerr:%d   sysiocod:%d", g_fileHandlerCodes.uerr, g_fileHandlerCodes.sysiocod);
    }
    if (!is_blank(additionalInfo)) r.message += "\n\nAdditional Information:\n" + additionalInfo;

    // The traceback walks from the caller to older frames, so the newest label comes first. A
    // frame without a label contributes an empty line.
    for (const TraceFrame* f = caller; f; f = f->previous()) {
        r.traceback += f->label() ? f->label() : "";
        r.traceback += "\n";
    }
    if (is_blank(r.traceback)) r.traceback = "* * * Not Available * * *";

    r.caption = g_appTitle + " Fatal Error";
    const char* label = caller ? caller->label() : nullptr;
    // The function field is the caller's own label, and it is "(none)" when the row sets
    // kNoFunction or there is no caller.
    r.function = ((row.flagsA & kNoFunction) || is_blank(label)) ? "(none)" : label;
    r.fileName = ((row.flagsB & kNoProgramName) || is_blank(programName)) ? "(none)" : programName;
    return r;
}

// Shown when start-up registered no dialog: the five fields as plain text.
void printReport(const ErrorReport& r) {
    std::fprintf(stderr,
                 "%s\nError Number:  %s\nFileName: %s\nFunction: %s\nMessage:\n%s\n"
                 "Function Traceback Path:\n%s\n",
                 r.caption.c_str(), r.errorNumber.c_str(), r.fileName.c_str(), r.function.c_str(),
                 r.message.c_str(), r.traceback.c_str());
    std::fflush(stderr);
}

// The new entry, as the log shows it.
std::string logEntry(const ErrorReport& report) {
    platform::LocalTime t = platform::localTime();
    std::string e = "\n" + std::string(78, '=') + "\n";
    e += fmt("System: %s", kModuleCode);
    e += fmt(" Date: %02d-%02d-%d  Time: %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute,
             t.second);
    e += "  User: \"" + g_userName + "\"\n";
    e += "\nError Number: " + report.errorNumber + "\n";
    e += "\nError Message:\n" + report.message + "\n";
    e += "\nTraceback Path:\n" + report.traceback + "\n";
    return e;
}

// Appends the first kOldLogLines lines of the old log to out, each read as
// at most kLogReadChunk characters (a longer line counts as several). A
// missing log adds nothing; false when the log cannot be read.
bool appendOldLog(std::string* out) {
    // The old log is opened read-only and only if it already exists.
    platform::Handle h =
        platform::openFile(kLogName, platform::Access::Read, platform::Disposition::OpenExisting);
    // A log that is not there counts as success with nothing appended, so the first entry starts a
    // new log. Any other open failure returns false.
    if (h == platform::kInvalidHandle) return platform::lastError() == platform::kErrFileNotFound;
    // The open comes before this check; the handle is closed and kErrPlantedName is left as the
    // last error for the caller to report.
    if (platform::plantedName(kLogName)) {  // never copy in what a planted link points to
        platform::closeFile(h);
        platform::setLastError(platform::kErrPlantedName);
        return false;
    }
    const size_t chunk = kLogReadChunk;
    std::string pending;
    uint64_t readAt = 0;
    bool atEnd = false;
    bool ok = true;
    std::vector<char> block(64 * 1024);
    for (int n = 0; n < kOldLogLines && ok; ++n) {
        // Refills pending until it holds a newline, at least a chunk's worth of characters, or the
        // end of the file, in 64 KiB blocks.
        while (!atEnd && pending.size() < chunk && pending.find('\n') == std::string::npos) {
            int64_t got = platform::readAt(h, readAt, block.data(), block.size());
            if (got < 0) {
                ok = false;
                break;
            }
            atEnd = got == 0;
            pending.append(block.data(), static_cast<size_t>(got));
            readAt += static_cast<uint64_t>(got);
        }
        if (!ok || pending.empty()) break;
        size_t newline = pending.find('\n');
        // A newline inside the first chunk ends the piece there, newline included; otherwise one
        // whole chunk is taken. For a 5000-character line the pieces are 2037, 2037 and 927 (926
        // plus the newline). A last line without a newline is taken as far as the file goes.
        size_t len = newline < chunk ? newline + 1 : std::min(chunk, pending.size());
        out->append(pending, 0, len);
        pending.erase(0, len);
    }
    // The error is saved across closeFile so that writeErrorLog still reports the failure that
    // happened, not one from the close.
    const int error = platform::lastError();
    platform::closeFile(h);
    platform::setLastError(error);
    return ok;
}

}  // namespace

void setSourceFile(const char* path) {
    g_sourceFile = path ? path : "";
}
void setCurrentFileName(const std::string& name) {
    g_currentFileName = name;
}
const std::string& currentFileName() {
    return g_currentFileName;
}
FileHandlerCodes& fileHandlerCodes() {
    return g_fileHandlerCodes;
}
void setAppTitle(const std::string& title) {
    g_appTitle = title;
}
const std::string& appTitle() {
    return g_appTitle;
}
void setFatalDialogHook(FatalDialogHook hook) {
    g_dialogHook = hook;
}
void setShutdownHook(ShutdownHook hook) {
    g_shutdownHook = hook;
}
void setThrowOnError(bool on) {
    g_throwOnError = on;
}

// Unlike the handler, this takes traceHead() itself as the caller, so the function that calls
// composeErrorReport is the one named.
ErrorReport composeErrorReport(int code, int location, const std::string& additionalInfo) {
    return compose(code, location, additionalInfo, traceHead());
}

void writeErrorLog(const ErrorReport& report) {
    const std::string entry = logEntry(report);
    // The new entry goes first and the old log's lines are appended behind it, so the newest entry
    // always opens the log.
    std::string text = entry;
    // The new log replaces the old one only once it is whole on disk; until
    // then the old log stays as it was.
    if (appendOldLog(&text) && platform::writeFileReplacing(kLogName, text, kTempLogName)) return;
    // On any failure only the new entry is printed, never the old log, together with the system's
    // text and number for the error.
    const int error = platform::lastError();
    std::fprintf(stderr, "%s: %s could not be written (%s, system error %d); the entry:\n%s",
                 g_appTitle.empty() ? "error" : g_appTitle.c_str(), kLogName,
                 platform::errorText(error).c_str(), error, entry.c_str());
    std::fflush(stderr);
}

std::string plantedNameRefusal(const std::string& name) {
    return "\"" + name +
           "\" is a symbolic link or a special file that this program did not make: it was "
           "not followed and nothing it leads to was touched. Remove it (and find out who put "
           "it there), then run again.";
}

void refusePlantedName(const std::string& name) {
    std::fprintf(stderr, "%s: %s\n", g_appTitle.empty() ? "error" : g_appTitle.c_str(),
                 plantedNameRefusal(name).c_str());
    std::fflush(stderr);
    // The process ends with kExitRefused rather than 1, and no report, dialog or log entry is
    // made.
    if (g_shutdownHook) g_shutdownHook();
    platform::exitProcess(kExitRefused);
}

void errorHandlerBase(int code, int16_t location, const std::string& additionalInfo) {
    // A second entry, for instance from a shut-down hook that raises again, ends the process with
    // 1 at once, with no second report, no log and no further hook.
    if (++g_entered > 1) platform::exitProcess(1);
    MK_TRACE("errorHandlerBase");
    // The handler's own frame is the head of the chain, so its predecessor is the frame that
    // raised the error. With an empty chain that predecessor is null.
    ErrorReport report = compose(code, location, additionalInfo, traceHead()->previous());
    if (g_throwOnError) {
        // The entry count is undone before throwing so the next raise under the seam is handled
        // normally.
        --g_entered;
        throw RaisedError(std::move(report));
    }
    // refusePlantedName does not return, so a planted name gets neither the dialog nor the log.
    if (report.osError == platform::kErrPlantedName) refusePlantedName(platform::lastPlantedName());
    if (g_dialogHook) {
        g_dialogHook(report);
    } else {
        printReport(report);
    }
    if (g_shutdownHook) g_shutdownHook();
    // writeErrorLog itself opens the old log and a temporary file. For a FILE_OPEN failure caused
    // by too many open files, only the log is skipped; the dialog and the shut-down hook still
    // run.
    if (!(code == err::FILE_OPEN && report.osError == platform::kErrTooManyOpenFiles))
        writeErrorLog(report);
    platform::exitProcess(1);
}

}  // namespace common
