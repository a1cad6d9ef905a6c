/*
 * Compares the present ledger-detail file with one rebuilt from the billing data, without changing
 * the present file. checkCommand refuses with status 2 when backups of an unfinished run remain,
 * when space is short, when the report name is refused, when the custom file cannot be read or
 * when the --clients range is bad. Otherwise it opens the database and runs the rebuild driver
 * into a scratch folder named by the process id. It reads both files into key-sorted vectors and
 * merges them in compare, which groups the records and lists the differences for the chosen
 * clients. The database is shut down and the scratch folder removed before the CSV report and the
 * summary are written. g_scratchInUse and g_engineFileMade are shared with
 * removeCheckScratchForFatalError, so a fatal error during the check also cleans up.
 */
#include "app/LedgerDetailCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <set>
#include <tuple>
#include <vector>

#include "app/Recovery.h"
#include "app/RunProcedure.h"
#include "common/CsvWriter.h"
#include "common/error.h"
#include "common/money.h"
#include "common/textutil.h"
#include "common/trace.h"
#include "data/ClientFileObj.h"
#include "data/ClientIdObj.h"
#include "data/CustomFileObj.h"
#include "data/LedgerDetailFileObj.h"
#include "data/LedgerFileObj.h"
#include "data/MadeNames.h"
#include "data/Settings.h"
#include "data/vxfile.h"
#include "data/vxkdfile.h"
#include "isam/isam.h"
#include "platform/file.h"
#include "platform/system.h"
#include "rebuild/MkLdgDet.h"
#include "rebuild/ModSeqAsciiFileObj.h"
#include "rebuild/fields.h"

namespace app {
namespace {

// The files the rebuild writes into the scratch folder; removeScratch deletes exactly these before
// removing the folder.
constexpr const char* const kScratchFiles[] = {"m7ldgdet.dat", "m7ldgdet.idx",
                                               rebuild::kRebuildLogName};
// The engine's lock and task files: a check removes the ones it created.
constexpr const char* const kEngineFiles[] = {"vxilock.dat", "vxitask.dat"};
// True from the moment the scratch folder is made until removeScratch runs; it tells the
// fatal-error cleanup whether there is anything to remove.
bool g_scratchInUse = false;
// One flag per entry of kEngineFiles: whether the file was absent before the database started, so
// that only files made during the check are deleted and older ones stay.
bool g_engineFileMade[std::size(kEngineFiles)] = {};

std::string scratchPath(const std::string& name) {
    return checkScratchDir() + "/" + name;
}

// Removes what a check put in its scratch folder, and the folder. Only the
// check's own files are removed: anything else keeps the folder in place.
void removeScratch() {
    for (const char* name : kScratchFiles) platform::removeFile(scratchPath(name));
    platform::removeDirectory(checkScratchDir());
    g_scratchInUse = false;
    // The engine files are in the current directory, not in the scratch folder.
    for (size_t i = 0; i < std::size(kEngineFiles); ++i)
        if (g_engineFileMade[i]) platform::removeFile(kEngineFiles[i]);
    std::fill(std::begin(g_engineFileMade), std::end(g_engineFileMade), false);
}

struct DetailRecord {
    int32_t mainSeqNo = 0;
    int32_t applyToSeqNo = 0;
    int16_t category = 0;
    double amount = 0.0;
    // The tuple orders by main sequence number, then apply-to number, then category. Amount is not
    // part of it, so a present and a rebuilt record with the same key are matched and their
    // amounts compared.
    auto key() const { return std::tie(mainSeqNo, applyToSeqNo, category); }
};

// Every record of a ledger-detail file, in key order.
std::vector<DetailRecord> readDetails(const std::string& baseName) {
    const rebuild::LedgerDetailFields& df = rebuild::LedgerDetailFields::get();
    data::LedgerDetailFileObj file(baseName, 0);
    // Steps through index 1 from the first record. The result is then sorted by key(), so compare
    // can rely on that exact order whatever order the index gives.
    file.selectKey(1);
    file.resetPosition();
    std::vector<DetailRecord> records;
    for (int more = file.stepRecord(data::kStepFirst); more;
         more = file.stepRecord(data::kStepNext)) {
        const data::LedgerDetailRecObj& rec = file.record();
        records.push_back({df.mainSeqNo.get(rec), df.applyToSeqNo.get(rec), df.recordType.get(rec),
                           df.amount.get(rec)});
    }
    std::sort(records.begin(), records.end(),
              [](const DetailRecord& a, const DetailRecord& b) { return a.key() < b.key(); });
    return records;
}

// The client and kind of a paying entry, looked up once per entry.
class PayingEntries {
  public:
    struct Entry {
        std::string client;  // "" when the ledger holds no such entry
        char kind = ' ';
    };
    // Remembers only the last lookup. Records sorted by key() come grouped by mainSeqNo, so each
    // run of records with the same paying entry reads the ledger once.
    const Entry& of(int32_t seqNo) {
        if (seqNo == lastSeqNo_) return last_;
        lastSeqNo_ = seqNo;
        last_ = Entry{};
        // A zero or negative number, or one the ledger lacks, leaves the empty Entry: client ""
        // and kind ' '.
        if (seqNo > 0 && ledger_.readSeqNo(static_cast<uint32_t>(seqNo))) {
            const rebuild::LedgerFields& lf = rebuild::LedgerFields::get();
            last_.client = lf.caseId.text(ledger_.record());
            last_.kind = lf.recordType.get(ledger_.record());
        }
        return last_;
    }

  private:
    data::ClientFileObj clients_;
    // Declared after clients_ because it is built from it, and members are constructed in
    // declaration order.
    data::LedgerFileObj ledger_{clients_};
    int32_t lastSeqNo_ = -1;
    Entry last_;
};

struct Difference {
    std::string client;
    char kind = ' ';
    DetailRecord key;
    bool inPresent = false;
    bool inRebuilt = false;
    double present = 0.0;
    double rebuilt = 0.0;
};

struct Group {
    long records = 0;
    double present = 0.0;  // the amounts of the present file's records
    double rebuilt = 0.0;  // the amounts of the rebuilt file's records
};

struct Comparison {
    Group same, changed, onlyPresent, onlyRebuilt;
    std::vector<Difference> differences;
    std::set<std::string> clients;  // clients with any difference
};

// With no range every client counts; otherwise both ends are inclusive and compared without regard
// to case.
bool inRange(const std::string& client, const CheckOptions& options) {
    if (options.firstClient.empty() && options.lastClient.empty()) return true;
    return data::ClientIdObj::compareNoCase(client, options.firstClient) >= 0 &&
           data::ClientIdObj::compareNoCase(client, options.lastClient) <= 0;
}

// A merge of two key-sorted lists. Present keys (1,0,1),(2,0,1) against rebuilt keys
// (2,0,1),(3,0,1) give one record only in the present, one in both and one only in the rebuilt.
Comparison compare(const std::vector<DetailRecord>& present,
                   const std::vector<DetailRecord>& rebuilt, const CheckOptions& options) {
    Comparison c;
    PayingEntries entries;
    auto note = [&](const DetailRecord* p, const DetailRecord* r) {
        const DetailRecord& key = p ? *p : *r;
        const PayingEntries::Entry& entry = entries.of(key.mainSeqNo);
        // A record whose paying entry is outside the range is left out of every group and count.
        if (!inRange(entry.client, options)) return;
        // Amounts are compared exactly, so any difference at all counts as changed.
        Group& group = !p                       ? c.onlyRebuilt
                       : !r                     ? c.onlyPresent
                       : p->amount == r->amount ? c.same
                                                : c.changed;
        ++group.records;
        if (p) group.present += p->amount;
        if (r) group.rebuilt += r->amount;
        // Matching records only add to the totals; they are not listed and do not mark their
        // client.
        if (&group == &c.same) return;
        c.clients.insert(entry.client);
        c.differences.push_back({entry.client, entry.kind, key, p != nullptr, r != nullptr,
                                 p ? p->amount : 0.0, r ? r->amount : 0.0});
    };
    size_t i = 0;
    size_t j = 0;
    while (i < present.size() || j < rebuilt.size()) {
        if (j == rebuilt.size() || (i < present.size() && present[i].key() < rebuilt[j].key())) {
            note(&present[i++], nullptr);
        } else if (i == present.size() || rebuilt[j].key() < present[i].key()) {
            note(nullptr, &rebuilt[j++]);
        } else {
            note(&present[i++], &rebuilt[j++]);
        }
    }
    // The list is ordered by client, ignoring case, and then by key, so each client's rows in the
    // report come together.
    std::sort(c.differences.begin(), c.differences.end(),
              [](const Difference& a, const Difference& b) {
                  const int byClient = data::ClientIdObj::compareNoCase(a.client, b.client);
                  if (byClient != 0) return byClient < 0;
                  return a.key.key() < b.key.key();
              });
    return c;
}

std::string money(double amount) {
    // Adding 0.0 turns a negative zero into a positive zero, so "$0.00" is printed rather than
    // "$-0.00".
    return common::fmt("$%.2f", common::cleanMoney(amount) + 0.0);
}

void writeSummary(std::ostream& out, const Comparison& c, const std::string& presentNote,
                  double seconds) {
    out << "Ledger-detail check: the present file against a rebuild";
    if (!presentNote.empty()) out << " (" << presentNote << ")";
    out << "\n";
    // With both set, the line shows the two totals, as the changed group needs; otherwise it shows
    // the one amount passed in.
    auto line = [&out](const char* what, const Group& g, bool both, double amount) {
        out << "  " << what << g.records << " records";
        if (both)
            out << ", present " << money(g.present) << ", rebuilt " << money(g.rebuilt);
        else
            out << ", " << money(amount);
        out << "\n";
    };
    line("the same:               ", c.same, false, c.same.present);
    line("different amount:       ", c.changed, true, 0.0);
    line("only in the present:    ", c.onlyPresent, false, c.onlyPresent.present);
    line("only in the rebuilt:    ", c.onlyRebuilt, false, c.onlyRebuilt.rebuilt);
    out << "  clients affected:       " << c.clients.size() << "\n";
    out << common::fmt("  time taken:             %.1f s\n", seconds);
    out << (c.differences.empty() ? "The present ledger-detail file is as a rebuild makes it.\n"
                                  : "A rebuild would change the ledger-detail file.\n");
}

void writeReport(const std::string& path, const Comparison& c, std::ostream& out) {
    common::CsvWriter csv;
    csv.writeRow({"CASE_ID", "MAIN_SEQNO", "MAIN_RECORD_TYPE", "APPLYTO_SEQNO", "RECORD_TYPE",
                  "PRESENT_AMOUNT", "REBUILT_AMOUNT", "DIFFERENCE"});
    for (const Difference& d : c.differences) {
        csv.field(d.client);
        csv.field(std::to_string(d.key.mainSeqNo));
        // A kind of ' ' means no ledger entry was found and is written as an empty field. An
        // absent amount is also an empty field, while DIFFERENCE counts an absent side as 0.0: a
        // record only in the present, with 12.50, gives -12.5.
        csv.field(d.kind == ' ' ? std::string() : std::string(1, d.kind));
        csv.field(std::to_string(d.key.applyToSeqNo));
        csv.field(std::to_string(d.key.category));
        csv.field(d.inPresent ? common::formatDouble(d.present) : "");
        csv.field(d.inRebuilt ? common::formatDouble(d.rebuilt) : "");
        csv.field(common::formatDouble(d.rebuilt - d.present));
        csv.endRow();
    }
    // "-" sends the CSV to out; checkCommand then writes the summary to the error stream, so
    // standard output holds only the CSV.
    if (path == "-") {
        out << csv.text();
        return;
    }
    // The report replaces any file of that name; a failure goes to the error handler with the path
    // set as the current file name.
    if (!platform::writeFileReplacing(path, csv.text())) {
        common::setCurrentFileName(path);
        common::setSourceFile(__FILE__);
        common::errorHandlerBase(common::err::FILE_WRITE, 0, "cannot write the report " + path);
    }
}

// The room the rebuilt file needs: as much as the present one takes.
bool enoughSpace(std::ostream& err) {
    double needed = 0.0;
    for (const char* name : {"m7ldgdet.dat", "m7ldgdet.idx"}) {
        // A size of zero or less, as for a missing file, adds nothing.
        const double size = data::fileSizeNoOpen(name);
        if (size > 0.0) needed += size;
    }
    const double free = data::getDiskSpaceRemaining("");
    // A negative free-space figure is taken as unknown and lets the check go ahead.
    if (free < 0.0 || free >= needed) return true;
    err << "Not enough free disk space for the check: it needs about "
        << static_cast<long long>(needed) << " bytes for its rebuilt file.\n";
    return false;
}

// The --clients range in the form the firm stores ids ("1003.2" is
// "      1003.2" in a numeric firm), judged by the settings' rules. False,
// with the reason on err, when an id is one the firm cannot hold or the
// range holds no id.
bool firmRange(CheckOptions& options, std::ostream& err) {
    if (options.firstClient.empty() && options.lastClient.empty()) return true;
    // Each end is checked and then replaced in place by its stored form, so the order test below
    // and inRange compare ids as the firm stores them.
    for (std::string* id : {&options.firstClient, &options.lastClient}) {
        const std::string why = data::ClientIdObj::invalidReason(*id);
        if (!why.empty()) {
            err << "--clients: \"" << *id << "\" is not a client id of this firm: " << why
                << ". Nothing was checked.\n";
            return false;
        }
        *id = data::ClientIdObj::storedForm(*id);
    }
    if (data::ClientIdObj::compareNoCase(options.firstClient, options.lastClient) > 0) {
        err << "--clients: \"" << options.firstClient << "\" comes after \"" << options.lastClient
            << "\", so the range holds no client. Nothing was checked.\n";
        return false;
    }
    return true;
}

}  // namespace

std::string checkScratchDir() {
    // Relative to the current directory, and different for each running process.
    return "mkldgdet-check-" + std::to_string(platform::processId()) + ".tmp";
}

void removeCheckScratchForFatalError() {
    // Does nothing unless the scratch folder has been made and not yet removed.
    if (g_scratchInUse) removeScratch();
}

int checkCommand(const CheckOptions& given, std::ostream& out, std::ostream& err) {
    MK_TRACE("checkCommand");
    CheckOptions options = given;
    const auto started = std::chrono::steady_clock::now();
    // Refused before anything is created; the message asks for a restore first.
    if (backupsExist() || placingInterrupted()) {
        err << "Backups of a run that did not finish are here: run mkldgdet --restore "
               "first. Nothing was checked.\n";
        return 2;
    }
    if (!enoughSpace(err)) return 2;
    // Standard output needs no such test. A file report is refused when firstPlantedName returns
    // the path or the path with ".tmp".
    if (!options.reportPath.empty() && options.reportPath != "-") {
        const std::string planted =
            data::firstPlantedName("", {options.reportPath, options.reportPath + ".tmp"});
        if (!planted.empty()) {
            err << common::plantedNameRefusal(planted) << " Nothing was checked.\n";
            return 2;
        }
    }

    platform::catchInterrupts();
    // Recorded before initializeDatabase, so removeScratch can later delete only the engine files
    // that appeared during this check.
    for (size_t i = 0; i < std::size(kEngineFiles); ++i)
        g_engineFileMade[i] = !data::fileExists(kEngineFiles[i]);
    data::initializeDatabase(data::kSingleUser);
    data::setSensitiveCaseBypass(true);
    if (data::readCustomFile() != 0) {
        data::shutdownDatabase();
        // The scratch folder does not exist yet; this call removes the engine files that starting
        // the database made.
        removeScratch();
        err << "MRCUSTOM.DAT not found! Nothing was checked.\n";
        return 2;
    }
    if (!firmRange(options, err)) {
        data::shutdownDatabase();
        removeScratch();
        return 2;
    }
    // Read before the rebuild, so the note describes the file as the check found it.
    const LedgerDetailState presentState = ledgerDetailState();

    // Made here and now: an existing name (left by a process that had this
    // id, or put there by someone else) is never worked in.
    if (!platform::makeDirectory(checkScratchDir())) {
        common::setCurrentFileName(checkScratchDir());
        common::setSourceFile(__FILE__);
        common::errorHandlerBase(common::err::FILE_TEMP, 0, "cannot make the scratch folder");
    }
    // From here on, a fatal error removes the scratch folder through
    // removeCheckScratchForFatalError.
    g_scratchInUse = true;

    {
        // The driver lives only in this block, so it is destroyed before its output file is read.
        rebuild::MkLdgDet driver;
        driver.setLedgerDetailName(scratchPath(data::kLedgerDetailFileName));
        driver.setLogName(scratchPath(rebuild::kRebuildLogName));
        driver.setJobs(options.jobs);
        // Both ends empty means every client, from the lowest id to the highest.
        const bool all = options.firstClient.empty() && options.lastClient.empty();
        driver.entryPoint(
            all ? data::ClientIdObj::lowest() : data::ClientIdObj(options.firstClient),
            all ? data::ClientIdObj::highest() : data::ClientIdObj(options.lastClient));
    }

    std::string presentNote;
    std::vector<DetailRecord> present;
    // A damaged or missing present file leaves present empty, so every rebuilt record in range
    // counts as only in the rebuilt, and the note says why.
    if (!presentState.damage.empty())
        presentNote = "the present file is damaged: " + presentState.damage;
    else if (!data::fileExists("m7ldgdet.dat"))
        presentNote = "there is no present file";
    else
        present = readDetails(data::kLedgerDetailFileName);
    const std::vector<DetailRecord> rebuilt = readDetails(scratchPath(data::kLedgerDetailFileName));
    const Comparison comparison = compare(present, rebuilt, options);
    // The database is closed and the scratch folder removed before any output is written.
    data::shutdownDatabase();
    removeScratch();

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!options.reportPath.empty()) writeReport(options.reportPath, comparison, out);
    writeSummary(options.reportPath == "-" ? err : out, comparison, presentNote, seconds);
    // 0 only when no difference was found in range; clients outside --clients never make the
    // result differ.
    return comparison.differences.empty() ? 0 : kExitCheckDiffers;
}

}  // namespace app
