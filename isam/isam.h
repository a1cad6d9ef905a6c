// The keyed-file engine: data file NAME.dat and index file NAME.idx per keyed
// file, one B+tree per key (key 0 = serial number), behind a page cache.
//
// Every operation returns a status: 0 success, or one of the codes below. The
// last failure's codes and a text saying what is wrong are kept for the
// caller (lastStatus()) and mirrored into common::fileHandlerCodes().
//
// Keys are compared as bytes after transformKey(): a caller that searches
// builds the key in record layout (the key's segments one after the other,
// text segments NUL-padded), calls transformKey() and passes the result.
// Prefix sets compare the first prefixLen bytes of the transformed key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace isam {

// Status codes the callers act on.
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

struct LastStatus {
    int code = 0;          // the status of the last failure
    int16_t uerr = 0;      // which check failed inside the engine
    int16_t sysiocod = 0;  // operating-system error (platform::lastError numbering)
    std::string detail;    // what is wrong, with the file name
    // The file the failure happened in ("" when none). The page cache is
    // shared, so an operation on one file can fail writing a page of another.
    std::string file;
};
const LastStatus& lastStatus();

// Engine start-up and shut-down. buffers: pages in the cache (at least 8);
// maxFiles: open keyed files at once. Shut-down closes every open file.
int initialize(int buffers, int maxFiles, int extraLocking);
int shutdown();
bool initialized();
// Closes one open file that no context is using, to free a handle;
// returns 0 when one was closed, kNotFound when none could be. The ids its
// openers hold stay reserved and never name another file: operations on them
// fail as on a closed file, and closeFile releases them.
int closeIdleFile();

// Turns a key into the bytes the index compares: each segment is read at its
// offset in `in` (a whole record, or a packed key when the caller passes a
// KeyDef whose offsets are positions inside the key). out receives
// key.length() bytes, the segments one after the other.
int transformKey(const KeyDef& key, const void* in, void* out);

using FileId = int;

// Creates NAME.dat and NAME.idx (both must not exist) with the description stored.
int createFile(const std::string& name, const FileSpec& fileDesc);
// Opens NAME.dat and NAME.idx, checking headers; fills the description from the data file.
int openFile(const std::string& name, FileId* id, FileSpec* fileDesc);
// Read-only use: files opened from now on are opened for reading only and
// share their open lock with other readers (a writer is still kept out);
// any change to them fails. For reading data one may not change.
void setReadOnly(bool readOnly);
bool readOnly();
int closeFile(FileId id);

// Whole-file checks: walks the data file and every index and reports each
// disagreement in problems. Returns kOk when sound, kCorrupt otherwise
// (or the failure that stopped the walk). The file must not be open.
int verifyFile(const std::string& name, std::vector<std::string>* problems);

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
int repairFile(const std::string& name, const LostRecordsHook& hook, RepairResult* result);
// Rebuilds NAME.idx from NAME.dat whether it needs it or not, as repairFile
// does without a hook.
int rebuildIndex(const std::string& name);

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
// record as it was.
class Cursor {
  public:
    Cursor() = default;
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    int open(FileId file);
    int close();
    bool isOpen() const { return file_ >= 0; }

    // Searches key `key` for the transformed key tkey (the key's full length;
    // for duplicate keys the first of the equal ones, or the last for
    // LessEqual/Less). On success the record becomes current and its fixed
    // part is copied into rec (when not null).
    int find(int key, const void* tkey, FindMode mode, void* rec);
    // Steps on key `key` (or kPhysicalOrder) from the current record. Next
    // without a current record is First; Previous without one is Last.
    int step(int key, StepDir dir, void* rec);

    // Prefix sets. setFirst/setLast select the records of key `key` whose
    // transformed key starts with the prefixLen bytes of tprefix, remember
    // them as set setNo and move to the first/last; setNext/setPrev continue
    // from the set's saved position. positionSet saves the current record as
    // the position of set setNo, with the prefix taken from tprefix.
    int setFirst(int setNo, int key, const void* tprefix, size_t prefixLen, void* rec);
    int setLast(int setNo, int key, const void* tprefix, size_t prefixLen, void* rec);
    int setNext(int setNo, void* rec);
    int setPrev(int setNo, void* rec);
    int positionSet(int setNo, int key, const void* tprefix, size_t prefixLen);

    // Adds a record (fixed: recordLength bytes; variable: fixed part then
    // text, len bytes). Assigns the serial number into the record and the
    // caller's buffer; the new record becomes current.
    int add(void* rec, size_t len);
    // As add, but the record keeps serial number `serial` (1 to kMaxSerial,
    // kBadArgument otherwise), which is stored into the record and the
    // caller's buffer. kDuplicateKey when a record of the file holds it
    // already; nothing is written then. The file's next serial number becomes
    // at least serial + 1, so a later add never reuses or goes below it.
    int addWithSerial(void* rec, size_t len, uint32_t serial);
    // Rewrites the current record; moves index entries whose keys changed.
    // A variable record that grows may move: offset() tells where it went.
    int rewrite(const void* rec, size_t len);
    // Reads the current record's fixed part.
    int readCurrent(void* rec);
    // Makes the record at offset current.
    int positionAt(uint64_t offset);
    uint64_t offset() const { return current_; }
    bool hasCurrent() const { return current_ != 0; }
    // Whole current variable record (fixed part then text).
    int currentLength(size_t* len);
    int readVariable(void* buf, size_t cap, size_t* len);

    // Record write locks, held by this context.
    int lockRecord(uint64_t offset);
    int unlockRecord(uint64_t offset);

    int countRecords(int64_t* count);
    // Entries of key `key` with tlow <= key <= thigh (transformed keys).
    int countKeys(int key, const void* tlow, const void* thigh, int64_t* count);

  private:
    friend struct CursorOps;
    FileId file_ = -1;
    int ctx_ = -1;
    uint64_t current_ = 0;  // record offset, 0 = none
    uint32_t epoch_ = 0;    // engine start the context belongs to
};

}  // namespace isam
