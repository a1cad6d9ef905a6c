/*
 * Tests the error handler at three levels. Report composition runs through the throw seam from
 * inside two trace frames, comparing each table case's number, message and fields. The error log
 * is written in scratch directories, including with injected failures at each step of the rewrite.
 * Finally, the real handler runs in a child process started from this same test binary, and the
 * parent checks the exit status, the text on stderr, whether the shut-down hook ran and what the
 * log holds.
 */
#include "common/error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/testutil.h"
#include "common/trace.h"
#include "platform/error_text.h"
#include "platform/fault.h"
#include "platform/system.h"

namespace common {
namespace {

// Each case sets the engine codes and the OS error before raising, then names the expected error
// number, message and the function and file name fields.
struct ReportCase {
    const char* what;
    int code;
    int16_t location;
    int16_t isamError, uerr, sysiocod;
    int osError;
    const char* additionalInfo;
    const char* errorNumber;
    const char* message;
    const char* function;
    const char* fileName;
};

// Raised from inside "vxremove", called from "MainDlg::onStart".
const ReportCase kReportCases[] = {
    {"file error with file name line", 1150, 0, 0, 0, 0, 32, "filename m7ledger.dat", "1150-0-32",
     "Error 1150-0-32 Unable to delete file has occurred in VXFILE.CPP.\n"
     "Filename: \"m7ledger.dat\"\n\nAdditional Information:\nfilename m7ledger.dat",
     "vxremove", "VXFILE.CPP"},
    {"engine error carries ISAM code and uerr line", 1350, 2, 101, 7, 23, 0, "", "1350-2-101-0",
     "Error 1350-2-101-0 Error Reading File has occurred in VXFILE.CPP.\n"
     "Filename: \"m7ledger.dat\"\nuerr:7   sysiocod:23",
     "vxremove", "VXFILE.CPP"},
    {"unknown code uses the empty first row", 1234, 0, 0, 0, 0, 0, "", "1234-0-0",
     "Error 1234-0-0  has occurred in VXFILE.CPP.", "vxremove", "VXFILE.CPP"},
    {"restore error leaves the OS error out", 1510, 0, 0, 0, 0, 5, "", "1510-0",
     "Error 1510-0 Unable to restore data files has occurred in VXFILE.CPP.", "vxremove",
     "VXFILE.CPP"},
    {"blank additional information is left out", 1030, 1, 0, 0, 0, 5, "   ", "1030-1-5",
     "Error 1030-1-5 Access Denied has occurred in VXFILE.CPP.\nFilename: \"m7ledger.dat\"",
     "vxremove", "VXFILE.CPP"},
    {"task line", 2000, 0, 0, 0, 0, 2, "", "2000-0-2",
     "Error 2000-0-2 Unable to Start Command has occurred in VXFILE.CPP.\nTask ID: 0", "vxremove",
     "VXFILE.CPP"},
    {"no function, no program name, no OS error", 2010, 3, 0, 0, 0, 2, "", "2010-3",
     "Error 2010-3 Progam file corrupt has occurred.", "(none)", "(none)"},
    {"exception code in hexadecimal", 3000, 0, 0, 0, 0, 2, "", "3000-0-0",
     "Error 3000-0-0 Program Exception has occurred in VXFILE.CPP.", "vxremove", "VXFILE.CPP"},
    {"engine start-up error", 2060, 0, -1, 0, 0, 80, "", "2060-0--1-80",
     "Error 2060-0--1-80 Unable to Initialize File Handler has occurred in VXFILE.CPP.\n"
     "uerr:0   sysiocod:0",
     "vxremove", "VXFILE.CPP"},
};

class ErrorReportTest : public ::testing::Test {
  protected:
    // The seam must be on so that errorHandlerBase throws instead of ending the test process; the
    // other setters give every case the same title, source and file name.
    void SetUp() override {
        setThrowOnError(true);
        setAppTitle("mkldgdet");
        setSourceFile("/src/data/vxfile.cpp");
        setCurrentFileName("m7ledger.dat");
    }
    // The globals set during a test are reset so that the next test starts with zero engine codes
    // and no OS error.
    void TearDown() override {
        fileHandlerCodes() = FileHandlerCodes();
        platform::setLastError(0);
    }

    // Raises through the handler from inside two frames.
    static RaisedError raise(const ReportCase& c) {
        // "vxremove" is pushed last, so it is the raising frame that the report names as its
        // function.
        MK_TRACE("MainDlg::onStart");
        MK_TRACE("vxremove");
        fileHandlerCodes() = FileHandlerCodes{c.isamError, c.uerr, c.sysiocod};
        platform::setLastError(c.osError);
        // With the seam on, a raise throws; reaching the lines after the try means the handler
        // returned, which is a failure.
        try {
            errorHandlerBase(c.code, c.location, c.additionalInfo);
        } catch (const RaisedError& e) {
            return e;
        }
        ADD_FAILURE() << "the handler returned";
        return RaisedError(ErrorReport());
    }
};

TEST_F(ErrorReportTest, NumbersMessagesAndFields) {
    for (const ReportCase& c : kReportCases) {
        SCOPED_TRACE(c.what);
        RaisedError e = raise(c);
        EXPECT_EQ(e.report.errorNumber, c.errorNumber);
        EXPECT_EQ(e.report.message, c.message);
        EXPECT_EQ(e.report.function, c.function);
        EXPECT_EQ(e.report.fileName, c.fileName);
        EXPECT_EQ(e.report.caption, "mkldgdet Fatal Error");
        // The handler's own frame is skipped; the newest frame comes first.
        EXPECT_EQ(e.report.traceback, "vxremove\nMainDlg::onStart\n");
    }
    // Checked after all cases: the throw must have unwound both MK_TRACE frames and the handler's
    // own frame.
    EXPECT_EQ(traceHead(), nullptr) << "frames must be popped when the handler throws";
}

TEST_F(ErrorReportTest, EmptyChainHasNoTracebackAndNoFunction) {
    platform::setLastError(0);
    try {
        // With no frame of its own pushed, the handler's frame is the whole chain, so the caller
        // is null. The FILE_READ row has no kNoOsError bit, so the OS error 0 still ends the
        // number "1120-0-0".
        errorHandlerBase(err::FILE_READ, 0, "");
        FAIL() << "the handler returned";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.report.traceback, "* * * Not Available * * *");
        EXPECT_EQ(e.report.function, "(none)");
        EXPECT_EQ(e.report.errorNumber, "1120-0-0");
    }
}

TEST_F(ErrorReportTest, ComposeSeesTheCallerAsTheRaisingFrame) {
    MK_TRACE("KeyedFileObj::recordCount");
    // composeErrorReport adds no frame of its own, so the frame pushed just above is both the
    // function and the whole traceback.
    ErrorReport r = composeErrorReport(kderr::FILE_COUNT, 4, "");
    EXPECT_EQ(r.function, "KeyedFileObj::recordCount");
    EXPECT_EQ(r.traceback, "KeyedFileObj::recordCount\n");
}

TEST_F(ErrorReportTest, SourceFileWithoutDirectoryAndUnsetSourceFile) {
    setSourceFile("vxkdfile.cpp");
    EXPECT_EQ(composeErrorReport(kderr::FILE_OPEN, 0, "").fileName, "VXKDFILE.CPP");
    setSourceFile(nullptr);
    // A null path clears the source file, and an empty program name shows as "(none)".
    EXPECT_EQ(composeErrorReport(kderr::FILE_OPEN, 0, "").fileName, "(none)");
}

// --- The error log -------------------------------------------------------

ErrorReport sampleReport() {
    // The report is built by hand; only the three fields that logEntry writes matter.
    ErrorReport r;
    r.errorNumber = "1150-0-32";
    r.message =
        "Error 1150-0-32 Unable to delete file has occurred in VXFILE.CPP.\nFilename: \"x\"";
    r.traceback = "vxremove\nMainDlg::onStart\n";
    return r;
}

// Each piece keeps its trailing newline, and a last line without one is kept whole. The tests rely
// on this to compare lines with their "\n".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size() - 1;
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

// The expected entry has its date and time digits already turned into 9s to match maskedLog. The
// user is always empty, and the traceback's own final "\n" plus the entry's "\n" leave a blank
// line.
const std::string kExpectedEntry = "\n" + std::string(78, '=') +
                                   "\n"
                                   "System: WQAB Date: 99-99-9999  Time: 99:99:99  User: \"\"\n"
                                   "\nError Number: 1150-0-32\n"
                                   "\nError Message:\nError 1150-0-32 Unable to delete file has "
                                   "occurred in VXFILE.CPP.\nFilename: \"x\"\n"
                                   "\nTraceback Path:\nvxremove\nMainDlg::onStart\n\n";

// The log with the digits of its first entry's date and time turned into 9s.
std::string maskedLog(std::string log) {
    // The entry starts with "\n", 78 "=" characters and "\n", which makes 80 characters; the
    // header line that follows is the only one masked.
    const size_t headerStart = 80;  // after the line of "="
    size_t headerEnd = log.find('\n', headerStart);
    for (size_t i = headerStart; i < headerEnd && i < log.size(); ++i) {
        if (log[i] >= '0' && log[i] <= '9') log[i] = '9';
    }
    return log;
}

// What follows the new entry, which must open the log.
std::string afterNewEntry() {
    std::string log = maskedLog(testutil::readFile("vxerror.log"));
    EXPECT_EQ(log.substr(0, kExpectedEntry.size()), kExpectedEntry);
    // What remains after the new entry is the old log, or empty when there was none.
    return log.size() > kExpectedEntry.size() ? log.substr(kExpectedEntry.size()) : std::string();
}

TEST(ErrorLogTest, NewLogHoldsOneEntry) {
    testutil::ScratchDir dir;
    writeErrorLog(sampleReport());
    EXPECT_EQ(afterNewEntry(), "");
    // A successful rewrite must leave no temporary file behind.
    EXPECT_FALSE(std::filesystem::exists("vxerror.tmp"));
}

TEST(ErrorLogTest, NewestEntryFirstAndOldLogCutTo300Lines) {
    testutil::ScratchDir dir;
    std::string old;
    for (int i = 1; i <= 1000; ++i) old += "old line " + std::to_string(i) + "\n";
    testutil::writeFile("vxerror.log", old);
    writeErrorLog(sampleReport());

    std::vector<std::string> rest = splitLines(afterNewEntry());
    ASSERT_EQ(rest.size(), 300u);
    EXPECT_EQ(rest.front(), "old line 1\n");
    EXPECT_EQ(rest.back(), "old line 300\n");
}

TEST(ErrorLogTest, LongOldLineCountsAsSeveralReads) {
    testutil::ScratchDir dir;
    std::string longLine(5000, 'x');  // 2037 + 2037 + 926 characters: three reads
    std::string old = longLine + "\n";
    for (int i = 1; i <= 400; ++i) old += "line " + std::to_string(i) + "\n";
    testutil::writeFile("vxerror.log", old);
    writeErrorLog(sampleReport());

    std::string after = afterNewEntry();
    EXPECT_EQ(after.substr(0, 5001), longLine + "\n");
    std::vector<std::string> rest = splitLines(after);
    ASSERT_EQ(rest.size(), 298u);
    EXPECT_EQ(rest.back(), "line 297\n");
}

// Whatever step of the rewrite fails, the old log stays as it was, no
// temporary file is left, and the entry is not lost: it goes to stderr.
TEST(ErrorLogTest, FailedRewriteKeepsTheOldLogAndPrintsTheEntry) {
    using platform::fault::Op;
    struct Case {
        const char* what;
        Op op;
        // nth picks which call of the operation fails. The old log is opened before the temporary
        // file, which is why Open 1 and Open 2 are different cases.
        long nth;
    } const cases[] = {
        {"temporary file cannot be created", Op::Open, 2},
        {"old log cannot be opened", Op::Open, 1},
        {"old log cannot be read", Op::Read, 1},
        {"disk full while writing", Op::Write, 1},
        {"flush of the new log fails", Op::Flush, 1},
        {"rename over the old log fails", Op::Move, 1},
    };
    std::string old;
    for (int i = 1; i <= 20; ++i) old += "older line " + std::to_string(i) + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::ScratchDir dir;
        testutil::writeFile("vxerror.log", old);
        // The armed failure carries system error 112, which the stderr message must repeat in both
        // the system's text and its number.
        platform::fault::arm(c.op, c.nth, 112);
        testing::internal::CaptureStderr();
        writeErrorLog(sampleReport());
        std::string err = testing::internal::GetCapturedStderr();
        platform::fault::disarm();
        // Whatever step failed, the old log is byte-for-byte unchanged.
        EXPECT_EQ(testutil::readFile("vxerror.log"), old);
        EXPECT_FALSE(std::filesystem::exists("vxerror.tmp"));
        EXPECT_NE(err.find("Error Number: 1150-0-32"), std::string::npos) << err;
        // The reason in the system's own words: "No space left on device" on
        // Linux, "Disk full" or the like on Windows.
        EXPECT_NE(err.find("vxerror.log could not be written (" + platform::errorText(112) +
                           ", system error 112)"),
                  std::string::npos)
            << err;
    }
}

TEST(ErrorLogTest, LogThatIsNoFileIsLeftAlone) {
    testutil::ScratchDir dir;
    // A directory stands where the log file should be, so the rewrite cannot succeed. The entry
    // must go to stderr and the directory must survive.
    std::filesystem::create_directory("vxerror.log");
    testing::internal::CaptureStderr();
    writeErrorLog(sampleReport());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Traceback Path:"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory("vxerror.log"));
    EXPECT_FALSE(std::filesystem::exists("vxerror.tmp"));
}

// --- The handler for real, in a child process ----------------------------
//
// The parent runs this test program again with a filter that selects only
// ErrorHandlerChild.Raise and MK_ERROR_CHILD naming the scenario; the child
// calls errorHandlerBase without the test seam and must end with status 1.

void markShutdown() {
    // The marker file lets the parent process see that the shut-down hook ran.
    testutil::writeFile("shutdown.marker", "shut down\n");
}
void raiseAgain() {
    // Entering the handler from its own shut-down hook exercises the re-entry guard.
    errorHandlerBase(err::FILE_ACCESS, 9, "raised while shutting down");
}

TEST(ErrorHandlerChild, Raise) {
    auto scenario = platform::getEnv("MK_ERROR_CHILD");
    // Outside a child run, the environment variable is unset and the test does nothing.
    if (!scenario) GTEST_SKIP() << "runs only as the child of ErrorHandlerProcess";
    // The real path is needed here, so the process must end by itself.
    setThrowOnError(false);
    setAppTitle("mkldgdet");
    setSourceFile("/src/data/vxfile.cpp");
    setCurrentFileName("m7ledger.dat");
    MK_TRACE("MkLdgDetApp::InitInstance");
    MK_TRACE("vxremove");
    if (*scenario == "fatal") {
        setShutdownHook(markShutdown);
        platform::setLastError(32);
        errorHandlerBase(err::FILE_REMOVE, 0, "filename m7ledger.dat");
    } else if (*scenario == "reenter") {
        setShutdownHook(raiseAgain);
        platform::setLastError(32);
        errorHandlerBase(err::FILE_REMOVE, 0, "filename m7ledger.dat");
    } else if (*scenario == "too-many-files") {
        setShutdownHook(markShutdown);
        platform::setLastError(4);
        errorHandlerBase(err::FILE_OPEN, 0, "");
    }
    // The handler never returns, so this line is reached only for a scenario name the child does
    // not know.
    FAIL() << "unknown scenario " << *scenario;
}

struct ChildCase {
    const char* scenario;
    bool shutdownRuns;
    bool logWritten;
};

TEST(ErrorHandlerProcess, EndsTheProcessWithStatusOne) {
    const ChildCase cases[] = {
        {"fatal", true, true},
        {"reenter", false, false},  // the second entry ends the process at once
        {"too-many-files", true, false},
    };
    // /proc/self/exe gives the path of the running test binary, which is then started again as the
    // child.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const ChildCase& c : cases) {
        SCOPED_TRACE(c.scenario);
        testutil::ScratchDir dir;
        testutil::writeFile("vxerror.log", "older entry\n");
        // stdout is discarded and stderr is kept in stderr.txt, where printReport writes the
        // report because no dialog hook is set.
        std::string command = "MK_ERROR_CHILD=" + std::string(c.scenario) + " '" + self +
                              "' --gtest_filter=ErrorHandlerChild.Raise >/dev/null 2>stderr.txt";
        // Every scenario must end with exit status 1, including the re-entry case, which exits
        // from inside the hook.
        EXPECT_EQ(platform::runCommand(command), 1);

        std::string shown = testutil::readFile("stderr.txt");
        // The report is printed before the shut-down hook runs, so even the re-entry case shows
        // the full first report.
        EXPECT_NE(shown.find("mkldgdet Fatal Error\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Function: vxremove\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("FileName: VXFILE.CPP\n"), std::string::npos) << shown;
        EXPECT_EQ(std::filesystem::exists("shutdown.marker"), c.shutdownRuns);

        std::string log = testutil::readFile("vxerror.log");
        if (c.logWritten) {
            EXPECT_NE(log.find("\nError Number: 1150-0-32\n"), std::string::npos) << log;
            EXPECT_NE(log.find("\nTraceback Path:\nvxremove\nMkLdgDetApp::InitInstance\n\n"),
                      std::string::npos)
                << log;
            // "older entry\n" is 12 characters and must close the log, behind the new entry.
            EXPECT_EQ(log.substr(log.size() - 12), "older entry\n");
            EXPECT_FALSE(std::filesystem::exists("vxerror.tmp"));
        } else {
            // When no log is written, the old log must be left untouched.
            EXPECT_EQ(log, "older entry\n");
        }
    }
}

}  // namespace
}  // namespace common
