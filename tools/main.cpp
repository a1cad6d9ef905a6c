// m7data: imports, exports, verifies, repairs and generates data sets of the
// billing files. Exit status: 0 done, 1 failed (bad input, damaged data,
// interrupted), 2 usage or a planted name refused, 4 the data directory in use.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/cmdline.h"
#include "common/error.h"
#include "data/DataDirLock.h"
#include "platform/error_text.h"
#include "platform/file.h"
#include "platform/system.h"
#include "tools/CsvExport.h"
#include "tools/CsvImport.h"
#include "tools/DataDir.h"
#include "tools/DataRepair.h"
#include "tools/DataVerify.h"
#include "tools/FirmGenerator.h"
#include "tools/InputError.h"
#include "tools/Interrupt.h"

namespace {

// Given by both 'm7data help import' and 'import --help' through importHelp. MK_DOC_DIR is spliced
// in by string-literal concatenation, so it must expand to a string literal.
constexpr const char* kImportHelp =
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
    "mm/dd/yyyy or empty. Money and numbers are decimal numbers below 1e12 in\n"
    "size (money in dollars), kept to the nearest double with every fraction of\n"
    "a cent; nan, inf and other text are refused.\n"
    "Texts are UTF-8 and are stored as Windows-1252, the billing data's code\n"
    "page; control characters are refused (notes and archive descriptions may\n"
    "hold line breaks and tabs), and so is a line over 1 MiB. Client ids must be\n"
    "ones the settings' KEY_TYPE and MATTER_LENGTH allow; numeric ids are stored\n"
    "right-aligned in 12 characters, as the firm keeps them. ARCHIVE_PATH must\n"
    "lie inside DATA_DIR. CSV file names are matched ignoring case.\n"
    "Rows the rebuild skips (a category out of range, an allocation of no ledger\n"
    "entry, a ledger row of no client) are imported with a warning naming the\n"
    "file, line and field, and counted at the end.\n"
    "Refuses when DATA_DIR already holds any of the data\n"
    "files; stops at the first fault in the CSV files, naming the file, line and\n"
    "field, and then leaves nothing behind.\n"
    "\n"
    "Every file and column, the codes, the client-id layout and a data set small\n"
    "enough to type by hand: " MK_DOC_DIR "/csv-format.md\n";

// Ends with a colon because exportHelp appends the base-name list on the following line.
constexpr const char* kExportHelp =
    "Writes <base name>.csv into CSV_DIR for each BASE_NAME, or for every data\n"
    "file in DATA_DIR when none is named. Rows come in serial number order,\n"
    "_SEQUENCE_NO first, then every field; importing the result gives the same\n"
    "records. Only reads the data files. The base names:\n";

constexpr const char* kVerifyHelp =
    "Reads every keyed data file and checks it against its indexes, and checks\n"
    "the settings file's length and signature. Prints one line per file and each\n"
    "problem found, among them client ids that the settings' KEY_TYPE and\n"
    "MATTER_LENGTH make invalid (the rebuild would leave those clients out).\n"
    "Exit status 0 when everything is sound, 1 otherwise.\n";

// repairHelp appends baseNameList(true, ...), while export's help and the overview pass false.
constexpr const char* kRepairHelp =
    "For each keyed file in DATA_DIR (or each BASE_NAME, listed below) that was\n"
    "not closed properly or whose index is missing or damaged, builds a new index\n"
    "from the data file. A record whose own checksum fails, or that a truncated\n"
    "data file\n"
    "no longer holds, is left out: it is listed (serial number, offset) on\n"
    "standard error and in <base name>.lost beside the data file before anything\n"
    "changes. A sound file is not touched, and said to be sound. The new index is\n"
    "written under a temporary name and renamed into place once it is on disk.\n"
    "A file open in another program is not repaired. Exit status 0 when every file\n"
    "is sound or repaired, 1 otherwise. The base names:\n";

constexpr const char* kGenerateHelp =
    "Writes a synthetic firm of N clients as CSV files into DIR: statements with\n"
    "fees of several timekeepers, expenses, advances, taxes and finance charges,\n"
    "progress bills, payments and write-offs (some reversed, some before the\n"
    "statement they pay), non-working fee allocations, receipt allocations, and\n"
    "archive lines with credits. Both receipt-allocation modes occur; the key\n"
    "type of client ids follows the seed (S mod 3: numeric, alphabetic, mixed).\n"
    "The same seed (default 1) always gives the same files. With --sub-cent about\n"
    "one amount in a hundred carries a fraction of a cent (a third decimal), as\n"
    "computed taxes leave them in real billing data.\n";

// Used as the app title, as the program name in the version text and in usage-error text.
constexpr const char* kProgram = "m7data";

// A usage error: one line on standard error and where to find help.
class UsageError : public std::runtime_error {
  public:
    // helpCommand is empty for errors raised before any command is known; usageErrorText receives
    // it as given.
    UsageError(const std::string& what, std::string helpCommand)
        : std::runtime_error(what), helpCommand_(std::move(helpCommand)) {}
    const std::string& helpCommand() const { return helpCommand_; }

  private:
    std::string helpCommand_;
};

// One command of the tool and what its command line looks like.
struct Command {
    const char* name;
    // Also forms the Usage line of commandHelpText.
    const char* synopsis;                     // after "m7data NAME"
    // The right-hand column of overviewText.
    const char* summary;                      // its line in the overview
    // Its size is the minimum operand count; when only k operands are given, runCommand names
    // required[k] as missing.
    std::vector<const char*> required;        // the operands it needs, in order
    // kAny for commands that take any number of trailing base names.
    size_t maxOperands;                       // how many it takes at most
    std::vector<common::OptionSpec> options;  // besides --help
    // A function rather than a string, because export's and repair's texts are assembled at run
    // time by calling baseNameList.
    std::string (*help)();                    // what the command does, in full
    // Receives arguments already checked against required and maxOperands, and returns the exit
    // status.
    int (*run)(const common::ParsedArgs& args);
};

// Declared ahead because runHelp, defined above the command table, calls them.
std::string overviewText();
std::string commandHelpText(const Command& c);
const Command* findCommand(const std::string& name);

// Accepts only plain decimal digits, so signs, spaces and empty text are refused before stoull
// sees them; stoull on its own would accept leading whitespace and a minus sign. A value too large
// for unsigned long long makes stoull throw, which turns into false.
bool parseNumber(const std::string& text, unsigned long long* out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    try {
        *out = std::stoull(text);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Takes the data directory's lock for the rest of the command (shared for
// commands that only read it), as mkldgdet does for a run. A directory that
// does not exist yet needs none. 0 when held, else the status the command
// ends with (another program holds it, or a name in it was planted).
int lockDataDir(platform::DirectoryLock& lock, const std::string& dir, bool shared) {
    platform::DirEntry entry;
    // A missing path, or one that is not a directory, is let through unlocked, and the command
    // deals with it itself.
    if (!platform::findEntry(dir, &entry) || !entry.isDirectory) return 0;
    std::string refusal;
    int status = 0;
    // On refusal, lockDataDirectory fills refusal and status; that status becomes the command's
    // exit code.
    if (data::lockDataDirectory(lock, dir, shared, &refusal, &status)) return 0;
    std::fprintf(stderr, "m7data: %s\n", refusal.c_str());
    return status;
}

// Operands from index first on; for export, first = 2 gives the base names after DATA_DIR and
// CSV_DIR. runCommand has already made sure at least first operands exist, so begin() + first
// stays in range.
std::vector<std::string> operandsAfter(const common::ParsedArgs& args, size_t first) {
    return {args.operands.begin() + static_cast<long>(first), args.operands.end()};
}

int runImport(const common::ParsedArgs& args) {
    // From here an interrupt only sets the flag, so the import stops at its next stop point with
    // Interrupted and main removes what it created.
    tools::catchInterrupts();
    platform::DirectoryLock lock;
    // operands[1] is DATA_DIR, locked exclusively because import writes there. The lock object
    // lives until the function returns, covering the whole import.
    if (const int refused = lockDataDir(lock, args.operands[1], false)) return refused;
    tools::importDataSet(args.operands[0], args.operands[1], std::cout);
    return 0;
}

int runExport(const common::ParsedArgs& args) {
    tools::catchInterrupts();
    platform::DirectoryLock lock;
    // Shared lock, because export only reads DATA_DIR (operands[0]); CSV_DIR (operands[1]) is not
    // locked.
    if (const int refused = lockDataDir(lock, args.operands[0], true)) return refused;
    tools::exportDataSet(args.operands[0], args.operands[1], operandsAfter(args, 2), std::cout);
    return 0;
}

// Unlike the commands that write, verify does not call catchInterrupts.
int runVerify(const common::ParsedArgs& args) {
    platform::DirectoryLock lock;
    if (const int refused = lockDataDir(lock, args.operands[0], true)) return refused;
    // A false result from verifyDataSet becomes exit status 1.
    return tools::verifyDataSet(args.operands[0], std::cout) ? 0 : 1;
}

int runRepair(const common::ParsedArgs& args) {
    tools::catchInterrupts();
    platform::DirectoryLock lock;
    // Exclusive lock, because repair replaces index files.
    if (const int refused = lockDataDir(lock, args.operands[0], false)) return refused;
    return tools::repairDataSet(args.operands[0], operandsAfter(args, 1), std::cout) ? 0 : 1;
}

int runGenerate(const common::ParsedArgs& args) {
    tools::catchInterrupts();
    tools::GenerateOptions opt;
    // --clients has no default, so whether it was given is tracked apart from opt.clients.
    bool haveClients = false;
    for (const common::ParsedOption& o : args.options) {
        // --sub-cent takes no value, so it is handled before the number check.
        if (o.name == "sub-cent") {
            opt.subCent = true;
            continue;
        }
        unsigned long long v = 0;
        // clients and seed share this check, so '--seed=-3' or '--clients=1e3' is a usage error
        // that points to the generate help.
        if (!parseNumber(o.value, &v))
            throw UsageError("generate: option '--" + std::string(o.name) +
                                 "' wants a number, not '" + o.value + "'",
                             "m7data help generate");
        // Each occurrence overwrites the last, so a repeated option keeps its final value.
        if (o.name == "clients") {
            opt.clients = static_cast<long>(v);
            haveClients = true;
        } else if (o.name == "seed") {
            opt.seed = v;
        }
    }
    if (!haveClients)
        throw UsageError("generate: missing option --clients=N", "m7data help generate");
    // A steady clock keeps the reported seconds unaffected by changes to the wall clock.
    auto start = std::chrono::steady_clock::now();
    tools::GenerateSummary s = tools::generateFirm(args.operands[0], opt);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld clients, %ld ledger entries, %ld allocations, %ld archive lines in %.1f s\n",
                s.clients, s.ledgerEntries, s.allocations, s.archiveLines, secs);
    return 0;
}

int runHelp(const common::ParsedArgs& args) {
    // Without a COMMAND operand, the same overview as 'm7data --help'.
    if (args.operands.empty()) {
        std::fputs(overviewText().c_str(), stdout);
        return 0;
    }
    const Command* c = findCommand(args.operands[0]);
    // An empty helpCommand, since there is no command-specific help to point to.
    if (c == nullptr) throw UsageError("unknown command '" + args.operands[0] + "'", "");
    std::fputs(commandHelpText(*c).c_str(), stdout);
    return 0;
}

std::string importHelp() {
    return kImportHelp;
}
std::string exportHelp() {
    // Base names joined by spaces on one indented line after the text.
    return std::string(kExportHelp) + "  " + tools::baseNameList(false, "", " ") + "\n";
}
std::string verifyHelp() {
    return kVerifyHelp;
}
std::string repairHelp() {
    return std::string(kRepairHelp) + "  " + tools::baseNameList(true, "", " ") + "\n";
}
std::string generateHelp() {
    return kGenerateHelp;
}
std::string helpHelp() {
    return "Shows what COMMAND does and how it is called, or without COMMAND what\n"
           "every command does.\n";
}

// Marks maxOperands as unlimited; no operand count reaches SIZE_MAX.
constexpr size_t kAny = SIZE_MAX;

// Every command, in the order the overview lists them.
const std::vector<Command>& commands() {
    // Built once on first call as a function-local static and returned by reference, so the
    // pointers findCommand hands out stay valid for the rest of the program.
    static const std::vector<Command> table{
        {"import",
         "CSV_DIR DATA_DIR",
         "data files from CSV files",
         {"CSV_DIR", "DATA_DIR"},
         2,
         {},
         &importHelp,
         &runImport},
        {"export",
         "DATA_DIR CSV_DIR [BASE_NAME...]",
         "data files as CSV files",
         {"DATA_DIR", "CSV_DIR"},
         kAny,
         {},
         &exportHelp,
         &runExport},
        {"verify",
         "DATA_DIR",
         "check every data file",
         {"DATA_DIR"},
         1,
         {},
         &verifyHelp,
         &runVerify},
        {"repair",
         "DATA_DIR [BASE_NAME...]",
         "rebuild damaged indexes",
         {"DATA_DIR"},
         kAny,
         {},
         &repairHelp,
         &runRepair},
        {"generate",
         "DIR --clients=N [--seed=S] [--sub-cent]",
         "a synthetic firm as CSV files",
         {"DIR"},
         1,
         {{"clients", 0, true, "N", "the number of clients (required)"},
          {"seed", 0, true, "S",
           "the seed (default 1); it also chooses the key type of\n"
           "the client ids"},
          {"sub-cent", 0, false, "",
           "about one amount in a hundred carries a fraction of\n"
           "a cent"}},
         &generateHelp,
         &runGenerate},
        {"help", "[COMMAND]", "what COMMAND does", {}, 1, {}, &helpHelp, &runHelp},
    };
    return table;
}

// Exact, case-sensitive match on the name; nullptr for an unknown command.
const Command* findCommand(const std::string& name) {
    for (const Command& c : commands())
        if (name == c.name) return &c;
    return nullptr;
}

// The options before the command.
constexpr std::array<common::OptionSpec, 2> kGlobal{{
    {"help", 'h', false, "", "show this text"},
    {"version", 0, false, "", "show the version and the licence"},
}};

std::string overviewText() {
    std::string text =
        "m7data: data sets of the billing files in CSV form\n"
        "\n"
        "Usage:\n";
    // Pairs of usage text and summary, so the summaries can be aligned past the longest usage.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Command& c : commands())
        rows.emplace_back(std::string(c.name) + " " + c.synopsis, c.summary);
    rows.emplace_back("COMMAND --help", "what COMMAND does");
    rows.emplace_back("--version", "the version");
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    for (const auto& row : rows) {
        std::string line = "  m7data " + row.first;
        // '  m7data ' is 9 characters, so padding to width + 11 leaves at least two spaces before
        // each summary. For example, width 40 pads every line to 51 characters and the summaries
        // start at character 52. The padding never cuts text, since each line is at most 9 + width
        // long.
        line.resize(width + 11, ' ');
        text += line + row.second + "\n";
    }
    text +=
        "\n"
        "A data set in CSV form is a folder with one <base name>.csv per data file;\n"
        "m7custom holds the settings (one row). The base names:\n"
        "  " +
        tools::baseNameList(false, "", " ") +
        "\n"
        "\n"
        "Options:\n" +
        common::optionHelpText(kGlobal) +
        "\n"
        "Exit status: 0 done, 1 failed (bad input, damaged data, interrupted), 2 a\n"
        "usage error or a planted name refused, 4 the data directory in use by\n"
        "another program.\n";
    return text;
}

// The options a command takes: its own and --help.
std::vector<common::OptionSpec> commandOptions(const Command& c) {
    // A copy, so appending --help does not change the option list in the shared table.
    std::vector<common::OptionSpec> specs = c.options;
    specs.push_back({"help", 'h', false, "", "show this text"});
    return specs;
}

std::string commandHelpText(const Command& c) {
    return "Usage: m7data " + std::string(c.name) + " " + c.synopsis + "\n\n" + c.help() +
           "\nOptions:\n" + common::optionHelpText(commandOptions(c));
}

// Parses the command's own arguments and runs it.
int runCommand(const Command& c, const std::vector<std::string>& rest) {
    // Named in every usage error this command raises.
    const std::string helpCommand = "m7data help " + std::string(c.name);
    // Parsed against the command's own options plus --help, not against the global ones.
    const common::ParsedArgs args = common::parseArgs(rest, commandOptions(c));
    // --help before a wrong argument still answers; the parse stops at the
    // first wrong one.
    if (args.has("help")) {
        std::fputs(commandHelpText(c).c_str(), stdout);
        return 0;
    }
    const std::string prefix = std::string(c.name) + ": ";
    // Parse errors are reported only after --help has had its chance.
    if (!args.error.empty()) throw UsageError(prefix + args.error, helpCommand);
    // Names the first missing operand. For example, 'export DIR' reports 'missing operand
    // CSV_DIR'.
    if (args.operands.size() < c.required.size())
        throw UsageError(prefix + "missing operand " + c.required[args.operands.size()],
                         helpCommand);
    // Names the first extra operand. For example, 'verify A B' reports 'extra operand 'B''.
    if (args.operands.size() > c.maxOperands)
        throw UsageError(prefix + "extra operand '" + args.operands[c.maxOperands] + "'",
                         helpCommand);
    return c.run(args);
}

// Installed in main as the fatal-dialog hook, so fatal errors from the common layer print here on
// standard error instead.
void printFatal(const common::ErrorReport& r) {
    std::fprintf(stderr, "m7data: error %s: %s\n", r.errorNumber.c_str(), r.message.c_str());
    // The current file is printed only when one is set.
    if (!common::currentFileName().empty())
        std::fprintf(stderr, "  file: %s\n", common::currentFileName().c_str());
    if (!r.additionalInfo.empty()) std::fprintf(stderr, "  %s\n", r.additionalInfo.c_str());
    std::fprintf(stderr, "  (details in vxerror.log)\n");
}

int run(const std::vector<std::string>& argv) {
    // Only kGlobal's options are accepted here; a command's own options are parsed later by
    // runCommand.
    const common::ParsedArgs global = common::parseArgs(argv, kGlobal, true);
    // The first global option decides the outcome. --help prints the overview; the only other
    // option kGlobal defines, --version, prints the version. Both return 0 before any parse error
    // is looked at.
    for (const common::ParsedOption& o : global.options) {
        if (o.name == "help") {
            std::fputs(overviewText().c_str(), stdout);
            return 0;
        }
        std::fputs(common::versionText(kProgram, MK_VERSION, MK_COPYRIGHT_HOLDER).c_str(), stdout);
        return 0;
    }
    if (!global.error.empty()) throw UsageError(global.error, "");
    if (global.operands.empty()) throw UsageError("missing command", "");
    const Command* c = findCommand(global.operands[0]);
    if (c == nullptr) throw UsageError("unknown command '" + global.operands[0] + "'", "");
    // Everything after the command name goes to runCommand.
    return runCommand(*c, {global.operands.begin() + 1, global.operands.end()});
}

}  // namespace

int main(int argc, char** argv) {
    // Set before any output is written.
    platform::ignoreBrokenPipes();
    common::setAppTitle(kProgram);
    common::setFatalDialogHook(&printFatal);
    // Lets a fatal error reported through the common layer remove the import directory.
    common::setShutdownHook(&tools::removeImportDirectoryForFatalError);
    try {
        // argv[0] is skipped when present; argc 0 gives an empty list.
        return run({argv + (argc > 0 ? 1 : 0), argv + argc});
    } catch (const UsageError& e) {
        std::fputs(common::usageErrorText(kProgram, e.what(), e.helpCommand()).c_str(), stderr);
        return 2;
    } catch (const tools::Interrupted& e) {
        tools::removeCreatedFiles();
        std::fprintf(stderr, "m7data: %s\n", e.what());
        return 1;
    } catch (const tools::PlantedNameError& e) {
        std::fprintf(stderr, "m7data: %s\n", e.what());
        return common::kExitRefused;
    } catch (const tools::InputError& e) {
        std::fprintf(stderr, "m7data: %s\n", e.what());
        return 1;
    } catch (const std::filesystem::filesystem_error& e) {
        // In the system's words, as the program's other messages are.
        const std::string path = e.path1().empty() ? "" : e.path1().string() + ": ";
        // errorText gives the code's system message, prefixed by the path when the exception
        // carries one.
        std::fprintf(stderr, "m7data: %s%s\n", path.c_str(), platform::errorText(e.code()).c_str());
        return 1;
    }
}
