// The engine's entry points: opening and closing the engine, its files,
// position contexts and the cursor operations over them.
#include <cstring>
#include <memory>
#include <vector>

#include "isam/Codec.h"
#include "isam/KeyedFile.h"
#include "isam/Status.h"
#include "isam/isam.h"

namespace isam {
namespace {

// Set numbers run from 1 to kMaxSets; a context's set table gets kMaxSets + 1 entries, so the
// number indexes it directly and entry 0 stays unused.
constexpr int kNoPosition = -2;  // Context::posKey when no key position is held
constexpr int kMaxSets = 100;

// One named set: the records of key `key` whose compare bytes begin with prefix. Once positioned,
// entry holds its current record's compare bytes, so a step can seek from there after the tree has
// changed; hint only saves that seek.
struct SetPosition {
    int key = -1;  // -1: set not defined
    size_t prefixLen = 0;
    std::vector<uint8_t> prefix;
    bool positioned = false;
    std::vector<uint8_t> entry;  // compare bytes of the set's position
    BTree::Pos hint;
    // ~0ull is written wherever the hint must not be used; a step uses hint only when this equals
    // the tree's version.
    uint64_t hintVersion = ~0ull;
};

// A position is kept as the compare bytes of an index entry, so it survives
// any change other contexts make; the leaf hint only saves the search while
// the tree is unchanged.
struct Context {
    bool open = false;
    int file = -1;
    Cursor* cursor = nullptr;  // the cursor the context belongs to
    int posKey = kNoPosition;  // key of the position, kPhysicalOrder or kNoPosition
    std::vector<uint8_t> posEntry;
    BTree::Pos hint;
    // The tree version when hint was taken; a step trusts hint only while the version is
    // unchanged.
    uint64_t hintVersion = ~0ull;
    std::vector<SetPosition> sets;  // by set number
    // All three buffers are sized maxCmp() + 8 by Cursor::open: room for any key's compare bytes
    // and the 8-byte record offset an index entry carries after them.
    std::vector<uint8_t> target, entry;
};

// opens counts the openFile calls sharing this handle; closeFile closes the file when it falls to
// zero.
struct OpenFile {
    std::unique_ptr<KeyedFile> file;
    int opens = 0;
    // Closed by closeIdleFile while its openers still hold the id: the slot
    // stays reserved until they close it, so the id never names another file.
    bool closedIdle = false;
};

}  // namespace

// FileIds and context numbers are indexes into files and contexts, and slots are reused, so a
// closed slot is reset to a default value rather than erased.
struct Engine::State {
    bool up = false;
    bool readOnly = false;
    int maxFiles = 0;
    int extraLocking = 0;
    // Every KeyedFile::open takes a fresh id from here, the one-off opens for verify and repair
    // included.
    uint32_t nextCacheId = 1;
    std::unique_ptr<PageCache> cache;
    std::vector<OpenFile> files;  // FileId = index
    std::vector<Context> contexts;
    Failure failure;  // what the running call recorded

    // Null for an id out of range and for a free or idle-closed slot, whose file pointer is empty.
    KeyedFile* fileOf(FileId id) {
        if (id < 0 || static_cast<size_t>(id) >= files.size()) return nullptr;
        return files[static_cast<size_t>(id)].file.get();
    }

    // Closes the file of slot id and its contexts: their cursors stay open
    // but fail as over a closed file. The slot is freed, or kept reserved for
    // the openers that still hold the id.
    int closeSlot(FileId id, bool keepReserved = false) {
        OpenFile& of = files[static_cast<size_t>(id)];
        for (Context& c : contexts)
            if (c.open && c.file == id) detach(c, false);
        // The contexts are detached before the close, so their cursors no longer refer to this
        // engine.
        int rc = of.file->close();
        // A reserved slot keeps the opener count and sets closedIdle, so openFile neither matches
        // it by name nor hands it out, and closeFile counts the openers down until the slot is
        // freed.
        of = keepReserved ? OpenFile{nullptr, of.opens, true} : OpenFile{};
        return rc;
    }

    // Parts context c and its cursor from this engine: the cursor stays open,
    // and its operations fail as over a closed file, or as the engine not
    // started when the engine closes.
    static void detach(Context& c, bool engineCloses) {
        if (c.cursor) {
            c.cursor->engine_ = nullptr;
            c.cursor->ctx_ = -1;
            c.cursor->current_ = 0;
            // engineCloses picks the error the cursor's later calls report: engine not started, or
            // context not open.
            c.cursor->engineClosed_ = engineCloses;
        }
        // Resetting the context frees its slot for the next Cursor::open.
        c = Context{};
    }

    // Opens a file of this engine for one purpose outside the open-file table.
    int openAlone(KeyedFile& f, const std::string& name, KeyedFile::OpenFor purpose,
                  bool forReading = false) {
        // The file opens read-only whenever the engine is read-only, whatever forReading says.
        return f.open(name, nextCacheId++, purpose, readOnly || forReading);
    }
};

namespace {

int notStarted() {
    return fail(kNotInitialized, kUerrState, "", "the keyed-file engine is not started");
}

// A slot is free only with no file and no idle-closed reservation.
bool slotFree(const OpenFile& of) {
    return !of.file && !of.closedIdle;
}

// Rebuilds the index of f (opened for repair) and closes it, which puts the
// new index in place. A rebuild that fails closes f without writing and
// removes the new index it had begun.
int rebuildAndClose(KeyedFile& f, const LostRecordsHook* hook, RepairResult* result) {
    int rc = f.rebuild(hook, result);
    if (rc == kOk) return f.close();
    f.abandon();
    f.discardNewIndex();
    return rc;
}

}  // namespace

Engine::Engine() : s_(std::make_unique<State>()) {}

Engine::~Engine() {
    // A started engine closes itself when destroyed; the status is dropped, as a destructor cannot
    // return it.
    if (s_->up) (void)close();
}

bool Engine::isOpen() const {
    return s_->up;
}

void Engine::setReadOnly(bool readOnly) {
    s_->readOnly = readOnly;
}

bool Engine::readOnly() const {
    return s_->readOnly;
}

Status Engine::open(const EngineOptions& options) {
    State& g = *s_;
    CallScope call(g.failure);
    if (g.up)
        return call.result(
            fail(kBadArgument, kUerrState, "", "the keyed-file engine is already started"));
    // Limits: 8 to 1 << 20 (1048576) cache pages, and at least one file.
    if (options.cachePages < 8 || options.cachePages > (1 << 20) || options.maxFiles < 1)
        return call.result(
            fail(kBadArgument, kUerrArgument, "", "buffer or file count out of range"));
    // One page cache serves every file of the engine; a restart after close builds a new one.
    g.cache = std::make_unique<PageCache>(static_cast<size_t>(options.cachePages));
    g.maxFiles = options.maxFiles;
    g.extraLocking = options.extraLocking;
    // Cleared here as well, so a started engine hands out file ids and contexts from 0.
    g.files.clear();
    g.contexts.clear();
    g.up = true;
    return Status();
}

Status Engine::close() {
    State& g = *s_;
    CallScope call(g.failure);
    if (!g.up) return call.result(notStarted());
    // Contexts are detached first with engineCloses true, so their cursors report the engine not
    // started; closeSlot then finds none of them open and only closes the file.
    for (Context& c : g.contexts)
        if (c.open) State::detach(c, true);
    int first = kOk;
    for (size_t i = 0; i < g.files.size(); ++i) {
        // Free and idle-closed slots have no file to close.
        if (!g.files[i].file) continue;
        int rc = g.closeSlot(static_cast<FileId>(i));
        // Every file is closed even after a failure; the first failure is what the call returns.
        if (first == kOk) first = rc;
    }
    g.files.clear();
    g.contexts.clear();
    // The cache goes only after the files, which were built over it, are closed.
    g.cache.reset();
    g.up = false;
    return call.result(first);
}

Status Engine::closeIdleFile() {
    State& g = *s_;
    CallScope call(g.failure);
    if (!g.up) return call.result(notStarted());
    for (size_t i = 0; i < g.files.size(); ++i) {
        KeyedFile* f = g.files[i].file.get();
        // The lowest-numbered open file with no cursor contexts is closed; its slot stays reserved
        // for the openers that still hold its id.
        if (f && f->contexts == 0) return call.result(g.closeSlot(static_cast<FileId>(i), true));
    }
    return call.result(fail(kNotFound, kUerrSearch, "", "no idle file to close"));
}

Status Engine::createFile(const std::string& name, const FileSpec& fileDesc) {
    State& g = *s_;
    CallScope call(g.failure);
    if (!g.up) return call.result(notStarted());
    return call.result(KeyedFile::create(*g.cache, name, fileDesc));
}

Status Engine::openFile(const std::string& name, FileId* id, FileSpec* fileDesc, bool forReading) {
    State& g = *s_;
    CallScope call(g.failure);
    if (!g.up) return call.result(notStarted());
    // Only files holding a handle are counted, so idle-closed slots do not count against maxFiles.
    int open = 0;
    for (size_t i = 0; i < g.files.size(); ++i) {
        OpenFile& of = g.files[i];
        if (!of.file) continue;
        ++open;
        // A file already open here is shared: the existing id is returned and the handle stays as
        // it was first opened.
        if (of.file->name() == name) {  // a second user of a file this engine has open
            ++of.opens;
            *id = static_cast<FileId>(i);
            if (fileDesc) *fileDesc = of.file->fileDesc();
            return Status();
        }
    }
    // Checked only after the name search, so another opening of a file already open succeeds even
    // at the limit.
    if (open >= g.maxFiles)
        return call.result(fail(kTooManyFiles, kUerrLimit, name + ".dat", "too many open files"));
    auto f = std::make_unique<KeyedFile>(*g.cache);
    // The file is opened before a slot is chosen, so a failed open leaves the table untouched.
    int rc = g.openAlone(*f, name, KeyedFile::OpenFor::Use, forReading);
    if (rc != kOk) return call.result(rc);
    size_t slot = 0;
    while (slot < g.files.size() && !slotFree(g.files[slot])) ++slot;
    if (slot == g.files.size()) g.files.emplace_back();
    if (fileDesc) *fileDesc = f->fileDesc();
    g.files[slot] = OpenFile{std::move(f), 1};
    *id = static_cast<FileId>(slot);
    return Status();
}

Status Engine::closeFile(FileId id) {
    State& g = *s_;
    CallScope call(g.failure);
    if (!g.up) return call.result(notStarted());
    // An idle-closed slot has no file, so it is handled before the fileOf check, which would call
    // it not open.
    if (id >= 0 && static_cast<size_t>(id) < g.files.size()) {
        OpenFile& of = g.files[static_cast<size_t>(id)];
        if (of.closedIdle) {  // closed to free a handle; the last opener frees the slot
            if (--of.opens <= 0) of = OpenFile{};
            return Status();
        }
    }
    if (!g.fileOf(id)) return call.result(fail(kBadArgument, kUerrState, "", "file is not open"));
    // While other openers remain, the file and its cursors stay open; only the last closeFile
    // closes it.
    if (--g.files[static_cast<size_t>(id)].opens > 0) return Status();
    return call.result(g.closeSlot(id));
}

Status Engine::verifyFile(const std::string& name, std::vector<std::string>* problems) {
    State& g = *s_;
    CallScope call(g.failure);
    if (!g.up) return call.result(notStarted());
    KeyedFile f(*g.cache);
    // Opened outside the table for this one check, so it neither counts against maxFiles nor is
    // matched by openFile.
    int rc = g.openAlone(f, name, KeyedFile::OpenFor::Verify);
    // An open that finds the file corrupt counts as a problem: its recorded detail is listed
    // before the error is returned.
    if (rc == kCorrupt) problems->push_back(recordedDetail());
    if (rc != kOk) return call.result(rc);
    rc = f.verify(problems);
    int closed = f.close();
    // A verify failure takes precedence over the close result.
    return call.result(rc != kOk ? rc : closed);
}

Status Engine::repairFile(const std::string& name, const LostRecordsHook& hook,
                          RepairResult* result) {
    State& g = *s_;
    CallScope call(g.failure);
    if (!g.up) return call.result(notStarted());
    *result = RepairResult{};
    KeyedFile f(*g.cache);
    int rc = g.openAlone(f, name, KeyedFile::OpenFor::Repair);
    if (rc != kOk) return call.result(rc);
    // A sound index is verified; a missing or corrupt one is listed as a problem; any other
    // failure abandons the file and ends the call.
    rc = f.openIndex();
    if (rc == kOk) {
        (void)f.verify(&result->problems);
    } else if (rc == kFileNotFound || rc == kCorrupt) {
        result->problems.push_back(recordedDetail());
    } else {
        f.abandon();
        return call.result(rc);
    }
    // With no problems the file is closed as it is and nothing is rebuilt.
    if (result->problems.empty()) return call.result(f.close());
    // A hook that is not set is passed on as null.
    return call.result(rebuildAndClose(f, hook ? &hook : nullptr, result));
}

Status Engine::rebuildIndex(const std::string& name) {
    State& g = *s_;
    CallScope call(g.failure);
    if (!g.up) return call.result(notStarted());
    KeyedFile f(*g.cache);
    int rc = g.openAlone(f, name, KeyedFile::OpenFor::Repair);
    if (rc != kOk) return call.result(rc);
    // Rebuilds without checking first; the repair findings are discarded.
    RepairResult result;
    return call.result(rebuildAndClose(f, nullptr, &result));
}

// The cursor operations, with access to the cursor's private state.
struct CursorOps {
    Cursor& cur;
    KeyedFile* f = nullptr;
    Context* c = nullptr;

    int enter() {
        Engine::State& g = *cur.engine_;
        if (cur.ctx_ < 0 || static_cast<size_t>(cur.ctx_) >= g.contexts.size())
            return fail(kBadArgument, kUerrState, "", "the position context is not open");
        c = &g.contexts[static_cast<size_t>(cur.ctx_)];
        f = g.fileOf(cur.file_);
        // The context must still be open over the cursor's file, and that file must still be open;
        // both are checked again on every call.
        if (!c->open || c->file != cur.file_ || !f)
            return fail(kBadArgument, kUerrState, "", "the position context is not open");
        return kOk;
    }
    const std::string& path() { return f->data().paged.path; }
    int badKey(int key) {
        if (key >= 0 && key < f->keyCount()) return kOk;
        return fail(kBadArgument, kUerrArgument, path(),
                    "key number " + std::to_string(key) + " out of range");
    }
    int notFound() { return fail(kNotFound, kUerrSearch, path(), "no record found"); }
    int noCurrent() { return fail(kNoCurrentRecord, kUerrNoRecord, path(), "no current record"); }

    // Copies the fixed part of the record just read into rec.
    void deliver(void* rec) {
        // Only recordLength bytes are copied; readVariable is the call that returns a whole
        // variable-length record.
        if (rec) std::memcpy(rec, f->record(), f->fileDesc().recordLength);
    }

    // Makes the record of index entry `entry` of key `key` current.
    int land(int key, const BTree::Pos& pos, const uint8_t* entry, void* rec) {
        BTree& t = f->tree(key);
        // An index entry is the key's cmpLen compare bytes followed by the record's offset as a
        // little-endian 64-bit value.
        uint64_t off = loadLe64(entry + t.cmpLen());
        // Without rec the record is not read, so the entry is not checked against it.
        if (rec) {
            uint64_t at = off;
            size_t len;
            int rc = f->readRecord(&at, &len);
            // The entry must point at the record itself, not at a forward, and the record's serial
            // must equal the big-endian 4 bytes after the key; otherwise the index is reported
            // corrupt.
            if (rc == kNoRecord || (rc == kOk && (at != off || f->serialOf(f->record()) !=
                                                                   loadBe32(entry + t.keyLen()))))
                return fail(
                    kCorrupt, kUerrMismatch, path(),
                    "index entry of key " + std::to_string(key) + " points to the wrong record");
            if (rc != kOk) return rc;
            deliver(rec);
        }
        c->posKey = key;
        std::memcpy(c->posEntry.data(), entry, t.cmpLen());
        c->hint = pos;
        c->hintVersion = t.version();
        // current_ is the offset taken from the index entry.
        cur.current_ = off;
        return kOk;
    }

    // The current record's entry in key `key` (its compare bytes) into c->entry.
    int currentEntry(int key) {
        // A position already held in this key is its entry, so nothing needs reading.
        if (c->posKey == key) {
            std::memcpy(c->entry.data(), c->posEntry.data(), f->tree(key).cmpLen());
            return kOk;
        }
        // Otherwise the entry is built from the current record, following a move; current_ is
        // updated to where the record now is.
        uint64_t at = cur.current_;
        size_t len;
        int rc = f->readRecord(&at, &len);
        if (rc != kOk) return rc;
        cur.current_ = at;
        f->makeEntry(key, f->record(), at, c->entry.data());
        return kOk;
    }

    // Fills c->target with the first n bytes of src and pad after them.
    void target(const void* src, size_t n, uint8_t pad, size_t len) {
        // n may be 0, leaving target all pad. Example: prefix AB, n 2, len 8, pad 0x00 gives A, B
        // and six 0x00 bytes.
        if (n > 0) std::memcpy(c->target.data(), src, n);
        std::memset(c->target.data() + n, pad, len - n);
    }

    int stepKey(int key, StepDir dir, void* rec) {
        BTree& t = f->tree(key);
        BTree::Pos pos;
        int rc;
        // Next or Previous without a current record starts from the First or Last end.
        if (dir == StepDir::Next && !cur.hasCurrent()) dir = StepDir::First;
        if (dir == StepDir::Previous && !cur.hasCurrent()) dir = StepDir::Last;
        bool forward = dir == StepDir::First || dir == StepDir::Next;
        if (dir == StepDir::First) {
            rc = t.first(&pos, c->entry.data());
        } else if (dir == StepDir::Last) {
            rc = t.last(&pos, c->entry.data());
        } else if (c->posKey == key && c->hintVersion == t.version()) {
            pos = c->hint;
            rc = forward ? t.next(&pos, c->entry.data()) : t.prev(&pos, c->entry.data());
        } else {
            // Otherwise the step seeks from the current entry with the flag Greater and Less pass
            // in find, which leaves the current entry itself behind.
            if ((rc = currentEntry(key)) != kOk) return rc;
            std::memcpy(c->target.data(), c->entry.data(), t.cmpLen());
            rc = forward ? t.seekGE(c->target.data(), true, &pos, c->entry.data())
                         : t.seekLE(c->target.data(), true, &pos, c->entry.data());
        }
        if (rc == kNotFound) return notFound();
        if (rc != kOk) return rc;
        return land(key, pos, c->entry.data(), rec);
    }

    int landPhysical(uint64_t off, void* rec) {
        uint64_t at = off;
        size_t len;
        int rc = f->readRecord(&at, &len);
        if (rc != kOk) return rc;
        deliver(rec);
        // posKey marks a physical walk, so a later key step rebuilds its entry from the record.
        c->posKey = kPhysicalOrder;
        cur.current_ = off;
        return kOk;
    }

    int stepPhysical(StepDir dir, void* rec) {
        DataFile& d = f->data();
        uint64_t off;
        int rc = kOk;
        if (dir == StepDir::Next && !cur.hasCurrent()) dir = StepDir::First;
        if (dir == StepDir::Previous && !cur.hasCurrent()) dir = StepDir::Last;
        bool forward = dir == StepDir::First || dir == StepDir::Next;
        if (dir == StepDir::First) {
            // dataEnd equal to dataStart means no slot has been written.
            off = d.hdr.dataStart;
            if (d.hdr.dataEnd == d.hdr.dataStart) return notFound();
        } else if (dir == StepDir::Last) {
            // lastSlot 0 means the file has no slots.
            off = d.hdr.lastSlot;
            if (off == 0) return notFound();
        } else {
            rc = forward ? d.nextSlot(cur.current_, &off) : d.prevSlot(cur.current_, &off);
        }
        for (;;) {
            if (rc == kNotFound) return notFound();
            if (rc != kOk) return rc;
            Slot slot;
            if ((rc = d.readSlot(off, &slot)) != kOk) return rc;
            // Moved and lost slots are skipped; the walk continues the same way until a live slot
            // or the end.
            if (slot.tag == kSlotLive) return landPhysical(off, rec);
            rc = forward ? d.nextSlot(off, &off) : d.prevSlot(off, &off);
        }
    }

    SetPosition* set(int setNo) {
        if (setNo < 1 || setNo > kMaxSets) {
            fail(kBadArgument, kUerrArgument, path(),
                 "set number " + std::to_string(setNo) + " out of range");
            return nullptr;
        }
        // Allocated on first use: kMaxSets + 1 entries, indexed by set numbers 1 to 100.
        if (c->sets.empty()) c->sets.resize(kMaxSets + 1);
        return &c->sets[static_cast<size_t>(setNo)];
    }

    // Defines set setNo over the records of key `key` starting with the
    // prefix; *out receives the set, not yet positioned.
    int defineSet(int setNo, int key, const void* tprefix, size_t prefixLen, SetPosition** out) {
        SetPosition* s = set(setNo);
        if (!s) return kBadArgument;
        int rc = badKey(key);
        if (rc != kOk) return rc;
        BTree& t = f->tree(key);
        // A prefix may be as long as the key but no longer, and a non-empty prefix needs a
        // pointer.
        if (prefixLen > t.keyLen() || (prefixLen > 0 && !tprefix))
            return fail(kBadArgument, kUerrArgument, path(), "prefix longer than the key");
        s->key = key;
        s->prefixLen = prefixLen;
        const auto* p = static_cast<const uint8_t*>(tprefix);
        // With prefixLen 0 old prefix bytes may remain, but every use of the prefix is bounded by
        // prefixLen.
        if (prefixLen > 0) s->prefix.assign(p, p + prefixLen);
        // A redefined set loses its position, so its next step starts from an edge.
        s->positioned = false;
        s->entry.resize(t.cmpLen());
        s->hintVersion = ~0ull;
        *out = s;
        return kOk;
    }

    // Lands on entry when it lies in the set, and makes it the set's position.
    int landInSet(SetPosition* s, const BTree::Pos& pos, void* rec) {
        // An entry outside the prefix is reported not found and neither the context nor the set
        // moves: a walk stops at the set's end keeping its last position.
        if (s->prefixLen > 0 && compareBytes(c->entry.data(), s->prefix.data(), s->prefixLen) != 0)
            return notFound();
        int rc = land(s->key, pos, c->entry.data(), rec);
        if (rc != kOk) return rc;
        BTree& t = f->tree(s->key);
        std::memcpy(s->entry.data(), c->entry.data(), t.cmpLen());
        s->positioned = true;
        s->hint = pos;
        s->hintVersion = t.version();
        return kOk;
    }

    int setEdge(SetPosition* s, bool first, void* rec) {
        BTree& t = f->tree(s->key);
        BTree::Pos pos;
        // First pads the prefix with 0x00 and seeks the lowest entry at or above it; last pads
        // with 0xFF and seeks the highest at or below. Example, prefix AB, cmpLen 8: A B 00 00 00
        // 00 00 00.
        target(s->prefix.data(), s->prefixLen, first ? 0x00 : 0xFF, t.cmpLen());
        int rc = first ? t.seekGE(c->target.data(), false, &pos, c->entry.data())
                       : t.seekLE(c->target.data(), false, &pos, c->entry.data());
        if (rc == kNotFound) return notFound();
        if (rc != kOk) return rc;
        return landInSet(s, pos, rec);
    }

    int setStep(int setNo, bool forward, void* rec) {
        SetPosition* s = set(setNo);
        if (!s) return kBadArgument;
        // key -1 means the set was never defined.
        if (s->key < 0 || s->key >= f->keyCount())
            return fail(kBadArgument, kUerrArgument, path(),
                        "set " + std::to_string(setNo) + " is not selected");
        // An unpositioned set starts at the edge in the walk's direction: setNext at its first
        // record, setPrev at its last.
        if (!s->positioned) return setEdge(s, forward, rec);
        BTree& t = f->tree(s->key);
        BTree::Pos pos;
        int rc;
        if (s->hintVersion == t.version()) {
            pos = s->hint;
            rc = forward ? t.next(&pos, c->entry.data()) : t.prev(&pos, c->entry.data());
        } else {
            // Otherwise the step seeks from the set's saved entry with the strict flag, so the
            // saved record is passed over.
            std::memcpy(c->target.data(), s->entry.data(), t.cmpLen());
            rc = forward ? t.seekGE(c->target.data(), true, &pos, c->entry.data())
                         : t.seekLE(c->target.data(), true, &pos, c->entry.data());
        }
        if (rc == kNotFound) return notFound();
        if (rc != kOk) return rc;
        return landInSet(s, pos, rec);
    }

    // In a fixed-length file the record with serial number s normally sits in
    // slot s - 1 (every add appends one slot); the serial number stored there
    // confirms it. Anything else goes through the index (*found false). Fixed
    // slots never move, so a slot inside the record area that cannot be read
    // is a failure, not a miss.
    int findSerialDirect(const void* tkey, void* rec, bool* found) {
        *found = false;
        const DataHeader& h = f->data().hdr;
        // A key-0 value begins with the serial number, big-endian.
        uint32_t serial = loadBe32(static_cast<const uint8_t*>(tkey));
        // Serial 0 goes to the index; serial - 1 would otherwise wrap.
        if (h.fileDesc.variableLength || serial == 0) return kOk;
        // Each fixed slot is kSlotHeader (20) bytes plus the record: with dataStart 4096 and
        // recordLength 100, serial 3 sits at 4096 + 2 * 120 = 4336.
        uint64_t off = h.dataStart + (serial - 1ull) * (kSlotHeader + h.fileDesc.recordLength);
        // A serial beyond the written slots is a miss for the index search, not an error.
        if (off >= h.dataEnd) return kOk;
        uint64_t at = off;
        size_t len;
        int rc = f->readRecord(&at, &len);
        if (rc == kNoRecord) return kOk;
        if (rc != kOk) return rc;
        // A forwarded slot or another serial in the slot sends the search to the index.
        if (at != off || f->serialOf(f->record()) != serial) return kOk;
        *found = true;
        deliver(rec);
        c->posKey = 0;
        // posEntry for key 0 is the 4 key bytes followed by the serial.
        std::memcpy(c->posEntry.data(), tkey, 4);
        storeBe32(c->posEntry.data() + 4, serial);
        // No tree position was taken, so the hint is dropped and the next step seeks from
        // posEntry.
        c->hintVersion = ~0ull;
        cur.current_ = off;
        return kOk;
    }

    int find(int key, const void* tkey, FindMode mode, void* rec) {
        int rc = badKey(key);
        if (rc != kOk) return rc;
        if (!tkey) return fail(kBadArgument, kUerrArgument, path(), "no key given");
        // Only an exact search on key 0 tries the direct slot first.
        if (key == 0 && mode == FindMode::Equal) {
            bool found = false;
            if ((rc = findSerialDirect(tkey, rec, &found)) != kOk || found) return rc;
        }
        BTree& t = f->tree(key);
        BTree::Pos pos;
        // The pad fills the serial part of the target: 0x00 sorts before every duplicate of the
        // key, 0xFF after them. So GreaterEqual finds the first duplicate, Greater passes all,
        // LessEqual finds the last, Less stops before the first.
        bool low =
            mode == FindMode::Equal || mode == FindMode::GreaterEqual || mode == FindMode::Less;
        target(tkey, t.keyLen(), low ? 0x00 : 0xFF, t.cmpLen());
        switch (mode) {
            case FindMode::Equal:
            case FindMode::GreaterEqual:
                rc = t.seekGE(c->target.data(), false, &pos, c->entry.data());
                break;
            case FindMode::Greater:
                rc = t.seekGE(c->target.data(), true, &pos, c->entry.data());
                break;
            case FindMode::LessEqual:
                rc = t.seekLE(c->target.data(), false, &pos, c->entry.data());
                break;
            case FindMode::Less:
                rc = t.seekLE(c->target.data(), true, &pos, c->entry.data());
                break;
            default:
                return fail(kBadArgument, kUerrArgument, path(), "unknown search mode");
        }
        if (rc == kNotFound) return notFound();
        if (rc != kOk) return rc;
        // Equal is a GreaterEqual search whose result must match on keyLen bytes; the serial part
        // is not compared.
        if (mode == FindMode::Equal &&
            compareBytes(c->entry.data(), static_cast<const uint8_t*>(tkey), t.keyLen()) != 0)
            return notFound();
        return land(key, pos, c->entry.data(), rec);
    }

    // Runs body once the cursor is known to be open; the one way into the
    // operations below from the public cursor calls. A cursor whose engine has closed fails as the
    // engine not started.
    template <typename Body>
    static Status run(Cursor& cur, Body&& body) {
        // A detached cursor has no engine, so its failure goes into a throwaway record.
        if (!cur.engine_) {
            Failure none;
            CallScope call(none);
            return call.result(cur.engineClosed_ ? notStarted()
                                                 : fail(kBadArgument, kUerrState, "",
                                                        "the position context is not open"));
        }
        CallScope call(cur.engine_->failure);
        CursorOps ops{cur};
        int rc = ops.enter();
        return call.result(rc != kOk ? rc : body(ops));
    }

    // Defines set setNo and moves to its first or last record.
    int startSet(int setNo, int key, const void* tprefix, size_t prefixLen, bool first, void* rec) {
        SetPosition* s = nullptr;
        int rc = defineSet(setNo, key, tprefix, prefixLen, &s);
        return rc != kOk ? rc : setEdge(s, first, rec);
    }

    // Reads the current record into the file's work buffer; *len receives
    // its whole length. A record that moved is followed.
    int readCurrent(size_t* len) {
        if (!cur.hasCurrent()) return noCurrent();
        uint64_t at = cur.current_;
        int rc = f->readRecord(&at, len);
        // The cursor follows a moved record to its current offset.
        if (rc == kOk) cur.current_ = at;
        return rc;
    }

    // Adds rec; serial 0 takes the file's next serial number.
    int add(void* rec, size_t len, uint32_t serial) {
        if (!rec) return fail(kBadArgument, kUerrArgument, path(), "no record given");
        uint64_t off;
        int rc = f->add(static_cast<uint8_t*>(rec), len, serial, &off);
        if (rc != kOk) return rc;
        cur.current_ = off;
        // The new record has no key position; a later key step builds its entry from the record
        // through currentEntry.
        c->posKey = kNoPosition;
        return kOk;
    }
};

Cursor::~Cursor() {
    // Destroying a cursor closes its context, releasing its locks.
    close();
}

Status Cursor::open(Engine& engine, FileId file) {
    // Any earlier context of this cursor is closed first, so a cursor holds at most one.
    close();
    Engine::State& g = *engine.s_;
    CallScope call(g.failure);
    if (!g.up) return call.result(notStarted());
    KeyedFile* f = g.fileOf(file);
    if (!f) return call.result(fail(kBadArgument, kUerrState, "", "file is not open"));
    size_t slot = 0;
    while (slot < g.contexts.size() && g.contexts[slot].open) ++slot;
    if (slot == g.contexts.size()) {
        // At most 0x7FFF (32767) contexts.
        if (slot >= 0x7FFF)
            return call.result(fail(kBadArgument, kUerrLimit, "", "too many position contexts"));
        g.contexts.emplace_back();
    }
    Context& c = g.contexts[slot];
    c = Context{};
    c.open = true;
    c.file = file;
    c.cursor = this;
    size_t work = f->maxCmp() + 8u;
    c.posEntry.assign(work, 0);
    c.target.assign(work, 0);
    c.entry.assign(work, 0);
    // The file's context count keeps closeIdleFile from closing a file that has cursors.
    ++f->contexts;
    engine_ = &g;
    engineClosed_ = false;
    file_ = file;
    ctx_ = static_cast<int>(slot);
    current_ = 0;
    return Status();
}

void Cursor::close() {
    // A detached cursor has no engine and skips this; detach already reset its context.
    if (engine_ && ctx_ >= 0 && static_cast<size_t>(ctx_) < engine_->contexts.size()) {
        Context& c = engine_->contexts[static_cast<size_t>(ctx_)];
        KeyedFile* f = engine_->fileOf(file_);
        if (c.open && c.file == file_ && f) {
            // Locks are dropped by context number, before the slot is freed for reuse.
            f->dropLocks(ctx_);
            --f->contexts;
        }
        c = Context{};
    }
    engine_ = nullptr;
    engineClosed_ = false;
    file_ = -1;
    ctx_ = -1;
    current_ = 0;
}

Status Cursor::find(int key, const void* tkey, FindMode mode, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.find(key, tkey, mode, rec); });
}

Status Cursor::step(int key, StepDir dir, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        // kPhysicalOrder walks slots in file order instead of a key.
        if (key == kPhysicalOrder) return ops.stepPhysical(dir, rec);
        int rc = ops.badKey(key);
        return rc != kOk ? rc : ops.stepKey(key, dir, rec);
    });
}

Status Cursor::setFirst(int setNo, int key, const void* tprefix, size_t prefixLen, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        return ops.startSet(setNo, key, tprefix, prefixLen, true, rec);
    });
}

Status Cursor::setLast(int setNo, int key, const void* tprefix, size_t prefixLen, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        return ops.startSet(setNo, key, tprefix, prefixLen, false, rec);
    });
}

Status Cursor::setNext(int setNo, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.setStep(setNo, true, rec); });
}

Status Cursor::setPrev(int setNo, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.setStep(setNo, false, rec); });
}

Status Cursor::positionSet(int setNo, int key, const void* tprefix, size_t prefixLen) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        SetPosition* s = nullptr;
        // The set is defined before the current record is checked, so a call without one still
        // leaves it defined but unpositioned.
        int rc = ops.defineSet(setNo, key, tprefix, prefixLen, &s);
        if (rc != kOk) return rc;
        if (!hasCurrent()) return ops.noCurrent();
        // The set's position becomes the current record's entry in that key; the cursor does not
        // move.
        if ((rc = ops.currentEntry(key)) != kOk) return rc;
        std::memcpy(s->entry.data(), ops.c->entry.data(), ops.f->tree(key).cmpLen());
        s->positioned = true;
        // The hint is shared only when the context's own position is in this key.
        if (ops.c->posKey == key) {
            s->hint = ops.c->hint;
            s->hintVersion = ops.c->hintVersion;
        }
        return kOk;
    });
}

Status Cursor::add(void* rec, size_t len) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.add(rec, len, 0); });
}

Status Cursor::addWithSerial(void* rec, size_t len, uint32_t serial) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        // Serials run from 1 to kMaxSerial; 0 is what add uses for the next serial.
        if (serial == 0 || serial > kMaxSerial)
            return fail(kBadArgument, kUerrArgument, ops.path(),
                        "serial number " + std::to_string(serial) + " out of range");
        return ops.add(rec, len, serial);
    });
}

Status Cursor::rewrite(const void* rec, size_t len) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        if (!rec) return fail(kBadArgument, kUerrArgument, ops.path(), "no record given");
        if (!hasCurrent()) return ops.noCurrent();
        // A lock held by another context blocks the rewrite; this context's own lock does not.
        if (ops.f->lockedByOther(current_, ctx_))
            return fail(kRecordLocked, kUerrRecordLock, ops.path(),
                        "record is locked by another context");
        uint64_t off = current_;
        // off comes back as the record's offset after the rewrite, which differs when it moved.
        int rc = ops.f->rewrite(&off, static_cast<const uint8_t*>(rec), len);
        if (rc != kOk) return rc;
        current_ = off;
        // The position follows the record: a changed key moves it with the record.
        Context& c = *ops.c;
        // Only a key position is adjusted; physical and no position are left as they are.
        if (c.posKey >= 0) {
            BTree& t = ops.f->tree(c.posKey);
            ops.f->makeEntry(c.posKey, ops.f->record(), off, c.entry.data());
            if (compareBytes(c.entry.data(), c.posEntry.data(), t.cmpLen()) != 0) {
                std::memcpy(c.posEntry.data(), c.entry.data(), t.cmpLen());
                // After a key change the old hint would point at the wrong entry, so it is dropped
                // and the next step seeks from the new entry.
                c.hintVersion = ~0ull;
            }
        }
        return kOk;
    });
}

Status Cursor::readCurrent(void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        size_t len;
        int rc = ops.readCurrent(&len);
        if (rc == kOk) ops.deliver(rec);
        return rc;
    });
}

Status Cursor::positionAt(uint64_t offset) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        const DataHeader& h = ops.f->data().hdr;
        // In a fixed-length file an offset must lie on a slot boundary: with dataStart 4096 and
        // 120-byte slots, 4336 passes and 4340 fails. Variable-length offsets are left to
        // readRecord.
        if (!h.fileDesc.variableLength &&
            (offset < h.dataStart ||
             (offset - h.dataStart) % (kSlotHeader + h.fileDesc.recordLength) != 0))
            return fail(kNoRecord, kUerrNoRecord, ops.path(), "no record at that offset");
        uint64_t at = offset;
        size_t len;
        int rc = ops.f->readRecord(&at, &len);
        if (rc != kOk) return rc;
        // current_ follows a forward to the record's current offset.
        current_ = at;
        ops.c->posKey = kNoPosition;
        return kOk;
    });
}

Status Cursor::currentLength(size_t* len) {
    // The whole record is read to learn its length.
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.readCurrent(len); });
}

Status Cursor::readVariable(void* buf, size_t cap, size_t* len) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        int rc = ops.readCurrent(len);
        if (rc != kOk) return rc;
        // *len is already set when the buffer is too small, so the caller learns the size needed.
        if (*len > cap)
            return fail(kBadArgument, kUerrArgument, ops.path(), "buffer too small for the record");
        std::memcpy(buf, ops.f->record(), *len);
        return kOk;
    });
}

Status Cursor::lockRecord(uint64_t offset) {
    // Locks are owned by the context number, the same one rewrite checks against.
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.f->lock(offset, ctx_); });
}

Status Cursor::unlockRecord(uint64_t offset) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.f->unlock(offset, ctx_); });
}

Status Cursor::countRecords(int64_t* count) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        *count = static_cast<int64_t>(ops.f->data().hdr.recordCount);
        return kOk;
    });
}

Status Cursor::countKeys(int key, const void* tlow, const void* thigh, int64_t* count) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        int rc = ops.badKey(key);
        if (rc != kOk) return rc;
        BTree& t = ops.f->tree(key);
        // Low bound: tlow padded with 0x00 in the serial part; high bound, built in c->entry:
        // thigh followed by four 0xFF bytes, so every duplicate of both keys is counted. Example,
        // keyLen 6: the 6 key bytes, then FF FF FF FF.
        ops.target(tlow, t.keyLen(), 0x00, t.cmpLen());
        std::memcpy(ops.c->entry.data(), thigh, t.keyLen());
        std::memset(ops.c->entry.data() + t.keyLen(), 0xFF, 4);
        return t.countRange(ops.c->target.data(), ops.c->entry.data(), count);
    });
}

}  // namespace isam
