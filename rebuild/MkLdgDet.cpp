/*
 * Builds ledger-detail records for the clients from fromClient through thruClient. For each client
 * it loads the ledger into memory, applies write-offs and then payments to the statements around
 * each paying entry, runs catch-up passes for what is left over, and then loads and applies the
 * statements' credits. Every posting is buffered by key and written when the client is finished.
 * Clients run in turn on this thread, or, when more than one job is allowed and the detail file
 * starts empty, one client's passes run on a worker while this thread reads the next client, with
 * two job slots alternating. Progress goes out through throttled calls to updCurrPos.
 */
#include "rebuild/MkLdgDet.h"

#include <cmath>

#include "common/error.h"
#include "common/money.h"
#include "common/textutil.h"
#include "common/trace.h"
#include "data/vxkdfile.h"
#include "platform/system.h"
#include "rebuild/ClientLedger.h"
#include "rebuild/EngineFiles.h"
#include "rebuild/PassWorker.h"
#include "rebuild/PymtWrtOffInfoObj.h"
#include "rebuild/StmtInfoForPymtsObj.h"
#include "rebuild/fields.h"
#include "rebuild/progress.h"

namespace rebuild {

using common::cleanMoney;
using common::kTolerance;

// The detail-log flag starts from the global hide setting; entryPoint replaces it with the opened
// log's own setting.
MkLdgDet::MkLdgDet()
    : stmtBuffer_(std::make_unique<StmtInfoForPymtsObj>()),
      detailLog_(!ModSeqAsciiFileObj::hideLogFile()),
      lastTick_(platform::tickCount()) {}

MkLdgDet::~MkLdgDet() = default;

// The files stay open only until this returns. The result counts newly added records; postings
// added to stored records are not counted.
long MkLdgDet::entryPoint(const data::ClientIdObj& fromClient,
                          const data::ClientIdObj& thruClient) {
    MK_TRACE("MkLdgDet::entryPoint");
    files_ = std::make_unique<EngineFiles>(ledgerDetailName_, logName_);
    EngineFiles& f = *files_;
    detailLog_ = !f.log().hidesDetail();
    f.selectRunKeys();
    // Whether the detail file held any record at the start decides two things: whether each
    // posting must look for a stored record, and whether the worker thread may be used.
    detailsAtStart_ = f.ledgerDetail().stepRecord(data::kStepFirst) != 0;
    f.ledgerDetail().resetPosition();

    // This program never sets a user name, so the line names the blank user.
    f.log().writeLine(
        true, common::fmt("   by user: %s  for Client: %s  thru Client: %s\n", "Blank User",
                          fromClient.displayText().c_str(), thruClient.displayText().c_str()));
    created_ = 0;
    const long clientCount = static_cast<long>(f.client().recordCount());
    doneAt_ = 0;
    totalAt_ = 0;

    // Position on the first client not below fromClient; when there is none,
    // the failed search leaves no current record and the run starts at the
    // first client.
    data::ClientFileObj& clients = f.client();
    clients.resetPosition();
    clients.keyBuilder().reset();
    clients.keyBuilder().appendText(fromClient.text());
    if (clients.searchRecord(data::kSearchGreaterEqual)) {
        // Stepping back one place leaves the file just before the found client, so the first
        // nextClient steps onto it. When the found client is the first, there is nothing before
        // it, and the position is reset instead.
        if (!clients.stepRecord(data::kStepPrevious)) clients.resetPosition();
    }
    // Kept by address, because nextClient compares each client against it for the rest of the run.
    thruClient_ = &thruClient;
    // Adding to records the file held before reads the file in the passes.
    if (jobs_ > 1 && !detailsAtStart_)
        rebuildAlongside(clientCount);
    else
        rebuildInTurn(clientCount);

    stmtCredits_.clear();
    stmtCreditCount_ = 0;
    f.log().writeLine(true, common::fmt("%ld Ledger Detail Records Created", created_));
    // Destroying the files closes the log first and then the data files.
    files_.reset();
    return created_;
}

// Stops at the first client whose CASE_ID compares above thruClient, ignoring case; a failed step
// also ends the run.
bool MkLdgDet::nextClient() {
    data::ClientFileObj& clients = files_->client();
    return clients.stepRecord(data::kStepNext) &&
           data::ClientIdObj::compareNoCase(ClientFields::get().caseId.text(clients.record()),
                                            thruClient_->text()) <= 0;
}

// Reading a client and writing what its passes left belong to its rebuild,
// as the traceback of a failure in them shows.
void MkLdgDet::loadClient(ClientJob& job) {
    MK_TRACE("MkLdgDet::rebuildClient");
    // Reads through the shared files, so both callers run it on this thread and never on the
    // worker.
    job.ledger.load(*files_);
    job.created = 0;
}

// Uses the first job slot for every client, and its ledger writes log lines at once. Each client
// is loaded, rebuilt and written before the client file steps on.
void MkLdgDet::rebuildInTurn(long clientCount) {
    // No other thread reports progress here, so the passes report it themselves.
    passProgress_ = true;
    ClientJob& job = work_[0];
    job_ = &job;
    job.ledger.attach(&files_->log(), &files_->warned());
    for (long clientsBegun = 1; nextClient(); ++clientsBegun) {
        atSafePoint();
        job.clientsBegun = clientsBegun;
        loadClient(job);
        rebuildClient(job, clientCount);
        finishClient(job);
    }
}

// Pipelines the clients: while the worker rebuilds one job, this thread loads the next client into
// the other slot and then waits, reporting progress. When the worker finishes, the job is written
// here and the slots swap.
void MkLdgDet::rebuildAlongside(long clientCount) {
    // The passes write no progress reports from the other thread; this one
    // reports while it waits for them.
    passProgress_ = false;
    // With no log attached, each ledger keeps its lines until finishClient writes them from this
    // thread.
    for (ClientJob& job : work_) job.ledger.attach(nullptr, &files_->warned());
    PassWorker worker;
    ClientJob* next = &work_[0];
    ClientJob* other = &work_[1];
    long clientsBegun = 0;
    bool more = nextClient();
    if (more) {
        next->clientsBegun = ++clientsBegun;
        loadClient(*next);
    }
    while (more) {
        ClientJob& job = *next;
        // Every client before this one is written, and the worker is idle.
        atSafePoint();
        // rebuildClient skips these fields when passProgress_ is false, so they are set here for
        // report.
        currentClient_ = job.ledger.clientId();
        doneAt_ = job.clientsBegun;
        totalAt_ = clientCount;
        job_ = &job;
        worker.start([this, &job, clientCount] { rebuildClient(job, clientCount); });
        report(job.clientsBegun, clientCount);
        // Stepping the client file while the worker runs works because the passes read only
        // memory. postDetail's file lookup runs only when the detail file held records at the
        // start, and that case never takes this path.
        more = nextClient();
        if (more) {
            other->clientsBegun = ++clientsBegun;
            loadClient(*other);
        }
        while (!worker.waitFor(interval_)) report(0, 0);
        finishClient(job);
        std::swap(next, other);
    }
}

// Both callers set job_ to this job before it runs, so the passes post into its buffer.
void MkLdgDet::rebuildClient(ClientJob& job, long clientCount) {
    MK_TRACE("MkLdgDet::rebuildClient");
    const long clientsBegun = job.clientsBegun;
    if (passProgress_) {
        currentClient_ = job.ledger.clientId();
        doneAt_ = clientsBegun;
        totalAt_ = clientCount;
    }
    // When receipts are not allocated by invoice, every allocation's non-negligible amount due is
    // cleared first, and the passes rebuild it.
    if (!book().raByInvoice()) cleanUpDueFields();

    pymtLeftOvers_.clear();
    writeOffLeftOvers_.clear();
    double writeOffTotal = 0.0;
    double pymtTotal = 0.0;
    int32_t firstWriteOffRef = 0;

    // Write-offs always go first, whatever their place in the ledger.
    PymtWrtOffInfoObj info;
    // info, the totals and firstWriteOffRef are shared by both calls, so the payment pass adds to
    // the totals that the write-off pass began.
    firstPass(LedgerType::WriteOff, clientsBegun, clientCount, info, writeOffTotal, pymtTotal,
              firstWriteOffRef);
    firstPass(LedgerType::Payment, clientsBegun, clientCount, info, writeOffTotal, pymtTotal,
              firstWriteOffRef);

    // Each catch-up runs only when more than the tolerance is left over.
    if (writeOffTotal > kTolerance) writeOffCatchUp(info, writeOffTotal, firstWriteOffRef);
    if (pymtTotal > kTolerance) pymtCatchUp(info, pymtTotal);

    loadCredits();
    doCredits();
}

// Writes the kept log lines and then the buffered details, and adds the client's new-record count
// to the run's total. In both modes it runs on this thread.
void MkLdgDet::finishClient(ClientJob& job) {
    MK_TRACE("MkLdgDet::rebuildClient");
    job.ledger.writeLog(files_->log());
    writeDetails(job.details);
    created_ += job.created;
    job.created = 0;
}

// Takes the client's entries of one type in key order. Each one is loaded and applied to the
// statements before it, nearest first, and then to those after it. What is left is recorded by
// category for a write-off, or as one amount for a payment.
void MkLdgDet::firstPass(LedgerType type, long clientsBegun, long clientCount,
                         PymtWrtOffInfoObj& info, double& writeOffTotal, double& pymtTotal,
                         int32_t& firstWriteOffRef) {
    MK_TRACE("MkLdgDet::firstPass");
    ClientLedger& book = this->book();
    const std::string& caseId = book.caseId();

    for (size_t i = 0; i < book.size(); ++i) {
        // Called for every entry, including those of the other type.
        progress(clientsBegun, clientCount);
        if (book.row(i).type != type) continue;

        book.setCurrent(i);
        info.load(book);
        applyToStmts(true, info, Pass::First);
        applyToStmts(false, info, Pass::First);

        if (info.leftOver > kTolerance) {
            const char* word = type == LedgerType::Payment ? "Pymt" : "WriteOff";
            detailLine([&] {
                return common::fmt("Client: %s, Ledger %s Ref: %ld, %s Left Over: $%.2f",
                                   caseId.c_str(), word, static_cast<long>(info.refNum), word,
                                   cleanMoney(info.leftOver));
            });
            if (type == LedgerType::WriteOff) {
                // The first write-off entry that leaves anything over becomes the starting point
                // of the write-off catch-up walk.
                if (firstWriteOffRef == 0) firstWriteOffRef = info.refNum;
                for (int c : info.present.range(kFirstCategory, kLastAdvance)) {
                    // Only categories from the first through the last advance with more than the
                    // tolerance left are kept for the catch-up.
                    if (!(info.amounts[c] > kTolerance)) continue;
                    writeOffLeftOvers_.push_back(
                        {info.ledgerPos, static_cast<CategoryCode>(c), info.amounts[c]});
                    writeOffTotal += info.amounts[c];
                }
            } else {
                // Categories in order, then the non-working amount: the order
                // of the additions decides the last bits of the sum. (An
                // unlisted category holds 0, and adding 0 changes no sum.)
                double amount = 0.0;
                for (int c : info.present.range(kFirstCategory, kLastNonWorking))
                    amount += info.amounts[c];
                amount += info.nonWorking;
                pymtLeftOvers_.push_back({info.ledgerPos, info.refNum, amount});
                pymtTotal += amount;
            }
        }
    }
}

// Applies the pooled write-off left-overs in a single walk from firstWriteOffRef. In the second
// pass, applyWriteOffLeftOvers draws them from writeOffLeftOvers_, category group by group.
void MkLdgDet::writeOffCatchUp(PymtWrtOffInfoObj& info, double total, int32_t firstWriteOffRef) {
    MK_TRACE("MkLdgDet::writeOffCatchUp");
    const std::string& caseId = book().caseId();
    detailLine([&] {
        return common::fmt(
            " Initial WriteOff LeftOverAmt for Client: %s is: $%.2f  WriteOff Catch-Up pass "
            "called...",
            caseId.c_str(), cleanMoney(total));
    });
    // Clears what the last first-pass entry left in info before it is reused.
    info.init();
    info.leftOver = total;
    info.refNum = firstWriteOffRef;
    info.type = LedgerType::WriteOff;
    info.clientId = book().clientId();
    applyToStmts(true, info, Pass::Second);
    applyToStmts(false, info, Pass::Second);
    detailLine([&] {
        return common::fmt(
            " After  WriteOff Catch Up Pass... Client: %s has final Write Off LeftOverAmt of: "
            "$%.2f",
            caseId.c_str(), cleanMoney(info.leftOver));
    });
}

void MkLdgDet::pymtCatchUp(PymtWrtOffInfoObj& info, double total) {
    MK_TRACE("MkLdgDet::pymtCatchUp");
    const std::string& caseId = book().caseId();
    detailLine([&] {
        return common::fmt(
            "Initial Pymt LeftOverAmt for Client: %s is: $%.2f  Pymt Catch-Up pass called...",
            caseId.c_str(), cleanMoney(total));
    });
    total = pymtCatchUpPass(info, Pass::Second, "SECOND");
    detailLine([&] {
        return common::fmt(" After SECOND Pass... Client: %s has Pymt LeftOverAmt of: $%.2f",
                           caseId.c_str(), cleanMoney(total));
    });
    // The third pass runs only when the second leaves more than the tolerance over.
    if (!(total > kTolerance)) return;
    total = pymtCatchUpPass(info, Pass::Third, "THIRD");
    detailLine([&] {
        return common::fmt(" After THIRD Pass... Client: %s has final Pymt LeftOverAmt of: $%.2f",
                           caseId.c_str(), cleanMoney(total));
    });
}

// Applies each payment left-over in turn, walking from its own entry. The entry's amount is
// replaced by what remains, so the third pass starts from the second's remainder. Returns the sum
// of the remainders above the tolerance.
double MkLdgDet::pymtCatchUpPass(PymtWrtOffInfoObj& info, Pass pass, const char* passName) {
    const std::string& caseId = book().caseId();
    double total = 0.0;
    for (PymtLeftOver& entry : pymtLeftOvers_) {
        info.init();
        info.ledgerPos = entry.ledgerPos;
        info.refNum = entry.refNum;
        info.clientId = book().clientId();
        // The whole left-over is treated as the non-working amount, which spreadNonWorking spreads
        // over the statement's fee categories.
        info.nonWorking = info.leftOver = entry.amount;
        applyToStmts(true, info, pass);
        applyToStmts(false, info, pass);
        entry.amount = info.leftOver;
        if (info.leftOver > kTolerance) {
            detailLine([&] {
                return common::fmt(
                    " During %s Pass... Client: %s, Ledger Pymt Ref: %ld, Pymt Left Over: $%.2f",
                    passName, caseId.c_str(), static_cast<long>(entry.refNum),
                    cleanMoney(info.leftOver));
            });
            total += info.leftOver;
        }
    }
    return total;
}

// Loads one credit entry per statement, in ledger order, reusing the entries earlier clients grew;
// stmtCreditCount_ tells how many belong to this client.
void MkLdgDet::loadCredits() {
    MK_TRACE("MkLdgDet::loadCredits");
    ClientLedger& book = this->book();
    stmtCreditCount_ = 0;
    for (size_t i = 0; i < book.size(); ++i) {
        if (book.row(i).type == LedgerType::Statement) {
            book.setCurrent(i);
            // Entries are kept from client to client and loaded in place.
            if (stmtCreditCount_ == stmtCredits_.size()) stmtCredits_.emplace_back();
            stmtCredits_[stmtCreditCount_++].load(book);
        }
        progress(0, 0);
    }
}

void MkLdgDet::applyToStmts(bool backward, PymtWrtOffInfoObj& info, Pass pass) {
    MK_TRACE("MkLdgDet::applyToStmts");
    ClientLedger& book = this->book();
    // Without the paying entry there is no place to start from. The walk
    // ends at either end of the client's ledger.
    const size_t from = book.find(info.refNum);
    if (from == ClientLedger::kNoRow) return;

    StmtInfoForPymtsObj& stmt = *stmtBuffer_;
    // The condition is tested before stepping, so a backward walk stops after index 0, a forward
    // walk after the last index, and the paying entry itself is never visited. For example, from 2
    // backward visits 1 and then 0.
    for (size_t i = from; backward ? i > 0 : i + 1 < book.size();) {
        i = backward ? i - 1 : i + 1;
        // Tested after the step and before any work, so the walk ends as soon as no more than the
        // tolerance remains.
        if (!(info.leftOver > kTolerance)) break;
        progress(0, 0);
        if (book.row(i).type == LedgerType::Statement) {
            book.setCurrent(i);
            // One buffer serves every statement; it is reloaded for the paying entry's type.
            stmt.load(book, info.type);
            applyToCurrStmt(info, stmt, pass);
        }
    }
}

// Sums the billed amounts above the tolerance per group over the first through the last advance
// category. Non-working fee categories count with expenses, and every other group outside fees and
// expenses counts with advances.
MkLdgDet::WriteOffGroups MkLdgDet::writeOffGroupsOf(const StmtInfoForPymtsObj& stmt) {
    WriteOffGroups g;
    for (int c : stmt.present.range(kFirstCategory, kLastAdvance)) {
        if (!(stmt.billed[c] > kTolerance)) continue;
        switch (groupOf(c)) {
            case CategoryGroup::Fees:
                g.fees += stmt.billed[c];
                break;
            case CategoryGroup::NonWorkingFees:  // billed with the expenses here
            case CategoryGroup::Expenses:
                g.expenses += stmt.billed[c];
                break;
            default:
                g.advances += stmt.billed[c];
                break;
        }
    }
    return g;
}

// The limit is the group's billed sum less what the statement already has due in that group; for
// example, fees 100 with 60 due gives 40. Any other group, non-working fees included, returns
// false and leaves *limit untouched.
bool MkLdgDet::WriteOffGroups::limitOf(int c, const StmtInfoForPymtsObj& stmt,
                                       double* limit) const {
    switch (groupOf(c)) {
        case CategoryGroup::Fees:
            *limit = fees - stmt.feesDue;
            return true;
        case CategoryGroup::Expenses:
            *limit = expenses - stmt.expensesDue;
            return true;
        case CategoryGroup::Advances:
            *limit = advances - stmt.advancesDue;
            return true;
        default:
            return false;
    }
}

void MkLdgDet::applyToCurrStmt(PymtWrtOffInfoObj& info, StmtInfoForPymtsObj& stmt, Pass pass) {
    MK_TRACE("MkLdgDet::applyToCurrStmt");
    // Only the statement's listed categories can be open, so only they are
    // visited; an unlisted one would take nothing.
    const bool writeOff = info.type == LedgerType::WriteOff;
    Application app{noted_, {}, {}, false};
    if (writeOff) app.groups = writeOffGroupsOf(stmt);
    if (pass == Pass::First) {
        applyByCategory(info, stmt, app);
    } else {
        // Write-off left-overs are drawn only in the second pass; the non-working amount is spread
        // in either catch-up pass.
        if (writeOff && pass == Pass::Second) applyWriteOffLeftOvers(info, stmt, app);
        spreadNonWorking(info, stmt, pass, app);
    }
    // Allocations change only for by-invoice clients or for write-offs, and only when something
    // was applied; the ledger's due fields change whenever something was applied.
    if (app.applied) {
        if (book().raByInvoice() || writeOff) updateStmtAllocations(info, stmt, app.noted);
        updateStmtLedger(app.totals);
    }
    for (int c : stmt.present.all()) noted_[c] = 0.0;
}

// For each listed category, takes the smaller of what is open and what the paying entry holds for
// that category; for example, open 50 and held 30 gives 30. Write-offs of clients that do not
// allocate by invoice are also capped by the group limit, so a limit of 20 would give 20.
void MkLdgDet::applyByCategory(PymtWrtOffInfoObj& info, StmtInfoForPymtsObj& stmt,
                               Application& app) {
    const bool groupLimited = info.type == LedgerType::WriteOff && !book().raByInvoice();
    for (int c : stmt.present.all()) {
        const double open = stmt.open(c);
        // A category owing less than minus the tolerance, that is, one in credit, takes nothing.
        if (open < -kTolerance) continue;
        double take = open;
        if (open - info.amounts[c] > kTolerance) take = info.amounts[c];
        double limit = 0.0;
        if (groupLimited && app.groups.limitOf(c, stmt, &limit) && take - limit > kTolerance)
            take = limit;
        if (!(take > kTolerance)) continue;
        doAddDetail(static_cast<CategoryCode>(c), static_cast<CategoryCode>(c), take,
                    info.ledgerPos, app.totals, stmt);
        info.amounts[c] -= take;
        info.leftOver -= take;
        app.applied = true;
        // Only the group-limited case notes its takes, for categories up to the last advance;
        // updateStmtAllocations adds these to the allocations.
        if (groupLimited && c <= kLastAdvance) app.noted[c] = take;
    }
}

void MkLdgDet::applyWriteOffLeftOvers(PymtWrtOffInfoObj& info, StmtInfoForPymtsObj& stmt,
                                      Application& app) {
    // What the client's write-offs left over goes to each category only from
    // left-overs of its own group; non-working fee categories receive nothing.
    for (int c : stmt.present.range(kFirstCategory, kLastAdvance)) {
        const CategoryGroup group = groupOf(c);
        double limit = 0.0;
        if (!app.groups.limitOf(c, stmt, &limit)) continue;
        const CategoryRange range = rangeOf(group);
        double open = stmt.open(c);
        // Each category is filled no further than its group's limit.
        if (open - limit > kTolerance) open = limit;
        for (WriteOffLeftOver& entry : writeOffLeftOvers_) {
            if (!(open > kTolerance)) break;
            // Left-overs are drawn in the order firstPass recorded them, each only for categories
            // in its own group's range.
            if (!range.contains(entry.category) || !(entry.amount > kTolerance)) continue;
            double take = open;
            if (open - entry.amount > kTolerance) take = entry.amount;
            // The left-over shrinks, so later categories and statements see only what remains.
            entry.amount -= take;
            doAddDetail(static_cast<CategoryCode>(c), entry.category, take, entry.ledgerPos,
                        app.totals, stmt);
            app.noted[c] = take;
            info.leftOver -= take;
            open -= take;
            app.applied = true;
        }
    }
}

void MkLdgDet::spreadNonWorking(PymtWrtOffInfoObj& info, StmtInfoForPymtsObj& stmt, Pass pass,
                                Application& app) {
    // Spread the non-working amount over the statement's fee categories: in
    // the second pass in proportion to their weights, in the third filling
    // them in order. Weights are taken before anything is applied to their
    // category.
    const bool byInvoice = book().raByInvoice();
    // By-invoice clients weight by what is still open; other clients weight by what was billed.
    auto weight = [&](int c) { return byInvoice ? stmt.open(c) : stmt.billed[c]; };
    double totalWeight = 0.0;
    const std::span<const CategoryCode> fees = stmt.present.range(kFirstCategory, kLastTimekeeper);
    for (int c : fees)
        if (weight(c) > kTolerance) totalWeight += weight(c);
    if (!(info.nonWorking > kTolerance && totalWeight > kTolerance)) return;
    // Second-pass shares come from the amount at the start, so earlier shares do not shrink later
    // ratios. For example, 10.00 over weights 30 and 70 gives 3.00 and 7.00.
    const double toSpread = info.nonWorking;
    for (int c : fees) {
        const double w = weight(c);
        if (!(w > kTolerance)) continue;
        // In the third pass the share starts at the category's whole weight, which fills
        // categories in order until the caps below stop it.
        double share = w;
        if (pass == Pass::Second) {
            const double ratio = std::fabs(totalWeight) > kTolerance ? w / totalWeight : 0.0;
            share = common::roundToCents(toSpread * ratio);
        }
        // Never leave a single cent behind.
        if (std::fabs(info.nonWorking - share - kPenny) < kTolerance) share += kPenny;
        const double open = stmt.open(c);
        if (!(share < open - kTolerance)) share = open;
        if (!byInvoice) {
            // feesDue grows with each posting, so later categories on the same statement meet a
            // smaller limit.
            const double limit = totalWeight - stmt.feesDue;
            if (!(share < limit - kTolerance)) share = limit;
        }
        if (!(share < info.nonWorking - kTolerance)) share = info.nonWorking;
        if (!(share > kTolerance)) continue;
        doAddDetail(static_cast<CategoryCode>(c), static_cast<CategoryCode>(c), share,
                    info.ledgerPos, app.totals, stmt);
        info.nonWorking -= share;
        info.leftOver -= share;
        app.applied = true;
    }
}

// For write-offs of clients that do not allocate by invoice, adds each noted amount to the
// allocation's amount due, counting 0 for categories outside first through last advance. Otherwise
// a valid category's amount due is set to what the statement has applied in it, when the two
// differ by at least the tolerance. Invalid categories keep their due.
void MkLdgDet::updateStmtAllocations(const PymtWrtOffInfoObj& info, const StmtInfoForPymtsObj& stmt,
                                     const CategoryArray& noted) {
    ClientLedger& book = this->book();
    const bool addNoted = info.type == LedgerType::WriteOff && !book.raByInvoice();
    for (AllocRow& alloc : book.allocsOf(book.current())) {
        const int c = alloc.category;
        const double due = alloc.amountDue;
        if (addNoted) {
            const double add = (c >= kFirstCategory && c <= kLastAdvance) ? noted[c] : 0.0;
            alloc.amountDue = cleanMoney(due + add);
        } else if (isValidCategory(c) && std::fabs(due - stmt.applied[c]) >= kTolerance) {
            alloc.amountDue = cleanMoney(stmt.applied[c]);
        }
    }
}

// The current entry must be the statement being applied, as applyToStmts left it; each field is
// rounded after the addition.
void MkLdgDet::updateStmtLedger(const GroupTotals& totals) {
    LedgerRow& stmt = book().current();
    auto add = [](double& field, double amount) { field = cleanMoney(field + amount); };
    add(stmt.feeAmtDueProgPd, totals.fees);
    add(stmt.expenseAmountDue, totals.expenses);
    add(stmt.advanceAmountDue, totals.advances);
    add(stmt.finchgAmountDue, totals.finChg);
    add(stmt.feeTaxAmountDue, totals.feeTax);
    add(stmt.expTaxAmountDue, totals.expTax);
    add(stmt.advTaxAmountDue, totals.advTax);
}

// Posts under detailCategory but counts against dueCategory. The two differ only in
// applyWriteOffLeftOvers, where the left-over's category is posted while the statement's category
// is filled. Raising the due sums shrinks the group limits as amounts are applied.
void MkLdgDet::doAddDetail(CategoryCode dueCategory, CategoryCode detailCategory, double amount,
                           uint32_t mainSeqNo, GroupTotals& totals, StmtInfoForPymtsObj& stmt) {
    postDetail(mainSeqNo, book().current().seqNo, detailCategory, amount);
    stmt.applied[dueCategory] += amount;
    switch (groupOf(dueCategory)) {
        case CategoryGroup::Fees:
            totals.fees += amount;
            stmt.feesDue += amount;
            break;
        case CategoryGroup::Expenses:
            totals.expenses += amount;
            stmt.expensesDue += amount;
            break;
        case CategoryGroup::Advances:
            totals.advances += amount;
            stmt.advancesDue += amount;
            break;
        case CategoryGroup::FinanceCharge:
            totals.finChg += amount;
            break;
        case CategoryGroup::FeeTax:
            totals.feeTax += amount;
            break;
        case CategoryGroup::ExpenseTax:
            totals.expTax += amount;
            break;
        case CategoryGroup::AdvanceTax:
            totals.advTax += amount;
            break;
        case CategoryGroup::NonWorkingFees:
        case CategoryGroup::None:
            break;
    }
}

// Adds to a buffered record with the same key, or buffers a new one. When the file held records at
// the start, a stored record with the key becomes the new record's base amount, and its serial
// number marks the record for update. Only records with no stored counterpart count toward
// created.
void MkLdgDet::postDetail(uint32_t mainSeqNo, uint32_t applyToSeqNo, CategoryCode category,
                          double amount) {
    DetailBuffer& details = job_->details;
    PendingDetail* pending = details.find(mainSeqNo, applyToSeqNo, category);
    if (pending) {
        // Rounded after every addition, so the sum stays in cents.
        pending->amount = cleanMoney(pending->amount + amount);
        return;
    }
    PendingDetail d{mainSeqNo, applyToSeqNo, category, cleanMoney(amount), 0};
    // A record the file held before the run is added to, not made again.
    if (detailsAtStart_) {
        const LedgerDetailFields& df = LedgerDetailFields::get();
        data::LedgerDetailFileObj& file = files_->ledgerDetail();
        file.selectKey(1);
        data::KeyBuilder& key = file.keyBuilder();
        key.reset();
        // The key is main serial number, apply-to serial number and category, in that order.
        key.appendLong(static_cast<int32_t>(mainSeqNo));
        key.appendLong(static_cast<int32_t>(applyToSeqNo));
        key.appendShort(category);
        if (file.searchRecord(data::kSearchEqual)) {
            d.amount = cleanMoney(df.amount.get(file.record()) + amount);
            d.storedSeqNo = file.record().seqNo();
        }
    }
    if (d.storedSeqNo == 0) ++job_->created;
    details.insert(d);
}

void MkLdgDet::writeDetails(DetailBuffer& details) {
    MK_TRACE("MkLdgDet::writeDetails");
    const LedgerDetailFields& df = LedgerDetailFields::get();
    data::LedgerDetailFileObj& file = files_->ledgerDetail();
    data::LedgerDetailRecObj& rec = file.record();
    // In the order the records were first posted, which numbers them as
    // writing each posting at once would.
    for (const PendingDetail& d : details.inOrder()) {
        if (d.storedSeqNo != 0) {
            // A stored record is re-read by its serial number and only its amount is replaced; a
            // failed read raises an error.
            if (!file.readSeqNo(d.storedSeqNo))
                data::raiseKeyedFileError(common::kderr::FILE_READ, 0, file.fileName(),
                                          file.lastStatus(),
                                          common::fmt("seqNo:%u", d.storedSeqNo));
            df.amount.set(rec, d.amount);
            file.updateRecord();
            continue;
        }
        // A new record starts from an initialized record, so fields not set below take the
        // record's initial values.
        rec.initializeRecord();
        df.mainSeqNo.set(rec, static_cast<int32_t>(d.mainSeqNo));
        df.applyToSeqNo.set(rec, static_cast<int32_t>(d.applyToSeqNo));
        df.recordType.set(rec, d.category);
        df.amount.set(rec, d.amount);
        // No other record of this client has this key, so a duplicate means
        // the file and its index disagree: never drop the amount silently.
        if (!file.addRecord())
            data::raiseKeyedFileError(common::kderr::FILE_ADD, 0, file.fileName(),
                                      file.lastStatus(),
                                      common::fmt("duplicate ledger detail %u/%u/%d", d.mainSeqNo,
                                                  d.applyToSeqNo, d.category));
    }
    // Empties the buffer; its storage is kept for the next client.
    details.clear();
}

void MkLdgDet::cleanUpDueFields() {
    MK_TRACE("MkLdgDet::cleanUpDueFields");
    ClientLedger& book = this->book();
    // A client whose ledger reference is 0 has no ledger to walk.
    if (!book.hasLedgerRef()) return;
    for (size_t i = 0; i < book.size(); ++i) {
        for (AllocRow& alloc : book.allocsOf(book.row(i))) {
            // Amounts within the tolerance of zero are left as they are.
            if (std::fabs(alloc.amountDue) >= kTolerance) alloc.amountDue = 0.0;
            progress(0, 0);
        }
    }
}

void MkLdgDet::progress(long done, long total) {
    // Reads the clock only on every kPassCallsPerReading-th call, and only when the passes report
    // on their own thread.
    if (passProgress_ && ++passCalls_ % kPassCallsPerReading == 0) report(done, total);
}

void MkLdgDet::report(long done, long total) {
    const uint32_t now = clock_();
    // Updates only when more than interval_ ticks have passed since the last update.
    if (now - lastTick_ > interval_) {
        lastTick_ = now;
        // A call with 0 and 0 shows the saved doneAt_ and totalAt_ instead.
        const bool yield = done == 0 && total == 0;
        // Records of the client in work count once the passes post them when
        // they run here, once the client is written otherwise.
        const long created = created_ + (passProgress_ ? job_->created : 0);
        updCurrPos(yield ? doneAt_ : done, yield ? totalAt_ : total, created, currentClient_);
    }
}

void MkLdgDet::writeDetailLine(const std::string& text) {
    // Logged with always false, so the line is written only when detail lines are on.
    book().logLine(false, text);
}

}  // namespace rebuild
