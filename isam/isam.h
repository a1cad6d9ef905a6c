// The keyed-file engine: data file NAME.dat and index file NAME.idx per keyed
// file, one B+tree per key (key 0 = serial number), behind a page cache.
//
// An Engine is opened with its settings (cache pages, open files) and owns
// its open files and its page cache; several engines may live side by side.
// Every operation returns a Status: ok, or one of the codes below with the
// operating-system error and a text saying what is wrong.
//
// Keys are compared as bytes after transformKey(): a caller that searches
// builds the key in record layout (the key's segments one after the other,
// text segments NUL-padded), calls transformKey() and passes the result.
// Prefix sets compare the first prefixLen bytes of the transformed key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace isam {

// Status codes (Status::code()) the callers act on.
inline constexpr int kOk = 0;
inline constexpr int kDuplicateKey = 2;       // add or rewrite would duplicate a unique key
inline constexpr int kLockNotHeld = 41;       // unlock of a record that holds no lock
inline constexpr int kNotFound = 101;         // search or step found nothing
inline constexpr int kNoCurrentRecord = 114;  // read without a current record
inline constexpr int kNoRecord = 160;         // read at an offset that holds no record
// Failures (never tolerated by the callers).
inline constexpr int kBadArgument = 20;     // invalid key number, length, set number, mode
inline constexpr int kNotInitialized = 21;  // engine not started
inline constexpr int kFileNotFound = 12;    // data or index file missing
inline constexpr int kFileExists = 13;      // create of an existing file
inline constexpr int kFileInUse = 46;       // another process has the file open
inline constexpr int kTooManyFiles = 47;    // more open files than the engine allows
inline constexpr int kIoError = 24;         // read, write or flush failed (sysiocod holds why)
inline constexpr int kCorrupt = 36;         // damaged, truncated or foreign file
inline constexpr int kRecordLocked = 42;    // record locked by another context
inline constexpr int kRecordTooLong = 43;   // variable record over the allowed length
// Limits (not I/O errors: nothing failed to read or write).
inline constexpr int kFileFull = 45;   // a file reached its largest size or last serial number
inline constexpr int kCacheFull = 48;  // every cache page is in use

// Serial numbers (key 0) run from 1 to kMaxSerial.
inline constexpr uint32_t kMaxSerial = 0xFFFFFFFE;

enum class SegmentMode : uint8_t {
    Raw = 0,        // unsigned byte order
    Text = 2,       // NUL-padded text, ASCII letters folded to upper case
    Serial = 3,     // key 0: the 32-bit serial number
    SignedInt = 8,  // little-endian 2/4/8-byte signed integer, by value
    Float = 9,      // little-endian IEEE double, by value
};

struct Segment {
    uint16_t offset = 0;
    uint16_t length = 0;
    SegmentMode mode = SegmentMode::Raw;
};

struct KeyDef {
    bool duplicates = false;  // equal keys come back in the order added
    std::vector<Segment> segments;
    size_t length() const;  // sum of the segment lengths
};

struct FieldSchema {
    std::string name;
    uint8_t typeCode = 0;  // the library type code of the field table
    uint16_t length = 0;
};

struct FileSpec {
    uint32_t recordLength = 0;       // fixed length (the fixed part of a variable record)
    bool variableLength = false;     // records carry text after the fixed part
    uint32_t maxVariableLength = 0;  // longest text after the fixed part
    // keys[0] is the serial-number key: one Serial segment of length 4; the
    // record's serial number lives at that segment's offset.
    std::vector<KeyDef> keys;
    std::vector<FieldSchema> schema;  // stored in the data file, read back by openFile
};

// The outcome of an engine operation: ok (code kOk), or the failure's code,
// the check inside the engine that failed, the operating-system error
// (platform::lastError numbering) and a text saying what is wrong.
class [[nodiscard]] Status {
  public:
    Status() = default;
    Status(int code, int16_t check, int sysError, std::string file, std::string detail)
        : code_(code),
          check_(check),
          sysError_(sysError),
          file_(std::move(file)),
          detail_(std::move(detail)) {}

    bool ok() const { return code_ == kOk; }
    int code() const { return code_; }
    int16_t check() const { return check_; }
    int sysError() const { return sysError_; }
    // What is wrong, with the file name first.
    const std::string& detail() const { return detail_; }
    // The file the failure happened in ("" when none). The page cache is
    // shared, so an operation on one file can fail writing a page of another.
    const std::string& file() const { return file_; }

    bool operator==(int code) const { return code_ == code; }

  private:
    int code_ = kOk;
    int16_t check_ = 0;
    int sysError_ = 0;
    std::string file_;
    std::string detail_;
};
std::ostream& operator<<(std::ostream& out, const Status& status);

// Turns a key into the bytes the index compares: each segment is read at its
// offset in `in` (a whole record, or a packed key when the caller passes a
// KeyDef whose offsets are positions inside the key). out receives
// key.length() bytes, the segments one after the other.
Status transformKey(const KeyDef& key, const void* in, void* out);

// A stretch of the data file that a repair left out: a record whose slot
// failed its checks, or the records a damaged or missing part held.
struct LostRecord {
    uint64_t offset = 0;  // where the stretch starts in NAME.dat
    uint64_t length = 0;  // its bytes
    uint32_t serial = 0;  // serial number as stored there (0 when none can be read)
    std::string why;
};
struct RepairResult {
    bool rebuilt = false;               // the index was rebuilt
    std::vector<std::string> problems;  // what made the rebuild necessary
    std::vector<LostRecord> lost;
    uint64_t records = 0;  // records in the rebuilt index
};
// Told what a repair is about to leave out, before the repair changes
// anything; it must keep the list safe and return kOk, or return any other
// status to stop the repair with nothing changed.
using LostRecordsHook = std::function<int(const std::vector<LostRecord>&)>;

using FileId = int;

struct EngineOptions {
    int cachePages = 0;  // pages in the cache (at least 8)
    int maxFiles = 0;    // open keyed files at once (at least 1)
    int extraLocking = 0;
};

class Cursor;

// One keyed-file engine: its page cache, its open files and the position
// contexts of the cursors over them. Opened once with its settings and closed
// (the destructor closes it when still open); not for use by several threads
// at once.
class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Status open(const EngineOptions& options);
    // Closes every open file; the cursors over them are closed too.
    Status close();
    bool isOpen() const;

    // Read-only use: files opened from now on are opened for reading only and
    // share their open lock with other readers (a writer is still kept out);
    // any change to them fails. For reading data one may not change.
    void setReadOnly(bool readOnly);
    bool readOnly() const;

    // Creates NAME.dat and NAME.idx (both must not exist) with the description stored.
    Status createFile(const std::string& name, const FileSpec& fileDesc);
    // Opens NAME.dat and NAME.idx, checking headers; fills the description
    // from the data file. A file this engine has open already gets the same id
    // (and keeps the mode it was opened in). forReading opens it for reading
    // only, as setReadOnly does for every file: any change to it fails, and
    // the file on disk stays byte for byte as it was.
    Status openFile(const std::string& name, FileId* id, FileSpec* fileDesc,
                    bool forReading = false);
    Status closeFile(FileId id);
    // Closes one open file that no cursor is using, to free a handle; ok
    // when one was closed, kNotFound when none could be. The ids its openers
    // hold stay reserved and never name another file: operations on them
    // fail as on a closed file, and closeFile releases them.
    Status closeIdleFile();

    // Whole-file checks: walks the data file and every index and reports each
    // disagreement in problems. Ok when sound, kCorrupt otherwise (or the
    // failure that stopped the walk). The file must not be open.
    Status verifyFile(const std::string& name, std::vector<std::string>* problems);

    // Repairs NAME when it needs it: a data file that was not closed properly,
    // or an index that is missing, damaged or disagrees with the data, gets a new
    // index built from the data file's records. Records whose slots fail their
    // checks, and records a truncated data file has lost, are passed to hook,
    // then marked lost in the data file and left out; with a null hook they make
    // the repair fail (kCorrupt) before anything changes. A sound file is not
    // written at all. Durable: the new index is written as NAME.idx.tmp, flushed,
    // renamed over NAME.idx and the directory flushed; the data file is marked
    // clean last. kFileInUse when another process has the file open; kCorrupt
    // when the data file's own header is damaged (there is nothing to rebuild from).
    Status repairFile(const std::string& name, const LostRecordsHook& hook, RepairResult* result);
    // Rebuilds NAME.idx from NAME.dat whether it needs it or not, as repairFile
    // does without a hook.
    Status rebuildIndex(const std::string& name);

    struct State;

  private:
    friend class Cursor;
    friend struct CursorOps;
    std::unique_ptr<State> s_;
};

enum class FindMode { Equal, GreaterEqual, Greater, LessEqual, Less };
enum class StepDir { First = 0, Last = 1, Next = 2, Previous = 3 };
// Key number for stepping in physical (data file) order.
inline constexpr int kPhysicalOrder = -1;

// A position context: one per access object, several per open file. Each has
// its own current record, and its own saved set positions (set numbers 1-100).
// A position is the index entry last reached (key bytes and serial number):
// changes other contexts make never move it, and next/previous continue from
// that place in key order. After this context's own rewrite the position
// follows the record to its new key. A failed find or step leaves the current
// record as it was. A cursor belongs to the engine it was opened on; closing
// the engine closes it.
class Cursor {
  public:
    Cursor() = default;
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    Status open(Engine& engine, FileId file);
    void close();
    bool isOpen() const { return file_ >= 0; }

    // Searches key `key` for the transformed key tkey (the key's full length;
    // for duplicate keys the first of the equal ones, or the last for
    // LessEqual/Less). On success the record becomes current and its fixed
    // part is copied into rec (when not null).
    Status find(int key, const void* tkey, FindMode mode, void* rec);
    // Steps on key `key` (or kPhysicalOrder) from the current record. Next
    // without a current record is First; Previous without one is Last.
    Status step(int key, StepDir dir, void* rec);

    // Prefix sets. setFirst/setLast select the records of key `key` whose
    // transformed key starts with the prefixLen bytes of tprefix, remember
    // them as set setNo and move to the first/last; setNext/setPrev continue
    // from the set's saved position. positionSet saves the current record as
    // the position of set setNo, with the prefix taken from tprefix.
    Status setFirst(int setNo, int key, const void* tprefix, size_t prefixLen, void* rec);
    Status setLast(int setNo, int key, const void* tprefix, size_t prefixLen, void* rec);
    Status setNext(int setNo, void* rec);
    Status setPrev(int setNo, void* rec);
    Status positionSet(int setNo, int key, const void* tprefix, size_t prefixLen);

    // Adds a record (fixed: recordLength bytes; variable: fixed part then
    // text, len bytes). Assigns the serial number into the record and the
    // caller's buffer; the new record becomes current.
    Status add(void* rec, size_t len);
    // As add, but the record keeps serial number `serial` (1 to kMaxSerial,
    // kBadArgument otherwise), which is stored into the record and the
    // caller's buffer. kDuplicateKey when a record of the file holds it
    // already; nothing is written then. The file's next serial number becomes
    // at least serial + 1, so a later add never reuses or goes below it.
    Status addWithSerial(void* rec, size_t len, uint32_t serial);
    // Rewrites the current record; moves index entries whose keys changed.
    // A variable record that grows may move: offset() tells where it went.
    Status rewrite(const void* rec, size_t len);
    // Reads the current record's fixed part.
    Status readCurrent(void* rec);
    // Makes the record at offset current.
    Status positionAt(uint64_t offset);
    uint64_t offset() const { return current_; }
    bool hasCurrent() const { return current_ != 0; }
    // Whole current variable record (fixed part then text).
    Status currentLength(size_t* len);
    Status readVariable(void* buf, size_t cap, size_t* len);

    // Record write locks, held by this context.
    Status lockRecord(uint64_t offset);
    Status unlockRecord(uint64_t offset);

    Status countRecords(int64_t* count);
    // Entries of key `key` with tlow <= key <= thigh (transformed keys).
    Status countKeys(int key, const void* tlow, const void* thigh, int64_t* count);

  private:
    friend struct CursorOps;
    friend class Engine;
    Engine::State* engine_ = nullptr;  // null when not open, or parted from its engine
    bool engineClosed_ = false;        // parted because the engine closed
    FileId file_ = -1;
    int ctx_ = -1;
    uint64_t current_ = 0;  // record offset, 0 = none
};

}  // namespace isam
