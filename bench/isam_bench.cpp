// Runs the same work on the keyed-file engine and on SQLite and prints, per
// operation, both throughputs and their ratio (engine / SQLite):
//   bulk add of N records with two secondary keys (one with duplicates),
//   N random exact finds, stepping random key prefixes over N records in all,
//   N rewrites of a non-key money field, close, reopen + count.
// SQLite gets one table with the same fields and indexes, prepared
// statements, exclusive locking, no journal, no syncing, the same page cache
// size, and one transaction per phase. The close is timed apart from the
// reopen: the engine's close writes its pages back and flushes both files to
// the device before it marks the file clean, which SQLite without syncing
// never does, so that row weighs the flush, not the file structure.
//
// isam_bench [--n=N] [--dir=DIR] [--buffers=B] [--runs=R] [--engine-only]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "isam/isam.h"
#include "platform/file.h"

namespace {

// Record layout: prefix (10), client id text (13), reference int32, type
// char, money double, date int32, filler (to 100 bytes).
constexpr uint16_t kClient = 10, kRef = 23, kType = 27, kMoney = 28, kDate = 36, kLength = 100;

// Settings that main reads from the command line; makeWork, runEngine and runSqlite read them as
// globals, so they are set before the first run.
long n = 1000000;
std::string dir = "/tmp/isam_bench";
// Cache size in pages, given both to the engine's open and to SQLite's cache_size.
int buffers = 180;
bool withSqlite = true;

// The two runs take turns phase by phase (engine, SQLite, engine, ...), so
// that both meet the same machine conditions in each phase.
struct Turns {
    std::mutex m;
    std::condition_variable cv;
    // Counts handed-over turns; turn 2 * phase + side belongs to that side, the engine being side
    // 0, so in phase 2 the engine runs at turn 4 and SQLite at 5.
    int turn = 0;
};
// Set only while runOnce runs both sides; while it is null, await and pass return at once, so an
// engine-only run never waits.
Turns* turns = nullptr;

void await(int side, int phase) {
    if (!turns) return;
    std::unique_lock<std::mutex> lock(turns->m);
    // The predicate is rechecked after each wakeup, so a spurious wakeup or a notify_all meant for
    // the other side does not start a phase early.
    turns->cv.wait(lock, [&] { return turns->turn == phase * 2 + side; });
}

void pass() {
    if (!turns) return;
    {
        std::lock_guard<std::mutex> lock(turns->m);
        ++turns->turn;
    }
    // Notifies after the lock is released, so the woken thread can take it at once.
    turns->cv.notify_all();
}

double now() {
    // Seconds on a monotonic clock; only differences between two readings are used.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long peakKb() {
    // VmHWM in the process status is the peak resident set size in kB; atol skips the blanks after
    // the colon. Returns -1 when no such line is read.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string clientOf(long i) {
    char b[24];
    // 'C' plus at least seven zero-padded digits, e.g. 42 gives C0000042, so all names are 8
    // characters while there are fewer than ten million clients.
    std::snprintf(b, sizeof b, "C%07ld", i);
    return b;
}

// The workload, generated once and given to both engines.
struct Work {
    std::vector<uint32_t> clientOfRecord;  // record i (serial i + 1) belongs to this client
    std::vector<long> findOrder, rewriteOrder, setClients;
    std::vector<std::string> names;  // client ids, made once so no phase pays for formatting
    long clients = 0;
    const std::string& clientOfRecordName(long i) const {
        return names[clientOfRecord[static_cast<size_t>(i)]];
    }
    const std::string& setClientName(size_t s) const {
        // The modulo lets the set-step loops ask for more sets than were generated; they run until
        // n records are stepped, however many sets that takes.
        return names[static_cast<size_t>(setClients[s % setClients.size()])];
    }
};

Work makeWork() {
    Work w;
    // A fixed seed gives the same workload on every run.
    std::mt19937_64 rng(42);
    // For n = 1000000 that is 50000 clients; for n below 20 the max keeps one client, so the
    // modulo below never divides by zero.
    w.clients = std::max(1L, n / 20);  // 20 records per client on average
    for (long c = 0; c < w.clients; ++c) w.names.push_back(clientOf(c));
    w.clientOfRecord.resize(static_cast<size_t>(n));
    for (auto& c : w.clientOfRecord)
        c = static_cast<uint32_t>(rng() % static_cast<uint64_t>(w.clients));
    for (long i = 0; i < n; ++i)
        w.findOrder.push_back(static_cast<long>(rng() % static_cast<uint64_t>(n)));
    for (long i = 0; i < n; ++i)
        w.rewriteOrder.push_back(static_cast<long>(rng() % static_cast<uint64_t>(n)));
    for (long i = 0; i < n; ++i)
        w.setClients.push_back(static_cast<long>(rng() % static_cast<uint64_t>(w.clients)));
    return w;
}

struct Result {
    const char* op;
    long count;
    // Each side writes only its own seconds field, so the two threads never write the same member.
    double isamSeconds = 0, sqliteSeconds = 0;
};

void die(const char* what, const isam::Status& rc) {
    std::fprintf(stderr, "%s failed: %d %s\n", what, rc.code(), rc.detail().c_str());
    std::exit(1);
}

// ---------------------------------------------------------------- engine
isam::FileSpec benchSpec() {
    using M = isam::SegmentMode;
    isam::FileSpec s;
    s.recordLength = kLength;
    // Key 0 is the serial in bytes 2 to 5; key 1 is client plus reference, unique because the
    // reference is the record index; key 2 is client plus type, which repeats since a client's
    // roughly 20 records share three types.
    s.keys = {isam::KeyDef{false, {{2, 4, M::Serial}}},
              isam::KeyDef{false, {{kClient, 13, M::Text}, {kRef, 4, M::SignedInt}}},
              isam::KeyDef{true, {{kClient, 13, M::Text}, {kType, 1, M::Raw}}}};
    s.schema = {{"CASE_ID", 0x90, 13},    {"REFERENCE_NUMBER", 0x33, 4},
                {"RECORD_TYPE", 0x10, 1}, {"AMOUNT", 0x67, 8},
                {"DATE", 0x4b, 4},        {"FILLER", 0x90, 56}};
    return s;
}

void fillRecord(uint8_t* r, const Work& w, long i) {
    // Zeroing first pads the 13-byte client field with zeros after the 8-character name and leaves
    // bytes 2 to 5 at zero; the rewrite phase later looks record i up by serial i + 1.
    std::memset(r, 0, kLength);
    const std::string& c = w.clientOfRecordName(i);
    std::memcpy(r + kClient, c.data(), c.size());
    int32_t ref = static_cast<int32_t>(i);
    std::memcpy(r + kRef, &ref, 4);
    r[kType] = "SPW"[i % 3];
    // For example, record 1003 gets 3 * 1.25 = 3.75.
    double money = static_cast<double>(i % 1000) * 1.25;
    std::memcpy(r + kMoney, &money, 8);
    int32_t date = static_cast<int32_t>(20200101 + i % 365);
    std::memcpy(r + kDate, &date, 4);
    // Bytes 40 to 79, the same 40 'f' characters SQLite stores as filler.
    std::memset(r + 40, 'f', 40);
}

void runEngine(const Work& w, std::vector<Result>& results) {
    // Setup falls inside the engine's first turn but outside its timing.
    await(0, 0);
    const std::string name = dir + "/bench";
    // Old files are removed so createFile starts from nothing.
    platform::removeFile(name + ".dat");
    platform::removeFile(name + ".idx");
    isam::Engine engine;
    if (isam::Status rc = engine.open({buffers, 20, 0}); !rc.ok()) die("initialize", rc);
    isam::FileSpec fileDesc = benchSpec();
    if (isam::Status rc = engine.createFile(name, fileDesc); !rc.ok()) die("create", rc);
    isam::FileId id;
    if (isam::Status rc = engine.openFile(name, &id, nullptr); !rc.ok()) die("open", rc);
    isam::Cursor c;
    if (isam::Status rc = c.open(engine, id); !rc.ok()) die("cursor", rc);
    uint8_t rec[kLength], key[32];

    double t0 = now();
    for (long i = 0; i < n; ++i) {
        fillRecord(rec, w, i);
        if (isam::Status rc = c.add(rec, kLength); !rc.ok()) die("add", rc);
    }
    results[0].isamSeconds = now() - t0;
    pass();

    await(0, 1);
    t0 = now();
    // Cleared once; rec then receives each found record, but only the client and ref fields feed
    // key 1, so what the previous find left elsewhere does not change the key.
    std::memset(rec, 0, kLength);
    for (long i : w.findOrder) {
        // Only the key's fields, as SQLite binds only the key's columns.
        const std::string& cl = w.clientOfRecordName(i);
        // Copies the terminating zero too, matching the zero padding fillRecord left in the field.
        std::memcpy(rec + kClient, cl.c_str(), cl.size() + 1);
        int32_t ref = static_cast<int32_t>(i);
        std::memcpy(rec + kRef, &ref, 4);
        (void)isam::transformKey(fileDesc.keys[1], rec, key);
        // Every (client, ref) pair comes from a stored record, so any status but ok is fatal.
        if (isam::Status rc = c.find(1, key, isam::FindMode::Equal, rec); !rc.ok()) die("find", rc);
    }
    results[1].isamSeconds = now() - t0;
    pass();

    await(0, 2);
    t0 = now();
    long stepped = 0;
    // stepped counts records across all sets; each pass takes one client until n records have been
    // visited, which may cut the last set short.
    for (size_t s = 0; stepped < n; ++s) {
        std::memset(rec, 0, kLength);
        const std::string& cl = w.setClientName(s);
        std::memcpy(rec + kClient, cl.data(), cl.size());
        (void)isam::transformKey(fileDesc.keys[2], rec, key);
        // 13, the width of the client field, makes the client the prefix searched on key 2; the
        // same first argument is passed to setNext.
        isam::Status rc = c.setFirst(1, 2, key, 13, rec);
        while (rc == isam::kOk && stepped < n) {
            ++stepped;
            rc = c.setNext(1, rec);
        }
        // kNotFound ends a set, including the set of a client with no records; any other status is
        // fatal.
        if (rc != isam::kOk && rc != isam::kNotFound) die("set step", rc);
    }
    results[2].isamSeconds = now() - t0;
    pass();

    await(0, 3);
    t0 = now();
    for (long i : w.rewriteOrder) {
        uint32_t serial = static_cast<uint32_t>(i + 1);
        // Record i carries serial i + 1; the serial is written into rec so transformKey can build
        // key 0 from it.
        std::memcpy(rec + 2, &serial, 4);
        (void)isam::transformKey(fileDesc.keys[0], rec, key);
        if (isam::Status rc = c.find(0, key, isam::FindMode::Equal, rec); !rc.ok())
            die("find serial", rc);
        double money;
        std::memcpy(&money, rec + kMoney, 8);
        money += 0.01;
        std::memcpy(rec + kMoney, &money, 8);
        // Money lies in no key, so the rewrite leaves all three keys as they were.
        if (isam::Status rc = c.rewrite(rec, kLength); !rc.ok()) die("rewrite", rc);
    }
    results[3].isamSeconds = now() - t0;
    pass();

    await(0, 4);
    t0 = now();
    c.close();
    if (isam::Status rc = engine.closeFile(id); !rc.ok()) die("close", rc);
    results[4].isamSeconds = now() - t0;
    pass();

    await(0, 5);
    t0 = now();
    if (isam::Status rc = engine.openFile(name, &id, nullptr); !rc.ok()) die("reopen", rc);
    if (isam::Status rc = c.open(engine, id); !rc.ok()) die("cursor", rc);
    int64_t count = 0;
    if (isam::Status rc = c.countRecords(&count); !rc.ok()) die("count", rc);
    // A count other than n is reported as a corrupt file, with the count in the detail text.
    if (count != n)
        die("count", isam::Status(isam::kCorrupt, 0, 0, name, std::to_string(count) + " records"));
    c.close();
    (void)engine.closeFile(id);
    // Timing stops before engine.close, so this row holds only reopen, count and file close.
    results[5].isamSeconds = now() - t0;
    pass();
    (void)engine.close();
}

// ---------------------------------------------------------------- SQLite
void check(sqlite3* db, int rc, const char* what) {
    // SQLITE_DONE and SQLITE_ROW count as success too, because step results are passed through
    // here.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3* db, const std::string& sql) {
    check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), sql.c_str());
}

sqlite3* openDb(const std::string& path) {
    sqlite3* db;
    check(nullptr, sqlite3_open(path.c_str(), &db), "open");
    // Exclusive locking keeps the lock between transactions; with the journal and syncing off, a
    // commit writes no journal and waits for no device flush.
    exec(db, "PRAGMA locking_mode=EXCLUSIVE");
    exec(db, "PRAGMA journal_mode=OFF");
    exec(db, "PRAGMA synchronous=OFF");
    // A positive cache_size counts pages, the same page count the engine gets.
    exec(db, "PRAGMA cache_size=" + std::to_string(buffers));
    return db;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* st;
    // -1 makes SQLite read the statement up to its terminating zero.
    check(db, sqlite3_prepare_v2(db, sql, -1, &st, nullptr), sql);
    return st;
}

void runSqlite(const Work& w, std::vector<Result>& results) {
    await(1, 0);
    const std::string path = dir + "/bench.sqlite";
    platform::removeFile(path);
    sqlite3* db = openDb(path);
    // seq INTEGER PRIMARY KEY is the rowid, so lookups by seq go through the table itself, as the
    // engine's serial key does.
    exec(db,
         "CREATE TABLE t(seq INTEGER PRIMARY KEY, client TEXT, ref INTEGER, type TEXT, money REAL, "
         "date INTEGER, filler TEXT)");
    // Unique like key 1, since ref is the record index.
    exec(db, "CREATE UNIQUE INDEX t_client_ref ON t(client, ref)");
    exec(db, "CREATE INDEX t_client_type ON t(client, type)");
    std::string filler(40, 'f');

    double t0 = now();
    // The transaction opens before prepare, so statement preparation is timed as well.
    exec(db, "BEGIN");
    sqlite3_stmt* ins = prepare(
        db, "INSERT INTO t(seq, client, ref, type, money, date, filler) VALUES(?,?,?,?,?,?,?)");
    for (long i = 0; i < n; ++i) {
        const std::string& cl = w.clientOfRecordName(i);
        char type[2] = {"SPW"[i % 3], 0};
        // seq starts at 1, matching the engine's serial of record i.
        sqlite3_bind_int64(ins, 1, i + 1);
        // SQLITE_TRANSIENT makes SQLite copy the name at each bind.
        sqlite3_bind_text(ins, 2, cl.c_str(), static_cast<int>(cl.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 3, static_cast<int>(i));
        sqlite3_bind_text(ins, 4, type, 1, SQLITE_STATIC);
        sqlite3_bind_double(ins, 5, static_cast<double>(i % 1000) * 1.25);
        sqlite3_bind_int(ins, 6, static_cast<int>(20200101 + i % 365));
        sqlite3_bind_text(ins, 7, filler.c_str(), 40, SQLITE_STATIC);
        check(db, sqlite3_step(ins), "insert");
        // Reset readies the statement for the next row; bindings persist, but all seven are bound
        // again.
        sqlite3_reset(ins);
    }
    exec(db, "COMMIT");
    results[0].sqliteSeconds = now() - t0;
    pass();

    // Every row's columns are read, as the engine copies whole records.
    auto readRow = [](sqlite3_stmt* st) {
        // volatile keeps the column reads from being dropped as unused; columns 1, 3 and 6 are
        // also fetched as text, since they hold text.
        volatile double sink = 0;
        for (int col = 0; col < 7; ++col) {
            sink = sink + sqlite3_column_double(st, col);
            if (col == 1 || col == 3 || col == 6) (void)sqlite3_column_text(st, col);
        }
    };

    await(1, 1);
    t0 = now();
    exec(db, "BEGIN");
    sqlite3_stmt* find = prepare(db, "SELECT * FROM t WHERE client=? AND ref=?");
    for (long i : w.findOrder) {
        const std::string& cl = w.clientOfRecordName(i);
        sqlite3_bind_text(find, 1, cl.c_str(), static_cast<int>(cl.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(find, 2, static_cast<int>(i));
        // A missing row is passed on as SQLITE_ERROR, and check prints the database's last message
        // and exits.
        if (sqlite3_step(find) != SQLITE_ROW) check(db, SQLITE_ERROR, "find");
        readRow(find);
        sqlite3_reset(find);
    }
    exec(db, "COMMIT");
    results[1].sqliteSeconds = now() - t0;
    pass();

    await(1, 2);
    t0 = now();
    exec(db, "BEGIN");
    // The index on (client, type) serves the filter; ordering by type, then seq, fixes the order
    // of rows that share a type.
    sqlite3_stmt* set = prepare(db, "SELECT * FROM t WHERE client=? ORDER BY type, seq");
    long stepped = 0;
    for (size_t s = 0; stepped < n; ++s) {
        const std::string& cl = w.setClientName(s);
        sqlite3_bind_text(set, 1, cl.c_str(), static_cast<int>(cl.size()), SQLITE_TRANSIENT);
        // stepped is tested before stepping, so no row past the quota is read.
        while (stepped < n && sqlite3_step(set) == SQLITE_ROW) {
            readRow(set);
            ++stepped;
        }
        // Reset after each set, finished or cut short, so the statement can take the next client.
        sqlite3_reset(set);
    }
    exec(db, "COMMIT");
    results[2].sqliteSeconds = now() - t0;
    pass();

    await(1, 3);
    t0 = now();
    exec(db, "BEGIN");
    sqlite3_stmt* get = prepare(db, "SELECT * FROM t WHERE seq=?");
    // Two statements per rewrite: read the row, then write back its money (column 4) plus 0.01.
    sqlite3_stmt* upd = prepare(db, "UPDATE t SET money=? WHERE seq=?");
    for (long i : w.rewriteOrder) {
        sqlite3_bind_int64(get, 1, i + 1);
        if (sqlite3_step(get) != SQLITE_ROW) check(db, SQLITE_ERROR, "get");
        double money = sqlite3_column_double(get, 4) + 0.01;
        readRow(get);
        sqlite3_reset(get);
        sqlite3_bind_double(upd, 1, money);
        sqlite3_bind_int64(upd, 2, i + 1);
        check(db, sqlite3_step(upd), "update");
        sqlite3_reset(upd);
    }
    exec(db, "COMMIT");
    results[3].sqliteSeconds = now() - t0;
    pass();

    await(1, 4);
    t0 = now();
    // All five statements are finalized first, since sqlite3_close refuses a connection that still
    // has unfinalized statements.
    for (sqlite3_stmt* st : {ins, find, set, get, upd}) sqlite3_finalize(st);
    check(db, sqlite3_close(db), "close");
    results[4].sqliteSeconds = now() - t0;
    pass();

    await(1, 5);
    t0 = now();
    db = openDb(path);
    sqlite3_stmt* count = prepare(db, "SELECT count(*) FROM t");
    if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int64(count, 0) != n)
        check(db, SQLITE_ERROR, "count");
    sqlite3_finalize(count);
    sqlite3_close(db);
    results[5].sqliteSeconds = now() - t0;
    pass();
}

std::vector<Result> runOnce(const Work& w) {
    // Close and reopen count as one operation each, so their op/s is 1 / seconds.
    std::vector<Result> results = {{"bulk add", n},      {"exact find", n}, {"set step", n},
                                   {"rewrite money", n}, {"close", 1},      {"reopen + count", 1}};
    if (withSqlite) {
        // Lives in this frame; the global pointer is cleared only after the join, when neither
        // thread can still use it.
        Turns t;
        turns = &t;
        // SQLite runs on its own thread but waits for turn 1; the engine, on this thread, takes
        // turn 0.
        std::thread other([&] { runSqlite(w, results); });
        runEngine(w, results);
        other.join();
        turns = nullptr;
    } else {
        runEngine(w, results);
    }
    return results;
}

double median(std::vector<double> v) {
    // Sorts a copy, so the caller's vector stays as it was; {3, 1, 2} gives 2, and {4, 1, 3, 2}
    // gives (2 + 3) / 2 = 2.5.
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // rfind at 0 tests for the prefix; numbers go through atol and atoi, so malformed text
        // becomes 0 and then fails the range check below.
        if (a.rfind("--n=", 0) == 0)
            n = std::atol(a.c_str() + 4);
        else if (a.rfind("--dir=", 0) == 0)
            dir = a.substr(6);
        else if (a.rfind("--buffers=", 0) == 0)
            buffers = std::atoi(a.c_str() + 10);
        else if (a.rfind("--runs=", 0) == 0)
            runs = std::atoi(a.c_str() + 7);
        else if (a == "--engine-only")
            withSqlite = false;
        else {
            std::fprintf(stderr,
                         "usage: isam_bench [--n=N] [--dir=DIR] [--buffers=B] [--runs=R] "
                         "[--engine-only]\n");
            // Exit status 2 marks a usage error, here and for out-of-range values below.
            return 2;
        }
    }
    if (n < 1 || buffers < 8 || runs < 1) return 2;
    platform::makeDirectory(dir);
    // Built before the first memory reading, so the baseline includes the workload.
    Work w = makeWork();
    long before = peakKb();
    // Machines here are noisy: with several runs the table shows the median
    // of each column, and every run's ratios are listed first.
    std::vector<std::vector<Result>> all;
    for (int r = 0; r < runs; ++r) {
        all.push_back(runOnce(w));
        if (runs > 1) {
            std::printf("run %d ratios:", r + 1);
            for (const Result& x : all.back())
                std::printf(" %.2f", (x.count / x.isamSeconds) / (x.count / x.sqliteSeconds));
            std::printf("\n");
        }
    }
    long after = peakKb();

    // The heading takes pages as 4096 bytes, as the kB figure at the end does.
    std::printf("N = %ld, cache = %d pages of 4096 bytes%s\n", n, buffers,
                runs > 1 ? (", median of " + std::to_string(runs) + " runs").c_str() : "");
    std::printf("%-16s %14s %14s %8s\n", "operation", "engine op/s", "sqlite op/s", "ratio");
    for (size_t op = 0; op < all[0].size(); ++op) {
        std::vector<double> e, s, ratio;
        // Each column's median is taken on its own, so the median ratio need not equal the median
        // engine rate divided by the median SQLite rate.
        for (const auto& results : all) {
            const Result& x = results[op];
            e.push_back(static_cast<double>(x.count) / x.isamSeconds);
            s.push_back(withSqlite ? static_cast<double>(x.count) / x.sqliteSeconds : 0.0);
            ratio.push_back(e.back() / s.back());
        }
        std::printf("%-16s %14.0f %14.0f %8.2f\n", all[0][op].op, median(e), median(s),
                    median(ratio));
    }
    std::printf(
        "peak memory (VmHWM): %ld kB with the workload alone, %ld kB at the end (+%ld kB; "
        "the engine's cache is %d kB, SQLite's the same)\n",
        before, after, after - before, buffers * 4);
    return 0;
}
