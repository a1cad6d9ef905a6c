// The ledger-detail rebuild: for every client in a range, applies the
// client's write-offs, payments and credits to its statements and writes one
// ledger-detail record per (paying entry, statement, category) with the
// amount applied. The order of passes, categories and statements decides
// which payment pays which statement, so it is kept exactly.
//
// Every engine call, log line and progress report happens on the thread that
// calls entryPoint. With two jobs the passes of a client run on a second
// thread, over the client's ledger in memory, while the calling thread reads
// the next client; the calling thread then writes the client's log lines and
// records, client by client in key order, so that the files come out as one
// thread makes them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/ClientIdObj.h"
#include "data/LedgerDetailFileObj.h"
#include "platform/system.h"
#include "rebuild/Category.h"
#include "rebuild/ClientLedger.h"
#include "rebuild/DetailBuffer.h"
#include "rebuild/ModSeqAsciiFileObj.h"
#include "rebuild/StmtInfoForCreditsObj.h"

namespace rebuild {

class EngineFiles;
class PymtWrtOffInfoObj;
class StmtInfoForPymtsObj;

class MkLdgDet {
  public:
    static constexpr uint32_t kProgressIntervalMs = 300;

    // Milliseconds of a monotonic clock, wrapping at 2^32.
    using Clock = uint32_t (*)();

    // Empty lists; the progress clock starts now.
    MkLdgDet();
    // Takes the progress interval's time from clock from now on (tests run
    // the rebuild on a clock of their own).
    void setClock(Clock clock) {
        clock_ = clock;
        lastTick_ = clock_();
    }
    ~MkLdgDet();
    MkLdgDet(const MkLdgDet&) = delete;
    MkLdgDet& operator=(const MkLdgDet&) = delete;

    // Rebuilds the clients from fromClient through thruClient (client ids
    // compared without case) and returns the number of ledger-detail records
    // created. Opens the engine's files for the run and closes them after.
    long entryPoint(const data::ClientIdObj& fromClient, const data::ClientIdObj& thruClient);

    long createdCount() const { return created_; }

    // The base name entryPoint writes the ledger-detail records under
    // (m7ldgdet unless set), so that a caller can build the new file beside
    // the old one.
    void setLedgerDetailName(std::string name) { ledgerDetailName_ = std::move(name); }
    // Writes the rebuild log under another name (a check in a scratch folder).
    void setLogName(std::string name) { logName_ = std::move(name); }
    // Threads to work with: 1 (the default) does everything on the calling
    // thread, 2 or more runs the passes on a second one. A ledger-detail file
    // that holds records at the start is added to, which reads it during the
    // passes; such a run keeps to one thread.
    void setJobs(int jobs) { jobs_ = jobs; }

  private:
    friend class MkLdgDetProbe;  // tests drive single steps of the engine

    struct PymtLeftOver {
        uint32_t ledgerPos;
        int32_t refNum;
        double amount;
    };
    struct WriteOffLeftOver {
        uint32_t ledgerPos;
        CategoryCode category;
        double amount;
    };
    // What one statement received from one application, by group.
    struct GroupTotals {
        double fees = 0.0;
        double expenses = 0.0;
        double advances = 0.0;
        double feeTax = 0.0;
        double expTax = 0.0;
        double advTax = 0.0;
        double finChg = 0.0;
    };
    // The four groups that clients without allocation by invoice match as a
    // whole.
    struct CreditGroup {
        CategoryCode low;
        CategoryCode high;
        double StmtInfoForCreditsObj::*balance;
        const char* word;
    };
    static const CreditGroup kCreditGroups[4];

    // One client's rebuild: the ledger the passes work on, the records they
    // post (and how many of them are new) and, while the client is in work,
    // its place in the run.
    struct ClientJob {
        ClientLedger ledger;
        DetailBuffer details;
        long created = 0;
        long clientsBegun = 0;
    };

    // The runs over the clients in range, on one thread or two.
    void rebuildInTurn(long clientCount);
    void rebuildAlongside(long clientCount);
    // Makes the next client in range the current client record; false after
    // the last one.
    bool nextClient();
    void loadClient(ClientJob& job);
    // The passes over the client of job (which job_ names): everything but
    // writing.
    void rebuildClient(ClientJob& job, long clientCount);
    // Writes what job's passes left: its log lines, then its records.
    void finishClient(ClientJob& job);
    ClientLedger& book() { return job_->ledger; }
    void firstPass(LedgerType type, long clientsBegun, long clientCount, PymtWrtOffInfoObj& info,
                   double& writeOffTotal, double& pymtTotal, int32_t& firstWriteOffRef);
    void writeOffCatchUp(PymtWrtOffInfoObj& info, double total, int32_t firstWriteOffRef);
    void pymtCatchUp(PymtWrtOffInfoObj& info, double total);
    // The passes over a client's statements: First applies each payment and
    // write-off category by category; Second is the write-off catch-up and the
    // payments' SECOND pass, which spreads the non-working amount by weight;
    // Third, for payments only, fills fee categories in order.
    enum class Pass { First, Second, Third };
    // The billed amounts of a statement by group, which limit what a
    // write-off may give it.
    struct WriteOffGroups {
        double fees = 0.0;
        double expenses = 0.0;
        double advances = 0.0;
        // What the group of category c may still take (false: no limit).
        bool limitOf(int c, const StmtInfoForPymtsObj& stmt, double* limit) const;
    };
    // One application of a payment or write-off to one statement.
    struct Application {
        CategoryArray& noted;  // what a write-off gave each category (1-1022)
        WriteOffGroups groups;
        GroupTotals totals;
        bool applied = false;
    };

    // One pass (Second or Third) over the payment left-over list; returns
    // what is left in total.
    double pymtCatchUpPass(PymtWrtOffInfoObj& info, Pass pass, const char* passName);
    void loadCredits();
    // The statement credit list of the current client.
    std::span<StmtInfoForCreditsObj> stmtCredits() {
        return {stmtCredits_.data(), stmtCreditCount_};
    }

    void applyToStmts(bool backward, PymtWrtOffInfoObj& info, Pass pass);
    void applyToCurrStmt(PymtWrtOffInfoObj& info, StmtInfoForPymtsObj& stmt, Pass pass);
    static WriteOffGroups writeOffGroupsOf(const StmtInfoForPymtsObj& stmt);
    void applyByCategory(PymtWrtOffInfoObj& info, StmtInfoForPymtsObj& stmt, Application& app);
    void applyWriteOffLeftOvers(PymtWrtOffInfoObj& info, StmtInfoForPymtsObj& stmt,
                                Application& app);
    void spreadNonWorking(PymtWrtOffInfoObj& info, StmtInfoForPymtsObj& stmt, Pass pass,
                          Application& app);
    void doAddDetail(CategoryCode dueCategory, CategoryCode detailCategory, double amount,
                     uint32_t mainSeqNo, GroupTotals& totals, StmtInfoForPymtsObj& stmt);
    void updateStmtAllocations(const PymtWrtOffInfoObj& info, const StmtInfoForPymtsObj& stmt,
                               const CategoryArray& noted);
    void updateStmtLedger(const GroupTotals& totals);
    void cleanUpDueFields();

    void doCredits();
    void applyCreditsNoRA(CategoryCode low, CategoryCode high, StmtInfoForCreditsObj& s,
                          double& balance);
    void applyCreditsNoRACatchUp(double& accumulator, const char* word, CategoryCode category);

    // Adds amount to the client's ledger-detail record (mainSeqNo,
    // applyToSeqNo, category), or makes the record and counts it.
    void postDetail(uint32_t mainSeqNo, uint32_t applyToSeqNo, CategoryCode category,
                    double amount);
    // Writes the records of details to the file and empties it.
    void writeDetails(DetailBuffer& details);

    // Calls updCurrPos when the progress interval has passed. A yield from
    // inside a client (done and total 0) that falls due reports the position
    // of the client in work, so that the display moves at every interval.
    // The passes report only while they run on the calling thread.
    void progress(long done, long total);
    void report(long done, long total);
    // Adds a detail line of the rebuild log; text() formats it, and is
    // called only when detail lines are written, so a run without them
    // spends nothing on them.
    template <typename Text>
    void detailLine(Text text) {
        if (detailLog_) writeDetailLine(text());
    }
    void writeDetailLine(const std::string& text);

    std::vector<PymtLeftOver> pymtLeftOvers_;
    std::vector<WriteOffLeftOver> writeOffLeftOvers_;
    // The statement credit list: the first stmtCreditCount_ entries; the
    // others are kept for reuse.
    std::vector<StmtInfoForCreditsObj> stmtCredits_;
    size_t stmtCreditCount_ = 0;
    // The statement an application walk meets, loaded in place each time.
    std::unique_ptr<StmtInfoForPymtsObj> stmtBuffer_;
    // The clients in work: the one the passes work on and the one read next.
    // After a run, job_ is the last client as the passes left it.
    ClientJob work_[2];
    ClientJob* job_ = &work_[0];
    bool detailsAtStart_ = false;  // the ledger-detail file held records
    bool detailLog_;               // detail lines are written (wvxiOpt)
    int jobs_ = 1;
    bool passProgress_ = true;  // the passes run on the calling thread
    // Noted amounts of the application in progress; 0 outside it.
    CategoryArray noted_{};
    Clock clock_ = &platform::tickCount;
    uint32_t lastTick_;
    uint32_t interval_ = kProgressIntervalMs;
    // The passes offer a report every few records: the clock is read at
    // every kPassCallsPerReading-th offer only, as reading it can cost more
    // than the record's work; a report falls due a few records late at most.
    // The reports between clients, and those of a thread waiting for the
    // passes, always read it.
    static constexpr unsigned kPassCallsPerReading = 8;
    unsigned passCalls_ = 0;
    long doneAt_ = 0;                     // the client in work: clients begun so far
    long totalAt_ = 0;                    // and clients in the file
    long created_ = 0;                    // records made by the clients written
    std::unique_ptr<EngineFiles> files_;  // only while entryPoint runs
    std::string ledgerDetailName_ = data::kLedgerDetailFileName;
    std::string logName_ = kRebuildLogName;
    data::ClientIdObj currentClient_;                // the client in work, for progress reports
    const data::ClientIdObj* thruClient_ = nullptr;  // the last client in range
};

}  // namespace rebuild
