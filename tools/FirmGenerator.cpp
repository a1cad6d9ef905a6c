/*
 * Builds a synthetic firm as a set of CSV files from a seed. Constructing a Firm writes the
 * settings file m7custom.csv and the header row of each data file. Each addClient call then
 * simulates months of billing for one client, writing archive, ledger and allocation rows, then
 * receipt allocation, client and note rows. The member state shared across these writes is caseId_
 * and ref_ (reset per client), statementNumber_ and archiveRef_ (running across clients), and the
 * two generators. generateFirm creates the directory, adds clients 1 to N in order and calls
 * finish last. Because every choice is a draw from rng_, the same seed and options give the same
 * files, and reordering any draw changes everything after it.
 */
#include "tools/FirmGenerator.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "data/Category.h"
#include "data/LedgerType.h"
#include "tools/CsvWriter.h"
#include "tools/InputError.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

// Category codes of the allocation records.
using data::kAdvanceTax;
using data::kExpenseTax;
using data::kFeeTax;
using data::kFinanceCharge;
// Category codes are grouped so that range tests work: working timekeepers' fees (keyed by
// timekeeper number) below kNonWorkingFee, then non-working fees, expenses and advances, then the
// finance charge and the three taxes, which sums tests by equality.
constexpr int kNonWorkingFee = data::kFirstNonWorking;
constexpr int kExpense = data::kFirstExpense;
constexpr int kAdvance = data::kFirstAdvance;
// A ledger entry of a kind the rebuild passes over.
constexpr char kFinanceChargeEntry = 'F';

// Word lists picked from uniformly to make names, addresses and entry descriptions.
const char* const kSurnames[] = {"Abbott", "Baker",  "Carver", "Dalton", "Ellison", "Foster",
                                 "Garner", "Hollis", "Ingram", "Jarvis", "Keller",  "Lambert",
                                 "Mercer", "Norris", "Osborn", "Pruitt", "Quinlan", "Rowland",
                                 "Sutton", "Talbot", "Upton",  "Vance",  "Whitley", "Yates"};
const char* const kFirms[] = {"Holdings", "Partners", "Trust", "Estate", "Industries",
                              "Group",    "Realty",   "Farms", "Clinic", "Bakery"};
const char* const kCities[] = {"Springfield", "Riverton", "Lakeside", "Fairview", "Georgetown",
                               "Ashland",     "Milford",  "Clinton",  "Salem",    "Dover"};
const char* const kStates[] = {"OH", "PA", "NY", "IL", "WI", "MI", "IN", "KY"};
// Some descriptions hold commas and double quotes, so they need CSV quoting when written.
const char* const kFeeWork[] = {"Conference with client",
                                "Review of documents",
                                "Draft correspondence",
                                "Research, case law",
                                "Court appearance",
                                "Telephone call with counsel",
                                "Prepare \"final\" draft of agreement"};
const char* const kCostWork[] = {"Copies",          "Filing fee",    "Courier",
                                 "Travel, mileage", "Recording fee", "Postage"};

// The array size N is deduced from the reference, so callers pass only the list and rng.below(N)
// supplies the index.
template <size_t N>
const char* pick(SplitMix64& rng, const char* const (&list)[N]) {
    return list[rng.below(static_cast<long>(N))];
}

// A calendar month. It is used for statement, entry and payment dates.
struct Month {
    int year;
    int month;  // 1..12
    // Counts months from year 0, adds n and splits back. For example, {2019, 11}.plus(3) gives
    // 2019*12 + 10 + 3 = 24241, and 24241 / 12 = 2020 with remainder 1, which is February 2020.
    Month plus(int n) const {
        int m = (year * 12 + (month - 1)) + n;
        return {m / 12, m % 12 + 1};
    }
    // Gives mm/dd/yyyy, the date form FieldCodec reads. Callers keep d within 1 to 28 or use 25,
    // so every date exists.
    std::string day(int d) const {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", month, d, year);
        return buf;
    }
};

// A billed statement as the generator remembers it for later payments.
struct Statement {
    // Drawn from the running statementNumber_, so numbers are unique across all clients.
    long number = 0;
    // Always the 25th of month.
    std::string date;
    Month month{};
    std::map<int, long long> categories;  // category code -> cents (fees, costs, taxes, charge)
    bool credit = false;                  // a credit statement: nothing to pay
};

// One CSV file of the firm, its header written first.
class FirmFile : public CsvFile {
  public:
    // Writes the header row at construction, so it comes before any data row.
    FirmFile(const fs::path& path, const std::vector<const char*>& header)
        : CsvFile(path.string()) {
        for (const char* h : header) csv().field(h);
        csv().endRow();
    }
};

// Constructed only after generateFirm has created the output directory, since the constructor
// writes the settings file there.
class Firm {
  public:
    // fractionRng_ is seeded separately from rng_ so that sub-cent decisions never consume draws
    // from rng_. Members are initialised in declaration order: rng_ exists before the body draws
    // from it.
    Firm(const fs::path& dir, const GenerateOptions& opt)
        : rng_(opt.seed),
          fractionRng_(opt.seed ^ 0x5EED0F1C7u),
          subCent_(opt.subCent),
          client_(dir / "m7client.csv", {"CASE_ID",
                                         "NAME",
                                         "ALPHA_SEARCH",
                                         "ADDR1",
                                         "CITY",
                                         "STATE",
                                         "ZIP",
                                         "PHONE",
                                         "DATE_OPEN",
                                         "PRIM_ATTY",
                                         "SEC_ATTY",
                                         "ORIG_ATTY",
                                         "HOURLY_RATE",
                                         "PROGRESS_BILLING",
                                         "FINANCE_CHARGE",
                                         "FINANCE_CHARGE_RATE",
                                         "FEE_SALES_TAX_CODE",
                                         "RA_BY_INVOICE",
                                         "LEDG_REFERENCE_NUM",
                                         "STATEMENT_NUM",
                                         "SENSITIVE_CASE"}),
          note_(dir / "m7note.csv", {"CASE_ID", "RECORD_TYPE", "NOTE_TEXT"}),
          ledger_(dir / "m7ledger.csv", {"CASE_ID",
                                         "REFERENCE_NUMBER",
                                         "RECORD_TYPE",
                                         "DATE",
                                         "STATEMENT_NUMBER",
                                         "BILLABLE_HOURS",
                                         "FEE_AMT_PYMT_LEFT",
                                         "FEE_AMT_DUE_PROG_PD",
                                         "EXPENSE_AMOUNT",
                                         "EXPENSE_AMOUNT_DUE",
                                         "ADVANCE_AMOUNT",
                                         "ADVANCE_AMOUNT_DUE",
                                         "FEE_TAX_AMOUNT",
                                         "FEE_TAX_AMOUNT_DUE",
                                         "EXP_TAX_AMOUNT",
                                         "EXP_TAX_AMOUNT_DUE",
                                         "ADV_TAX_AMOUNT",
                                         "ADV_TAX_AMOUNT_DUE",
                                         "FINCHG_AMOUNT",
                                         "FINCHG_AMOUNT_DUE",
                                         "PROGRESS_SW",
                                         "PREVIOUS_BALANCE",
                                         "PAYMENT_TYPE",
                                         "REVERSED_PYMT",
                                         "PAYMENT_AMOUNT_LAST"}),
          alloc_(dir / "m7pymalc.csv",
                 {"CASE_ID", "REFERENCE_NUMBER", "RECORD_TYPE", "AMOUNT", "AMOUNT_DUE"}),
          rctalc_(dir / "m7rctalc.csv", {"CASE_ID", "RECORD_TYPE", "TD_HRS_BILLED", "TD_AMT_BILLED",
                                         "TD_AMT_PAID", "YTD_AMT_BILLED", "YTD_AMT_PAID"}),
          arch_(dir / "m7arch.csv",
                {"CASE_ID", "REC_TYPE", "REF_NUM", "TIMEKEEPER", "DATE", "TCODE", "TCODE_TYPE",
                 "AMOUNT", "EXPENSE_ADVANCE", "STATEMENT_NUMBER", "RATE", "ORIGINAL_AMT", "HOURS",
                 "CATEGORY_COST_TYPE", "BILL_STMT_NUMBER", "STATEMENT_DATE", "DESCRIPTION"}) {
        // The key type follows the seed so that a range of seeds covers all three.
        static const char kKeyTypes[] = {'N', 'A', 'M'};
        // Seed modulo 3 selects the key type. For example, seed 7 gives 7 % 3 = 1, which is 'A'.
        keyType_ = kKeyTypes[opt.seed % 3];
        // Numeric ids get a matter length of 0 to 3.
        if (keyType_ == 'N') matterLength_ = static_cast<int>(rng_.below(4));
        // Alphanumeric ids get a matter of 2 digits or none, matching the fixed two-digit matter
        // in clientId.
        if (keyType_ == 'A') matterLength_ = rng_.percent(50) ? 2 : 0;
        // Ids of type 'M' always carry a matter of 1 to 3 digits.
        if (keyType_ == 'M') matterLength_ = static_cast<int>(rng_.between(1, 3));
        // Written to the settings file as ARCHIVE_PATH.
        archivePath_ = rng_.percent(50) ? "" : "archive/";
        // Timekeepers: a handful of partners and associates; numbers need not be dense.
        int n = static_cast<int>(rng_.between(6, 16));
        for (int i = 0; i < n; ++i) {
            // The first n - 2 timekeepers are numbered 1 to n - 2, and the last two get random
            // numbers from 100 to 999. Only those two can collide, and a collision is dropped, so
            // there may be n - 1 timekeepers.
            int number = i < n - 2 ? i + 1 : static_cast<int>(rng_.between(100, 999));
            if (std::find(timekeepers_.begin(), timekeepers_.end(), number) == timekeepers_.end()) {
                timekeepers_.push_back(number);
                // Whole multiples of 1000 cents, from $120 to $450 an hour. This keeps fees exact
                // for tenths of an hour.
                rates_[number] = rng_.between(12, 45) * 1000;  // cents per hour
            }
        }
        // Must run after keyType_, matterLength_ and archivePath_ are set, because it writes them.
        writeSettings(dir);
    }

    // Writes one client: its ledger history first, then the receipt allocation, client and note
    // rows. The client row is written last because it records the final ref_ and statementNumber_.
    void addClient(long index) {
        ++summary.clients;
        const std::string id = clientId(index);
        const std::string surname = pick(rng_, kSurnames);
        const bool raByInvoice = rng_.percent(50);
        const bool progress = rng_.percent(15);
        const bool finance = rng_.percent(30);
        const bool taxed = rng_.percent(40);
        // About 4% of clients get no ledger, and therefore no statements, archive rows or receipt
        // allocation rows.
        const bool hasLedger = !rng_.percent(4);

        std::vector<int> tks;
        // One to four draws with duplicates dropped, so tks always has at least one timekeeper.
        int workers = static_cast<int>(rng_.between(1, 4));
        for (int i = 0; i < workers; ++i) {
            int tk = timekeepers_[rng_.below(static_cast<long>(timekeepers_.size()))];
            if (std::find(tks.begin(), tks.end(), tk) == tks.end()) tks.push_back(tk);
        }

        // ledgerRow, allocations and the archive writer read caseId_. ref_ restarts so that ledger
        // reference numbers count from 1 per client.
        caseId_ = id;
        ref_ = 0;
        std::vector<Statement> stmts;
        std::map<int, long long> billedByTk, paidByTk;
        // The client starts in a month from January 2019 to December 2020.
        const Month start = Month{2019, 1}.plus(static_cast<int>(rng_.below(24)));
        // Running balance the finance charge is computed on. Payments may take it below zero for a
        // moment; it is clamped after each month.
        long long unpaid = 0;
        if (hasLedger) {
            // Each billed client has 4 to 44 monthly statements.
            int months = static_cast<int>(rng_.between(4, 44));
            for (int k = 0; k < months; ++k) {
                Statement s = composeStatement(start.plus(k), tks, finance, taxed, unpaid);
                // Only working timekeepers' categories count as billed, including negative credits
                // and discounts.
                for (auto& [c, v] : s.categories)
                    if (c < kNonWorkingFee) billedByTk[c] += v;
                // Payments and write-offs sometimes come before the statement they pay.
                const bool prepaid = !s.credit && rng_.percent(8);
                const bool earlyWriteOff = !s.credit && rng_.percent(3);
                // A prepaid statement's payment row is written before its statement row. It is
                // then left out of the payment queue.
                if (prepaid) unpaid -= pay(s, 100, paidByTk);
                if (earlyWriteOff) writeOff(s, false);
                // Only progress-billing clients get progress statements. Some of those statements
                // are written a second time as a plain statement with the same number, while the
                // balance still adds the statement only once.
                const bool progressBill = progress && rng_.percent(40);
                emitStatement(s, progressBill);
                if (progressBill && rng_.percent(30)) emitStatement(s, false);  // duplicated bill
                unpaid += total(s);
                // FIFO queue of statements still to be paid. Credit statements are never queued
                // because there is nothing to pay.
                if (!prepaid && !s.credit) stmts.push_back(s);
                // Pay the previous statement, mostly in full, sometimes in part or twice.
                if (stmts.size() >= 2 || (k == months - 1 && !stmts.empty())) {
                    Statement due = stmts.front();
                    stmts.erase(stmts.begin());
                    // Roll buckets: 0 to 59 pays in full (60%); 60 to 79 pays in two parts (20%);
                    // 80 to 86 overpays by 1% to 30% (7%); 87 to 96 pays in part and writes off,
                    // with 20% of those write-offs reversed (10%); 97 to 99 never pays (3%).
                    int roll = static_cast<int>(rng_.below(100));
                    if (roll < 60) {
                        unpaid -= pay(due, 100, paidByTk);
                    } else if (roll < 80) {
                        unpaid -= pay(due, static_cast<int>(rng_.between(20, 70)), paidByTk);
                        unpaid -= pay(due, static_cast<int>(rng_.between(10, 30)), paidByTk);
                    } else if (roll < 87) {
                        unpaid -= pay(due, static_cast<int>(rng_.between(101, 130)), paidByTk);
                    } else if (roll < 97) {
                        unpaid -= pay(due, static_cast<int>(rng_.between(50, 90)), paidByTk);
                        writeOff(due, rng_.percent(20));
                    }  // else: never paid
                }
                // An occasional ledger entry of the kind the rebuild passes over.
                if (rng_.percent(2)) emitOther(s);
                if (unpaid < 0) unpaid = 0;
            }
        }

        // Receipt allocation: billed and paid to date per working timekeeper.
        const bool allPaid = rng_.percent(5);
        for (auto& [tk, billed] : billedByTk) {
            // Paid is capped at billed, so overpayments never show more paid than billed.
            long long paid = allPaid ? billed : std::min(billed, paidByTk[tk]);
            CsvWriter& w = rctalc_.csv();
            w.field(id);
            w.field(std::to_string(tk));
            // Integer division on purpose: the generator bills whole hours.
            const long long tenths = billed / rates_[tk] * 10;
            // For example, 43200 cents billed at 12000 an hour gives 3 whole hours, so 30 tenths
            // and "3".
            w.field(formatDouble(static_cast<double>(tenths) / 10.0));
            w.field(money(billed));
            w.field(money(paid));
            // Year-to-date figures are a third of the to-date ones.
            w.field(money(billed / 3));
            w.field(money(paid / 3));
            w.endRow();
        }

        // Fields must follow the order of the m7client.csv header.
        CsvWriter& c = client_.csv();
        std::string name = surname + " " + pick(rng_, kFirms);
        c.field(id);
        c.field(name);
        std::string alpha = surname;
        // Surnames are plain ASCII, so ::toupper on each char is enough.
        std::transform(alpha.begin(), alpha.end(), alpha.begin(), ::toupper);
        c.field(alpha);
        c.field(std::to_string(rng_.between(1, 9999)) + " Main Street");
        c.field(pick(rng_, kCities));
        c.field(pick(rng_, kStates));
        c.field(std::to_string(rng_.between(10000, 99999)));
        c.field("555-" + std::to_string(rng_.between(1000, 9999)));
        c.field(start.day(static_cast<int>(rng_.between(1, 28))));
        // The primary and originating attorney is the first timekeeper, and the secondary is the
        // last. With one timekeeper all three are the same.
        c.field(std::to_string(tks.front()));
        c.field(std::to_string(tks.back()));
        c.field(std::to_string(tks.front()));
        // Goes through money(), so a sub-cent rate can appear here too.
        c.field(money(rates_[tks.front()]));
        c.field(progress ? "1" : "0");
        c.field(finance ? "1" : "0");
        c.field(finance ? "18" : "0");
        c.field(taxed ? "1" : "0");
        c.field(raByInvoice ? "1" : "0");
        // The number of ledger rows written for this client, which is also its highest reference
        // number.
        c.field(std::to_string(ref_));
        // Last statement number issued so far across the whole firm, not only this client.
        c.field(std::to_string(statementNumber_));
        c.field(rng_.percent(3) ? "1" : "0");
        c.endRow();

        if (rng_.percent(30)) {
            CsvWriter& n = note_.csv();
            n.field(id);
            n.field("A");
            // The embedded line break and quotes exercise variable text, which allows line breaks,
            // and CSV quoting.
            n.field("Billing contact: " + surname +
                    ", accounts payable.\nSend statements by mail, \"attn: " + surname + "\".");
            n.endRow();
        }
        // Checked after each whole client, so a client's rows are handled together.
        for (FirmFile* f : {&client_, &note_, &ledger_, &alloc_, &rctalc_, &arch_})
            f->flushIfLarge();
    }

    // Must be called once, after the last addClient.
    void finish() {
        for (FirmFile* f : {&client_, &note_, &ledger_, &alloc_, &rctalc_, &arch_}) f->commit();
    }

    GenerateSummary summary;

  private:
    // One header row and one value row. The tax rate 5 and finance rate 1.5 agree with the 5% tax
    // and 1.5% monthly charge composeStatement computes.
    void writeSettings(const fs::path& dir) {
        CsvWriter w;
        w.writeRow({"SYSTEM_ID",    "KEY_TYPE",      "MATTER_LENGTH",
                    "ARCHIVE_PATH", "CLIENT_PROMPT", "TIMEKEEPER_PROMPT",
                    "FEE_TAX_SW",   "TAX_RATE1",     "FINANCE_CHARGE",
                    "FINCHG_RATE1", "MONTH1",        "MONTH2",
                    "MONTH3",       "MONTH4",        "MONTH5",
                    "MONTH6",       "MONTH7",        "MONTH8",
                    "MONTH9",       "MONTH10",       "MONTH11",
                    "MONTH12"});
        w.writeRow({"MERL91",
                    std::string(1, keyType_),
                    std::to_string(matterLength_),
                    archivePath_,
                    "CLIENT ID",
                    "TIMEKEEPER",
                    "1",
                    "5",
                    "1",
                    "1.5",
                    "January",
                    "February",
                    "March",
                    "April",
                    "May",
                    "June",
                    "July",
                    "August",
                    "September",
                    "October",
                    "November",
                    "December"});
        // Written atomically in one step, unlike the FirmFile outputs, which are committed in
        // finish.
        writeFileAtomically((dir / "m7custom.csv").string(), w.text());
    }

    // A client id valid for the key type and matter length of the settings.
    std::string clientId(long index) {
        // Left-pads with zeros. A value longer than width is kept whole.
        auto digits = [](long v, int width) {
            std::string s = std::to_string(v);
            return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(s.size()))),
                               '0') +
                   s;
        };
        // Matter numbers cycle 1 to 7 with the client index.
        int matter = static_cast<int>(index % 7) + 1;
        std::string id;
        if (keyType_ == 'N') {
            // For example, index 5 with matter length 2 gives "1015" and matter 5 % 7 + 1 = 6, so
            // "1015.06", then 5 spaces of padding to reach 12 characters.
            id = std::to_string(1000 + index * 3);
            if (matterLength_ > 0) id += "." + digits(matter, matterLength_);
            id = std::string(12 - id.size(), ' ') + id;  // right-aligned, as numeric ids sort
        } else {
            // Draws from rng_, so the id's letters are part of the seeded sequence for non-numeric
            // key types.
            std::string prefix = pick(rng_, kSurnames);
            std::transform(prefix.begin(), prefix.end(), prefix.begin(), ::toupper);
            if (keyType_ == 'A') {
                // For example, index 42 with prefix "ABB" gives "ABB000042", plus ".01" when a
                // matter length is set.
                id = prefix.substr(0, 3) + digits(index, 6);
                if (matterLength_ > 0) id += "." + digits(matter, 2);
            } else {
                // For example, index 42 with prefix "BA" and matter length 3 gives "BA000042.001".
                id = prefix.substr(0, 2) + digits(index, 6) + "." + digits(matter, matterLength_);
            }
        }
        return id;
    }

    // Issues the next statement number and writes the archive entry rows it bills. Credit
    // statements carry no taxes or finance charge. unpaid is read only for the finance charge.
    Statement composeStatement(Month month, const std::vector<int>& tks, bool finance, bool taxed,
                               long long unpaid) {
        Statement s;
        s.number = ++statementNumber_;
        s.month = month;
        s.date = month.day(25);
        s.credit = rng_.percent(4);
        // Fields follow the m7arch.csv header. AMOUNT and ORIGINAL_AMT are the same value, both
        // statement number columns hold s.number, and cost rows (tk 0) get rate "0". A zero expAdv
        // becomes an empty field. Each call makes two rng_ draws and advances the firm-wide
        // archiveRef_.
        auto archive = [&](char recType, int tk, long long cents, int tcodeType, char expAdv,
                           int costType, double hours, const std::string& text) {
            CsvWriter& a = arch_.csv();
            a.field(caseId_);
            a.field(std::string(1, recType));
            a.field(std::to_string(++archiveRef_));
            a.field(std::to_string(tk));
            a.field(month.day(static_cast<int>(rng_.between(1, 24))));
            a.field(std::to_string(rng_.between(1, 40)));
            a.field(std::to_string(tcodeType));
            a.field(money(cents));
            a.field(expAdv ? std::string(1, expAdv) : std::string());
            a.field(std::to_string(s.number));
            a.field(tk ? money(rates_[tk]) : "0");
            a.field(money(cents));
            a.field(formatDouble(hours));
            a.field(std::to_string(costType));
            a.field(std::to_string(s.number));
            a.field(s.date);
            a.field(text);
            a.endRow();
            ++summary.archiveLines;
        };

        if (s.credit) {
            // A credit memo: fees and perhaps costs given back.
            int tk = tks[rng_.below(static_cast<long>(tks.size()))];
            // Between $50 and $800, negative.
            long long cents = -rng_.between(50, 800) * 100;
            s.categories[tk] += cents;
            archive('F', tk, cents, 0, 0, 0, 0.0, "Courtesy credit");
            if (rng_.percent(40)) {
                int ct = static_cast<int>(rng_.below(10));
                long long c2 = -rng_.between(500, 5000);
                s.categories[kExpense + ct] += c2;
                archive('C', 0, c2, 0, 'E', ct, 0.0, "Credit for duplicate charge");
            }
            return s;
        }
        // Each timekeeper works in 80% of statements, with 1 to 3 entries each.
        for (int tk : tks) {
            if (!rng_.percent(80)) continue;
            int entries = static_cast<int>(rng_.between(1, 3));
            for (int e = 0; e < entries; ++e) {
                long tenths = rng_.between(2, 120);
                // For example, a rate of 15000 and 7 tenths give 10500 cents. Rates are multiples
                // of 1000, so the division is exact.
                long long cents = rates_[tk] * tenths / 10;
                s.categories[tk] += cents;
                archive('F', tk, cents, rng_.percent(85) ? 0 : 5, 0, 0, tenths / 10.0,
                        pick(rng_, kFeeWork));
            }
            if (rng_.percent(8)) {
                // Discounts 10% to 30% of what this timekeeper has billed on this statement so
                // far, as a negative entry.
                long long cents = -(s.categories[tk] * rng_.between(10, 30) / 100);
                s.categories[tk] += cents;
                archive('F', tk, cents, 0, 0, 0, 0.0, "Discount");
            }
        }
        if (rng_.percent(5)) {  // a flat fee not tied to a working timekeeper
            // Lands in one of the first three non-working categories, without an archive row. The
            // amount is $50 to $500.
            int cat = kNonWorkingFee + static_cast<int>(rng_.below(3));
            s.categories[cat] += rng_.between(5, 50) * 1000;
        }
        if (rng_.percent(50)) {
            int ct = static_cast<int>(rng_.below(10));
            long long cents = rng_.between(500, 50000);
            s.categories[kExpense + ct] += cents;
            archive('C', 0, cents, 0, 'E', ct, 0.0, pick(rng_, kCostWork));
        }
        if (rng_.percent(20)) {
            int ct = static_cast<int>(rng_.below(10));
            long long cents = rng_.between(2000, 90000);
            s.categories[kAdvance + ct] += cents;
            archive('C', 0, cents, 0, 'A', ct, 0.0, pick(rng_, kCostWork));
        }
        // Only an archive line; it is not added to categories, so no ledger amount includes it.
        if (rng_.percent(3)) archive('C', 0, -1500, 3, 'E', 0, 0.0, "Adjustment, not billed");
        if (finance && unpaid > 0) {
            // Truncating 1.5%: for example, 123456 cents unpaid gives 1851. Balances under 67
            // cents give 0, which adds no charge.
            long long cents = unpaid * 15 / 1000;
            if (cents > 0) {
                s.categories[kFinanceCharge] += cents;
                archive('F', 0, cents, 9, 0, 0, 0.0, "Finance charge");
            }
        }
        if (taxed) {
            long long fees = 0, expenses = 0, advances = 0;
            // Only fees, expenses and advances are taxed. The finance charge and taxes fall
            // outside these ranges.
            for (auto& [c, v] : s.categories) {
                if (c < kExpense)
                    fees += v;
                else if (c < kAdvance)
                    expenses += v;
                else if (c < kFinanceCharge)
                    advances += v;
            }
            // Fee tax is always charged when fees are positive. Expense and advance tax are
            // charged only some of the time.
            if (fees > 0) s.categories[kFeeTax] = fees * 5 / 100;
            if (expenses > 0 && rng_.percent(50)) s.categories[kExpenseTax] = expenses * 5 / 100;
            if (advances > 0 && rng_.percent(10)) s.categories[kAdvanceTax] = advances * 5 / 100;
        }
        return s;
    }

    // Includes taxes, finance charge and negative entries. For a credit statement the total is
    // below zero.
    static long long total(const Statement& s) {
        long long t = 0;
        for (auto& [c, v] : s.categories) t += v;
        return t;
    }

    struct Amounts {
        long long fees = 0, expenses = 0, advances = 0, finance = 0, feeTax = 0, expTax = 0,
                  advTax = 0, total = 0;
    };
    // Non-working fees count as fees because they lie below kExpense. Any code past the fee and
    // expense tax codes counts as advance tax.
    static Amounts sums(const std::map<int, long long>& cats) {
        Amounts a;
        for (auto& [c, v] : cats) {
            a.total += v;
            if (c < kExpense)
                a.fees += v;
            else if (c < kAdvance)
                a.expenses += v;
            else if (c < kFinanceCharge)
                a.advances += v;
            else if (c == kFinanceCharge)
                a.finance += v;
            else if (c == kFeeTax)
                a.feeTax += v;
            else if (c == kExpenseTax)
                a.expTax += v;
            else
                a.advTax += v;
        }
        return a;
    }

    // One ledger row; money fields from a, the rest as given.
    void ledgerRow(char type, const std::string& date, long statement, const Amounts& a,
                   double hours, bool progress, bool reversed, bool taxOnLedger) {
        CsvWriter& l = ledger_.csv();
        l.field(caseId_);
        l.field(std::to_string(++ref_));
        l.field(std::string(1, type));
        l.field(date);
        l.field(std::to_string(statement));
        l.field(formatDouble(hours));
        l.field(money(a.fees));
        l.field("0");
        l.field(money(a.expenses));
        l.field("0");
        l.field(money(a.advances));
        l.field("0");
        l.field(money(taxOnLedger ? a.feeTax : 0));
        l.field("0");
        l.field(money(taxOnLedger ? a.expTax : 0));
        l.field("0");
        l.field(money(taxOnLedger ? a.advTax : 0));
        l.field("0");
        l.field(money(taxOnLedger ? a.finance : 0));
        l.field("0");
        l.field(progress ? "1" : "0");
        l.field("0");
        l.field(type == data::codeOf(data::LedgerType::Payment) ? (rng_.percent(70) ? "C" : "E")
                                                                : "");
        l.field(reversed ? "1" : "0");
        l.field(type == data::codeOf(data::LedgerType::Payment) ? money(a.total) : "0");
        l.endRow();
        ++summary.ledgerEntries;
    }

    // One row per nonzero category, all tied to the ledger row just written. Categories emptied in
    // pay are skipped.
    void allocations(const std::map<int, long long>& cats) {
        for (auto& [c, v] : cats) {
            if (v == 0) continue;
            CsvWriter& w = alloc_.csv();
            w.field(caseId_);
            w.field(std::to_string(ref_));
            w.field(std::to_string(c));
            w.field(money(v));
            w.field("0");
            w.endRow();
            ++summary.allocations;
        }
    }

    // Only categories with a rate count toward hours, and each counts whole hours. A credit of
    // -45000 at 15000 gives -3.
    void emitStatement(const Statement& s, bool progressBill) {
        double hours = 0.0;
        for (auto& [c, v] : s.categories)
            if (c < kNonWorkingFee && rates_.count(c)) {
                const long long wholeHours = v / rates_[c];
                hours += static_cast<double>(wholeHours);
            }
        // The statement row carries tax and finance amounts, and then every nonzero category is
        // allocated against it.
        ledgerRow(data::codeOf(data::LedgerType::Statement), s.date, s.number, sums(s.categories),
                  hours, progressBill, false, true);
        allocations(s.categories);
    }

    // A payment of percent of the statement; returns the cents paid. For
    // receipts allocated by invoice part of the fees may go to the
    // non-working categories, which the rebuild spreads again.
    long long pay(const Statement& s, int percent, std::map<int, long long>& paidByTk) {
        std::map<int, long long> cats;
        for (auto& [c, v] : s.categories)
            if (v > 0) cats[c] = v * percent / 100;
        long long fees = 0;
        for (auto& [c, v] : cats)
            if (c < kNonWorkingFee) fees += v;
        int roll = static_cast<int>(rng_.below(100));
        // About 30% of payments with fees move a share of each timekeeper's fee to one non-working
        // category. For example, 6000 with a share of 25 moves 1500. Adding to the map during the
        // loop is allowed for std::map, and the new key sorts past the break.
        if (fees > 0 && roll < 30) {
            // Part of the fees left unallocated to timekeepers.
            int nonWorking = kNonWorkingFee + static_cast<int>(rng_.below(3));
            long share = rng_.between(10, 50);
            for (auto& [c, v] : cats) {
                if (c >= kNonWorkingFee) break;
                long long moved = v * share / 100;
                v -= moved;
                cats[nonWorking] += moved;
            }
        } else if (fees > 0 && roll < 35) {
            // All of the fees unallocated: split by the receipt allocation.
            for (auto& [c, v] : cats) {
                if (c >= kNonWorkingFee) break;
                cats[kNonWorkingFee] += v;
                v = 0;
            }
        }
        // Only the amount left with timekeepers counts as paid in the receipt allocation.
        for (auto& [c, v] : cats)
            if (c < kNonWorkingFee) paidByTk[c] += v;
        Amounts a = sums(cats);
        // Dated in the month after the statement. Tax columns stay empty, but a.total, written as
        // the payment amount and returned, includes taxes and finance charge.
        ledgerRow(data::codeOf(data::LedgerType::Payment),
                  s.month.plus(1).day(static_cast<int>(rng_.between(1, 20))), s.number, a, 0.0,
                  false, false, false);
        allocations(cats);
        return a.total;
    }

    // Writes off part of a statement's fees and costs, with tax and finance
    // charge on the ledger record.
    void writeOff(const Statement& s, bool reversed) {
        std::map<int, long long> cats;
        // One share, from 5% to 30%, applies to every chosen category and to the taxes.
        long share = rng_.between(5, 30);
        for (auto& [c, v] : s.categories)
            if (v > 0 && c < kFinanceCharge && rng_.percent(60)) cats[c] = v * share / 100;
        Amounts a = sums(cats);
        auto tax = [&](int cat) {
            auto it = s.categories.find(cat);
            return it == s.categories.end() ? 0ll : it->second * share / 100;
        };
        a.feeTax = tax(kFeeTax);
        a.expTax = tax(kExpenseTax);
        a.advTax = tax(kAdvanceTax);
        a.finance = tax(kFinanceCharge);
        // Dated two months after the statement. Allocation rows cover only the fee and cost
        // categories, not the taxes.
        ledgerRow(data::codeOf(data::LedgerType::WriteOff),
                  s.month.plus(2).day(static_cast<int>(rng_.between(1, 28))), s.number, a, 0.0,
                  false, reversed, true);
        allocations(cats);
    }

    // Entries the rebuild passes over (fund deposits).
    void emitOther(const Statement& s) {
        Amounts a;
        // All amounts are zero and the statement number is 0, but the entry still uses up a ledger
        // reference number.
        ledgerRow(kFinanceChargeEntry, s.month.plus(1).day(1), 0, a, 0.0, false, false, false);
    }

    // An amount in cents as CSV text. With sub-cent amounts on, about one in
    // a hundred gets a third decimal, as computed taxes leave them in real
    // data; a generator of its own keeps everything else as without them.
    std::string money(long long cents) {
        // For example, 1234 cents with a draw of 7 gives 12347 mills, written as 12.347, and -1234
        // gives -12.347. fractionRng_ is drawn only when sub-cents are on and cents is nonzero.
        if (subCent_ && cents != 0 && fractionRng_.percent(1)) {
            const long long mills = cents * 10 + (cents > 0 ? 1 : -1) * fractionRng_.between(1, 9);
            return formatDouble(static_cast<double>(mills) / 1000.0);
        }
        return formatDouble(static_cast<double>(cents) / 100.0);
    }

    SplitMix64 rng_;
    SplitMix64 fractionRng_;
    bool subCent_;
    FirmFile client_, note_, ledger_, alloc_, rctalc_, arch_;
    char keyType_ = 'N';
    int matterLength_ = 0;
    std::string archivePath_;
    std::vector<int> timekeepers_;
    std::map<int, long long> rates_;
    std::string caseId_;
    long ref_ = 0;
    // The first statement issued is 10001.
    long statementNumber_ = 10000;
    // Runs across all clients, so archive reference numbers are unique in the file.
    long archiveRef_ = 0;
};

}  // namespace

// With zero clients, only the settings file and the header rows are produced. Client indexes start
// at 1.
GenerateSummary generateFirm(const std::string& dir, const GenerateOptions& options) {
    if (options.clients < 0) throw InputError("--clients must not be negative");
    fs::create_directories(dir);
    Firm firm(dir, options);
    for (long i = 1; i <= options.clients; ++i) firm.addClient(i);
    firm.finish();
    return firm.summary;
}

}  // namespace tools
