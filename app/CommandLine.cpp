/*
 * Turns the arguments after the program name into a CommandLine. common::parseArgs first splits
 * them against kOptions; parseCommandLine then walks the recognized options in the order given,
 * filling fields and checking values. Only after that walk does it look at parser errors, stray
 * operands and options that belong with --check. Help and version end the walk at once, and every
 * other failure comes back as Action::Usage with the message in error. The same kOptions table
 * feeds commandLineOptions and the option list of usageText, so the help text and the parser share
 * one list.
 */
#include "app/CommandLine.h"

#include <array>

#include "common/cmdline.h"

namespace app {
namespace {

// The options, in the order --help lists them.
constexpr std::array<common::OptionSpec, 10> kOptions{{
    {"yes", 'y', false, "",
     "ask nothing: answer every question Yes and start the\n"
     "run; progress is written to standard error"},
    {"restore", 0, false, "",
     "after a run that did not finish (a fatal error, an\n"
     "interrupt, a crash): check the backups it left and put\n"
     "them back, so that the data is as it was before that\n"
     "run; safe to repeat"},
    {"check", 0, false, "",
     "a dry run: rebuild into a scratch folder, compare the\n"
     "present ledger-detail file with the rebuilt one and\n"
     "report the differences; nothing in the data\n"
     "directory changes"},
    {"report", 0, true, "FILE",
     "with --check: one CSV row per difference (- for\n"
     "standard output)"},
    {"clients", 0, true, "FIRST..LAST", "with --check: only the clients in this range"},
    {"jobs", 'j', true, "N",
     "threads for the rebuild (1 to 64): with 2 or more the\n"
     "passes over one client run beside the reading of the\n"
     "next; the output is the same whatever the number;\n"
     "default: 1"},
    {"stats", 0, false, "",
     "at the end, write how many calls of each kind the\n"
     "keyed-file engine served to standard error"},
    {"directory", 'C', true, "DIR", "work on the data in DIR"},
    {"help", 'h', false, "", "show this text"},
    {"version", 0, false, "", "show the version and the licence"},
}};

// Every refusal goes through here, so a Usage result carries only the message and otherwise
// default fields.
CommandLine usageError(std::string error) {
    CommandLine cl;
    cl.action = CommandLine::Action::Usage;
    cl.error = std::move(error);
    return cl;
}

// A whole number from 1 to kMaxJobs, or 0.
int parseJobs(const std::string& text) {
    // Two digits at most, so "100" is refused before any arithmetic; an empty or signed text also
    // gives 0. Because 0 is the failure value, "0" and "00" are refused too, and "65" is parsed
    // and then refused by the bound.
    if (text.empty() || text.size() > 2) return 0;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= kMaxJobs ? n : 0;
}

}  // namespace

int defaultJobs() {
    // The passes over a client take less time than reading it and writing
    // its records, which stay on one thread: handing clients to a second
    // thread costs more than it saves, so one thread is the default.
    return 1;
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    const common::ParsedArgs parsed = common::parseArgs(args, kOptions);
    CommandLine cl;
    // Options take effect in the order given: --help or --version before a
    // wrong argument still answers, as GNU programs do.
    for (const common::ParsedOption& o : parsed.options) {
        // Returning here means later options, errors and operands are never looked at: {"--yes",
        // "--help", "extra"} gives Help with assumeYes already set.
        if (o.name == "help") {
            cl.action = CommandLine::Action::Help;
            return cl;
        } else if (o.name == "version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        } else if (o.name == "restore") {
            // The action is simply overwritten, so the last of --restore and --check given wins.
            cl.action = CommandLine::Action::Restore;
        } else if (o.name == "check") {
            cl.action = CommandLine::Action::Check;
        } else if (o.name == "report") {
            if (o.value.empty()) return usageError("option '--report' needs a file name");
            cl.report = o.value;
        } else if (o.name == "clients") {
            // The first ".." splits the value: "1003..1010" gives dots 4, FIRST "1003" and LAST
            // "1010"; "..5", "5.." and "5" are refused.
            const size_t dots = o.value.find("..");
            if (dots == std::string::npos || dots == 0 || dots + 2 == o.value.size())
                return usageError("option '--clients' needs FIRST..LAST, not '" + o.value + "'");
            cl.firstClient = o.value.substr(0, dots);
            cl.lastClient = o.value.substr(dots + 2);
        } else if (o.name == "yes") {
            cl.assumeYes = true;
        } else if (o.name == "stats") {
            cl.stats = true;
        } else if (o.name == "jobs") {
            // A later --jobs replaces an earlier one; a kept value is always 1 to kMaxJobs,
            // because 0 in the result means no --jobs was given.
            cl.jobs = parseJobs(o.value);
            if (cl.jobs == 0)
                return usageError("option '--jobs' needs a number from 1 to " +
                                  std::to_string(kMaxJobs) + ", not '" + o.value + "'");
        } else if (o.name == "directory") {
            if (o.value.empty()) return usageError("option '--directory' needs a directory name");
            // As with every value option, a repeated -C keeps the last directory.
            cl.directory = o.value;
        }
    }
    // Parser errors are checked after the loop, so a help or version option that parseArgs placed
    // in options before its error still answers.
    if (!parsed.error.empty()) return usageError(parsed.error);
    if (!parsed.operands.empty()) return usageError("extra operand '" + parsed.operands[0] + "'");
    // Only firstClient is tested because an accepted --clients always sets both ends; the action
    // tested is the final one, so "--check --restore --report r" is refused.
    const bool checkOption = !cl.report.empty() || !cl.firstClient.empty();
    if (checkOption && cl.action != CommandLine::Action::Check)
        return usageError("options '--report' and '--clients' go with '--check'");
    return cl;
}

std::span<const common::OptionSpec> commandLineOptions() {
    return kOptions;
}

// The synopsis ends at the first blank line, which the tests use to tell it from the option list.
std::string usageText(const std::string& program) {
    return "Usage: " + program + " [--yes] [--jobs N] [--stats] [-C DIR]\n" + "       " + program +
           " --restore [-C DIR]\n" + "       " + program +
           " --check [--report FILE] [--clients FIRST..LAST] [--jobs N] [-C DIR]\n" + "       " +
           program + " --help | --version\n" +
           "Rebuilds the ledger-detail file from the billing data in the current directory.\n"
           "Nobody may use the billing data while it runs; a second program started on the\n"
           "same data is refused.\n"
           "\n" +
           common::optionHelpText(kOptions) +
           "\n"
           "Without a terminal and without --yes every question takes its default\n"
           "answer (No), so nothing is changed.\n"
           "\n"
           "Exit status: 0 after a completed run, 1 after a fatal error, 2 when the\n"
           "program ended without a run, 4 when another program holds the data.\n"
           "With --restore: 0 restored, 1 after a fatal error, 2 refused (no backups,\n"
           "a damaged backup); a refused restore changes nothing. With --check: 0 the\n"
           "present file is as a rebuild makes it, 3 a rebuild would change it, 1\n"
           "after a fatal error, 2 refused (backups present, no room).\n";
}

}  // namespace app
