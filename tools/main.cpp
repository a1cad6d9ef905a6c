// m7data: imports, exports, verifies, repairs and generates data sets of the
// billing files. Exit status: 0 done, 1 failed (bad input, damaged data), 2
// usage or the data directory in use by another program.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/error.h"
#include "data/DataDirLock.h"
#include "platform/file.h"
#include "tools/CsvExport.h"
#include "tools/CsvImport.h"
#include "tools/DataRepair.h"
#include "tools/DataVerify.h"
#include "tools/FirmGenerator.h"
#include "tools/InputError.h"

namespace {

constexpr const char* kToolHelp =
    "m7data: data sets of the billing files in CSV form\n"
    "\n"
    "Usage:\n"
    "  m7data import CSV_DIR DATA_DIR             build the data files from CSV files\n"
    "  m7data export DATA_DIR CSV_DIR [BASE...]   write the data files as CSV files\n"
    "  m7data verify DATA_DIR                     check every data file\n"
    "  m7data repair DATA_DIR [BASE...]           rebuild damaged or unclosed indexes\n"
    "  m7data generate DIR --clients N [--seed S] write a synthetic firm as CSV files\n"
    "  m7data COMMAND --help                      help on one command\n"
    "  m7data --version                           show the version\n"
    "\n"
    "A data set in CSV form is a folder with one <base name>.csv per file:\n"
    "m7custom (the settings, one row), m7client, m7note, m7secclt, m7ledger,\n"
    "m7pymalc, m7ldgdet, m7rctalc and m7arch.\n";

constexpr const char* kImportHelp =
    "Usage: m7data import CSV_DIR DATA_DIR\n"
    "\n"
    "Creates the data files in DATA_DIR (created when missing) from the CSV files\n"
    "in CSV_DIR. A missing CSV file gives an empty data file; a missing\n"
    "m7custom.csv gives no settings file. The archive goes under the settings'\n"
    "ARCHIVE_PATH, relative to DATA_DIR. An empty SYSTEM_ID is written as MERL91.\n"
    "\n"
    "The first line of each CSV file names the fields (any order; a missing field\n"
    "is zero or empty). _SEQUENCE_NO may be given: every row then needs its own\n"
    "serial number from 1 to 2147483647, kept as given (any order, gaps allowed);\n"
    "later records get numbers above the largest. Without it records are\n"
    "numbered 1, 2, 3, ... Records are added in row order. Dates are\n"
    "mm/dd/yyyy or empty. Money is a whole number of cents below 1e12 in size.\n"
    "Texts are UTF-8 and are stored as Windows-1252, the billing data's code\n"
    "page; control characters are refused (notes and archive descriptions may\n"
    "hold line breaks and tabs), and so is a line over 1 MiB.\n"
    "Refuses when DATA_DIR already holds any of the data\n"
    "files; stops at the first fault in the CSV files, naming the file, line and\n"
    "field, and then leaves nothing behind.\n"
    "\n"
    "Every file and column, the codes, the client-id layout and a data set small\n"
    "enough to type by hand: " MK_DOC_DIR "/csv-format.md\n";

constexpr const char* kExportHelp =
    "Usage: m7data export DATA_DIR CSV_DIR [BASE_NAME...]\n"
    "\n"
    "Writes <base name>.csv into CSV_DIR for each BASE_NAME (m7custom, m7client,\n"
    "m7note, m7secclt, m7ledger, m7pymalc, m7ldgdet, m7rctalc, m7arch), or for\n"
    "every data file in DATA_DIR when none is named. Rows come in serial number\n"
    "order, _SEQUENCE_NO first, then every field; importing the result gives the\n"
    "same records.\n";

constexpr const char* kVerifyHelp =
    "Usage: m7data verify DATA_DIR\n"
    "\n"
    "Reads every keyed data file and checks it against its indexes, and checks\n"
    "the settings file's length and signature. Prints one line per file and each\n"
    "problem found. Exit status 0 when everything is sound, 1 otherwise.\n";

constexpr const char* kRepairHelp =
    "Usage: m7data repair DATA_DIR [BASE_NAME...]\n"
    "\n"
    "For each keyed file in DATA_DIR (or each BASE_NAME: m7client, m7note,\n"
    "m7secclt, m7ledger, m7pymalc, m7ldgdet, m7rctalc, m7arch) that was not closed\n"
    "properly or whose index is missing or damaged, builds a new index from the\n"
    "data file. A record whose own checksum fails, or that a truncated data file\n"
    "no longer holds, is left out: it is listed (serial number, offset) on\n"
    "standard error and in <base name>.lost beside the data file before anything\n"
    "changes. A sound file is not touched, and said to be sound. The new index is\n"
    "written under a temporary name and renamed into place once it is on disk.\n"
    "A file open in another program is not repaired. Exit status 0 when every file\n"
    "is sound or repaired, 1 otherwise.\n";

constexpr const char* kGenerateHelp =
    "Usage: m7data generate DIR --clients N [--seed S]\n"
    "\n"
    "Writes a synthetic firm of N clients as CSV files into DIR: statements with\n"
    "fees of several timekeepers, expenses, advances, taxes and finance charges,\n"
    "progress bills, payments and write-offs (some reversed, some before the\n"
    "statement they pay), non-working fee allocations, receipt allocations, and\n"
    "archive lines with credits. Both receipt-allocation modes occur; the key\n"
    "type of client ids follows the seed (S mod 3: numeric, alphabetic, mixed).\n"
    "The same seed (default 1) always gives the same files.\n";

void printFatal(const common::ErrorReport& r) {
    std::fprintf(stderr, "m7data: error %s: %s\n", r.errorNumber.c_str(), r.message.c_str());
    if (!common::currentFileName().empty())
        std::fprintf(stderr, "  file: %s\n", common::currentFileName().c_str());
    if (!r.additionalInfo.empty()) std::fprintf(stderr, "  %s\n", r.additionalInfo.c_str());
    std::fprintf(stderr, "  (details in vxerror.log)\n");
}

int usage(const char* help) {
    std::fputs(help, stderr);
    return 2;
}

bool wantsHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

bool parseNumber(const std::string& text, unsigned long long* out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    try {
        *out = std::stoull(text);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int runGenerate(const std::vector<std::string>& args) {
    std::string dir;
    tools::GenerateOptions opt;
    bool haveClients = false;
    for (size_t i = 0; i < args.size(); ++i) {
        unsigned long long v = 0;
        if ((args[i] == "--clients" || args[i] == "--seed") && i + 1 < args.size()) {
            if (!parseNumber(args[i + 1], &v)) {
                std::fprintf(stderr, "m7data: %s wants a number, not \"%s\"\n", args[i].c_str(),
                             args[i + 1].c_str());
                return 2;
            }
            if (args[i] == "--clients") {
                opt.clients = static_cast<long>(v);
                haveClients = true;
            } else {
                opt.seed = v;
            }
            ++i;
        } else if (dir.empty() && !args[i].starts_with("-")) {
            dir = args[i];
        } else {
            return usage(kGenerateHelp);
        }
    }
    if (dir.empty() || !haveClients) return usage(kGenerateHelp);
    auto start = std::chrono::steady_clock::now();
    tools::GenerateSummary s = tools::generateFirm(dir, opt);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld clients, %ld ledger entries, %ld allocations, %ld archive lines in %.1f s\n",
                s.clients, s.ledgerEntries, s.allocations, s.archiveLines, secs);
    return 0;
}

// Takes the data directory's lock for the rest of the command (shared for
// commands that only read it), as mkldgdet does for a run. A directory that
// does not exist yet needs none. False when another program holds it.
bool lockDataDir(platform::DirectoryLock& lock, const std::string& dir, bool shared) {
    if (!std::filesystem::is_directory(dir)) return true;
    std::string refusal;
    if (data::lockDataDirectory(lock, dir, shared, &refusal)) return true;
    std::fprintf(stderr, "m7data: %s\n", refusal.c_str());
    return false;
}

int run(const std::string& command, const std::vector<std::string>& args) {
    platform::DirectoryLock lock;
    if (command == "import") {
        if (wantsHelp(args)) return std::fputs(kImportHelp, stdout), 0;
        if (args.size() != 2) return usage(kImportHelp);
        if (!lockDataDir(lock, args[1], false)) return 2;
        tools::importDataSet(args[0], args[1], std::cout);
        return 0;
    }
    if (command == "export") {
        if (wantsHelp(args)) return std::fputs(kExportHelp, stdout), 0;
        if (args.size() < 2) return usage(kExportHelp);
        if (!lockDataDir(lock, args[0], true)) return 2;
        tools::exportDataSet(args[0], args[1], {args.begin() + 2, args.end()}, std::cout);
        return 0;
    }
    if (command == "verify") {
        if (wantsHelp(args)) return std::fputs(kVerifyHelp, stdout), 0;
        if (args.size() != 1) return usage(kVerifyHelp);
        if (!lockDataDir(lock, args[0], true)) return 2;
        return tools::verifyDataSet(args[0], std::cout) ? 0 : 1;
    }
    if (command == "repair") {
        if (wantsHelp(args)) return std::fputs(kRepairHelp, stdout), 0;
        if (args.empty()) return usage(kRepairHelp);
        if (!lockDataDir(lock, args[0], false)) return 2;
        return tools::repairDataSet(args[0], {args.begin() + 1, args.end()}, std::cout) ? 0 : 1;
    }
    if (command == "generate") {
        if (wantsHelp(args)) return std::fputs(kGenerateHelp, stdout), 0;
        return runGenerate(args);
    }
    std::fprintf(stderr, "m7data: unknown command \"%s\"\n\n", command.c_str());
    return usage(kToolHelp);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(kToolHelp);
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") return std::fputs(kToolHelp, stdout), 0;
    if (command == "--version") return std::puts("m7data " MK_VERSION), 0;
    common::setAppTitle("m7data");
    common::setFatalDialogHook(&printFatal);
    common::setShutdownHook(&tools::removeImportDirectoryForFatalError);
    try {
        return run(command, {argv + 2, argv + argc});
    } catch (const tools::InputError& e) {
        std::fprintf(stderr, "m7data: %s\n", e.what());
        return 1;
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "m7data: %s\n", e.what());
        return 1;
    }
}
