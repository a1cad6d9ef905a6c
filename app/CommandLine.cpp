#include "app/CommandLine.h"

namespace app {
namespace {

CommandLine usageError(std::string error) {
    CommandLine cl;
    cl.action = CommandLine::Action::Usage;
    cl.error = std::move(error);
    return cl;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            cl.action = CommandLine::Action::Help;
            return cl;
        } else if (arg == "--version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        } else if (arg == "--restore") {
            cl.action = CommandLine::Action::Restore;
        } else if (arg == "--check") {
            cl.action = CommandLine::Action::Check;
        } else if (arg == "--report" || arg.rfind("--report=", 0) == 0) {
            if (arg == "--report" && i + 1 >= args.size())
                return usageError("option --report needs a file name");
            cl.report = arg == "--report" ? args[++i] : arg.substr(9);
            if (cl.report.empty()) return usageError("option --report needs a file name");
        } else if (arg == "--clients" || arg.rfind("--clients=", 0) == 0) {
            if (arg == "--clients" && i + 1 >= args.size())
                return usageError("option --clients needs FIRST..LAST");
            const std::string range = arg == "--clients" ? args[++i] : arg.substr(10);
            const size_t dots = range.find("..");
            if (dots == std::string::npos || dots == 0 || dots + 2 == range.size())
                return usageError("option --clients needs FIRST..LAST, not \"" + range + "\"");
            cl.firstClient = range.substr(0, dots);
            cl.lastClient = range.substr(dots + 2);
        } else if (arg == "--yes") {
            cl.assumeYes = true;
        } else if (arg == "--stats") {
            cl.stats = true;
        } else if (arg == "-C") {
            if (i + 1 >= args.size()) return usageError("option -C needs a directory");
            cl.directory = args[++i];
            if (cl.directory.empty()) return usageError("option -C needs a directory");
        } else if (arg.rfind("-C", 0) == 0) {
            cl.directory = arg.substr(2);
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            return usageError("unexpected argument " + arg);
        }
    }
    const bool checkOption = !cl.report.empty() || !cl.firstClient.empty();
    if (checkOption && cl.action != CommandLine::Action::Check)
        return usageError("options --report and --clients go with --check");
    return cl;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program +
           " [--yes] [-C DIR]\n"
           "       " +
           program +
           " --restore [-C DIR]\n"
           "       " +
           program +
           " --check [--report FILE] [--clients FIRST..LAST] [-C DIR]\n"
           "Rebuilds the ledger-detail file from the billing data in the current directory.\n"
           "Nobody may use the billing data while it runs; a second program started on the\n"
           "same data is refused.\n"
           "\n"
           "  --yes      ask nothing: answer every question Yes and start the run;\n"
           "             progress is written to standard error\n"
           "  --restore  after a run that did not finish (a fatal error, an interrupt, a\n"
           "             crash): check the backups it left and put them back, so that the\n"
           "             data is as it was before that run; safe to repeat\n"
           "  --check    a dry run: rebuild into a scratch folder, compare the present\n"
           "             ledger-detail file with the rebuilt one and report the\n"
           "             differences; nothing in the data directory changes\n"
           "  --report FILE  with --check: one CSV row per difference (- for standard\n"
           "             output)\n"
           "  --clients FIRST..LAST  with --check: only the clients in this range\n"
           "  --stats    at the end, write how many calls of each kind the keyed-file\n"
           "             engine served to standard error\n"
           "  -C DIR     work on the data in DIR\n"
           "  --help     show this text\n"
           "  --version  show the version\n"
           "\n"
           "Without a terminal and without --yes every question takes its default\n"
           "answer (No), so nothing is changed.\n"
           "\n"
           "Exit status: 0 after a completed run, 1 after a fatal error, 2 when the\n"
           "program ended without a run. With --restore: 0 restored, 1 after a fatal\n"
           "error, 2 refused (no backups, a damaged backup, or the data in use); a\n"
           "refused restore changes nothing. With --check: 0 the present file is as a\n"
           "rebuild makes it, 3 a rebuild would change it, 1 after a fatal error, 2\n"
           "refused (backups present, no room, the data in use).\n";
}

}  // namespace app
