// The engine's entry points: start-up, open files, position contexts and the
// cursor operations over them.
#include <cstring>
#include <memory>
#include <vector>

#include "isam/Codec.h"
#include "isam/KeyedFile.h"
#include "isam/Status.h"
#include "isam/isam.h"

namespace isam {
namespace {

constexpr int kNoPosition = -2;  // Context::posKey when no key position is held
constexpr int kMaxSets = 100;

struct SetPosition {
    int key = -1;  // -1: set not defined
    size_t prefixLen = 0;
    std::vector<uint8_t> prefix;
    bool positioned = false;
    std::vector<uint8_t> entry;  // compare bytes of the set's position
    BTree::Pos hint;
    uint64_t hintVersion = ~0ull;
};

// A position is kept as the compare bytes of an index entry, so it survives
// any change other contexts make; the leaf hint only saves the search while
// the tree is unchanged.
struct Context {
    bool open = false;
    int file = -1;
    int posKey = kNoPosition;  // key of the position, kPhysicalOrder or kNoPosition
    std::vector<uint8_t> posEntry;
    BTree::Pos hint;
    uint64_t hintVersion = ~0ull;
    std::vector<SetPosition> sets;  // by set number
    std::vector<uint8_t> target, entry;
};

struct OpenFile {
    std::unique_ptr<KeyedFile> file;
    int opens = 0;
    // Closed by closeIdleFile while its openers still hold the id: the slot
    // stays reserved until they close it, so the id never names another file.
    bool closedIdle = false;
};

struct Engine {
    bool up = false;
    int maxFiles = 0;
    int extraLocking = 0;
    uint32_t epoch = 0;
    uint32_t nextCacheId = 1;
    std::unique_ptr<PageCache> cache;
    std::vector<OpenFile> files;  // FileId = index
    std::vector<Context> contexts;
};
Engine g;

int notStarted() {
    return fail(kNotInitialized, kUerrState, "", "the keyed-file engine is not started");
}

KeyedFile* fileOf(FileId id) {
    if (id < 0 || static_cast<size_t>(id) >= g.files.size()) return nullptr;
    return g.files[static_cast<size_t>(id)].file.get();
}

// Closes the file of slot id and its contexts. The slot is freed, or kept
// reserved for the openers that still hold the id.
int closeSlot(FileId id, bool keepReserved = false) {
    OpenFile& of = g.files[static_cast<size_t>(id)];
    for (Context& c : g.contexts)
        if (c.open && c.file == id) c.open = false;
    int rc = of.file->close();
    of = keepReserved ? OpenFile{nullptr, of.opens, true} : OpenFile{};
    return rc;
}

bool slotFree(const OpenFile& of) {
    return !of.file && !of.closedIdle;
}

}  // namespace

bool initialized() {
    return g.up;
}

int initialize(int buffers, int maxFiles, int extraLocking) {
    if (g.up) return fail(kBadArgument, kUerrState, "", "the keyed-file engine is already started");
    if (buffers < 8 || buffers > (1 << 20) || maxFiles < 1)
        return fail(kBadArgument, kUerrArgument, "", "buffer or file count out of range");
    g.cache = std::make_unique<PageCache>(static_cast<size_t>(buffers));
    g.maxFiles = maxFiles;
    g.extraLocking = extraLocking;
    g.files.clear();
    g.contexts.clear();
    ++g.epoch;
    g.up = true;
    return kOk;
}

int shutdown() {
    if (!g.up) return notStarted();
    int first = kOk;
    for (size_t i = 0; i < g.files.size(); ++i) {
        if (!g.files[i].file) continue;
        int rc = closeSlot(static_cast<FileId>(i));
        if (first == kOk) first = rc;
    }
    g.files.clear();
    g.contexts.clear();
    g.cache.reset();
    ++g.epoch;
    g.up = false;
    return first;
}

int closeIdleFile() {
    if (!g.up) return notStarted();
    for (size_t i = 0; i < g.files.size(); ++i) {
        KeyedFile* f = g.files[i].file.get();
        if (f && f->contexts == 0) return closeSlot(static_cast<FileId>(i), true);
    }
    return fail(kNotFound, kUerrSearch, "", "no idle file to close");
}

int createFile(const std::string& name, const FileSpec& fileDesc) {
    if (!g.up) return notStarted();
    return KeyedFile::create(*g.cache, name, fileDesc);
}

int openFile(const std::string& name, FileId* id, FileSpec* fileDesc) {
    if (!g.up) return notStarted();
    int open = 0;
    for (size_t i = 0; i < g.files.size(); ++i) {
        OpenFile& of = g.files[i];
        if (!of.file) continue;
        ++open;
        if (of.file->name() == name) {  // a second user of a file this process has open
            ++of.opens;
            *id = static_cast<FileId>(i);
            if (fileDesc) *fileDesc = of.file->fileDesc();
            return kOk;
        }
    }
    if (open >= g.maxFiles)
        return fail(kTooManyFiles, kUerrLimit, name + ".dat", "too many open files");
    auto f = std::make_unique<KeyedFile>(*g.cache);
    int rc = f->open(name, g.nextCacheId++, KeyedFile::OpenFor::Use);
    if (rc != kOk) return rc;
    size_t slot = 0;
    while (slot < g.files.size() && !slotFree(g.files[slot])) ++slot;
    if (slot == g.files.size()) g.files.emplace_back();
    if (fileDesc) *fileDesc = f->fileDesc();
    g.files[slot] = OpenFile{std::move(f), 1};
    *id = static_cast<FileId>(slot);
    return kOk;
}

int closeFile(FileId id) {
    if (!g.up) return notStarted();
    if (id >= 0 && static_cast<size_t>(id) < g.files.size()) {
        OpenFile& of = g.files[static_cast<size_t>(id)];
        if (of.closedIdle) {  // closed to free a handle; the last opener frees the slot
            if (--of.opens <= 0) of = OpenFile{};
            return kOk;
        }
    }
    if (!fileOf(id)) return fail(kBadArgument, kUerrState, "", "file is not open");
    if (--g.files[static_cast<size_t>(id)].opens > 0) return kOk;
    return closeSlot(id);
}

int verifyFile(const std::string& name, std::vector<std::string>* problems) {
    if (!g.up) return notStarted();
    KeyedFile f(*g.cache);
    int rc = f.open(name, g.nextCacheId++, KeyedFile::OpenFor::Verify);
    if (rc == kCorrupt) problems->push_back(lastStatus().detail);
    if (rc != kOk) return rc;
    rc = f.verify(problems);
    int closed = f.close();
    return rc != kOk ? rc : closed;
}

int repairFile(const std::string& name, const LostRecordsHook& hook, RepairResult* result) {
    if (!g.up) return notStarted();
    *result = RepairResult{};
    KeyedFile f(*g.cache);
    int rc = f.open(name, g.nextCacheId++, KeyedFile::OpenFor::Repair);
    if (rc != kOk) return rc;
    rc = f.openIndex();
    if (rc == kOk) {
        f.verify(&result->problems);
    } else if (rc == kFileNotFound || rc == kCorrupt) {
        result->problems.push_back(lastStatus().detail);
    } else {
        f.abandon();
        return rc;
    }
    if (result->problems.empty()) return f.close();
    rc = f.rebuild(hook ? &hook : nullptr, result);
    if (rc != kOk) {
        f.abandon();
        f.discardNewIndex();
        return rc;
    }
    return f.close();
}

int rebuildIndex(const std::string& name) {
    if (!g.up) return notStarted();
    KeyedFile f(*g.cache);
    int rc = f.open(name, g.nextCacheId++, KeyedFile::OpenFor::Repair);
    if (rc != kOk) return rc;
    RepairResult result;
    rc = f.rebuild(nullptr, &result);
    if (rc != kOk) {
        f.abandon();
        f.discardNewIndex();
        return rc;
    }
    return f.close();
}

// The cursor operations, with access to the cursor's private state.
struct CursorOps {
    Cursor& cur;
    KeyedFile* f = nullptr;
    Context* c = nullptr;

    int enter() {
        if (!g.up) return notStarted();
        if (cur.epoch_ != g.epoch || cur.ctx_ < 0 ||
            static_cast<size_t>(cur.ctx_) >= g.contexts.size())
            return fail(kBadArgument, kUerrState, "", "the position context is not open");
        c = &g.contexts[static_cast<size_t>(cur.ctx_)];
        f = fileOf(cur.file_);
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
        if (rec) std::memcpy(rec, f->record(), f->fileDesc().recordLength);
    }

    // Makes the record of index entry `entry` of key `key` current.
    int land(int key, const BTree::Pos& pos, const uint8_t* entry, void* rec) {
        BTree& t = f->tree(key);
        uint64_t off = loadLe64(entry + t.cmpLen());
        if (rec) {
            uint64_t at = off;
            size_t len;
            int rc = f->readRecord(&at, &len);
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
        cur.current_ = off;
        return kOk;
    }

    // The current record's entry in key `key` (its compare bytes) into c->entry.
    int currentEntry(int key) {
        if (c->posKey == key) {
            std::memcpy(c->entry.data(), c->posEntry.data(), f->tree(key).cmpLen());
            return kOk;
        }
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
        if (n > 0) std::memcpy(c->target.data(), src, n);
        std::memset(c->target.data() + n, pad, len - n);
    }

    int stepKey(int key, StepDir dir, void* rec) {
        BTree& t = f->tree(key);
        BTree::Pos pos;
        int rc;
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
            off = d.hdr.dataStart;
            if (d.hdr.dataEnd == d.hdr.dataStart) return notFound();
        } else if (dir == StepDir::Last) {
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
        if (prefixLen > t.keyLen() || (prefixLen > 0 && !tprefix))
            return fail(kBadArgument, kUerrArgument, path(), "prefix longer than the key");
        s->key = key;
        s->prefixLen = prefixLen;
        const auto* p = static_cast<const uint8_t*>(tprefix);
        if (prefixLen > 0) s->prefix.assign(p, p + prefixLen);
        s->positioned = false;
        s->entry.resize(t.cmpLen());
        s->hintVersion = ~0ull;
        *out = s;
        return kOk;
    }

    // Lands on entry when it lies in the set, and makes it the set's position.
    int landInSet(SetPosition* s, const BTree::Pos& pos, void* rec) {
        if (s->prefixLen > 0 && std::memcmp(c->entry.data(), s->prefix.data(), s->prefixLen) != 0)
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
        if (s->key < 0 || s->key >= f->keyCount())
            return fail(kBadArgument, kUerrArgument, path(),
                        "set " + std::to_string(setNo) + " is not selected");
        if (!s->positioned) return setEdge(s, forward, rec);
        BTree& t = f->tree(s->key);
        BTree::Pos pos;
        int rc;
        if (s->hintVersion == t.version()) {
            pos = s->hint;
            rc = forward ? t.next(&pos, c->entry.data()) : t.prev(&pos, c->entry.data());
        } else {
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
        uint32_t serial = loadBe32(static_cast<const uint8_t*>(tkey));
        if (h.fileDesc.variableLength || serial == 0) return kOk;
        uint64_t off = h.dataStart + (serial - 1ull) * (kSlotHeader + h.fileDesc.recordLength);
        if (off >= h.dataEnd) return kOk;
        uint64_t at = off;
        size_t len;
        int rc = f->readRecord(&at, &len);
        if (rc == kNoRecord) return kOk;
        if (rc != kOk) return rc;
        if (at != off || f->serialOf(f->record()) != serial) return kOk;
        *found = true;
        deliver(rec);
        c->posKey = 0;
        std::memcpy(c->posEntry.data(), tkey, 4);
        storeBe32(c->posEntry.data() + 4, serial);
        c->hintVersion = ~0ull;
        cur.current_ = off;
        return kOk;
    }

    int find(int key, const void* tkey, FindMode mode, void* rec) {
        int rc = badKey(key);
        if (rc != kOk) return rc;
        if (!tkey) return fail(kBadArgument, kUerrArgument, path(), "no key given");
        if (key == 0 && mode == FindMode::Equal) {
            bool found = false;
            if ((rc = findSerialDirect(tkey, rec, &found)) != kOk || found) return rc;
        }
        BTree& t = f->tree(key);
        BTree::Pos pos;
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
        if (mode == FindMode::Equal && std::memcmp(c->entry.data(), tkey, t.keyLen()) != 0)
            return notFound();
        return land(key, pos, c->entry.data(), rec);
    }

    // Runs body once the cursor is known to be open; the one way into the
    // operations below from the public cursor calls.
    template <typename Body>
    static int run(Cursor& cur, Body&& body) {
        CursorOps ops{cur};
        int rc = ops.enter();
        return rc != kOk ? rc : body(ops);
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
        c->posKey = kNoPosition;
        return kOk;
    }
};

Cursor::~Cursor() {
    close();
}

int Cursor::open(FileId file) {
    if (!g.up) return notStarted();
    if (isOpen()) close();
    KeyedFile* f = fileOf(file);
    if (!f) return fail(kBadArgument, kUerrState, "", "file is not open");
    size_t slot = 0;
    while (slot < g.contexts.size() && g.contexts[slot].open) ++slot;
    if (slot == g.contexts.size()) {
        if (slot >= 0x7FFF) return fail(kBadArgument, kUerrLimit, "", "too many position contexts");
        g.contexts.emplace_back();
    }
    Context& c = g.contexts[slot];
    c = Context{};
    c.open = true;
    c.file = file;
    size_t work = f->maxCmp() + 8u;
    c.posEntry.assign(work, 0);
    c.target.assign(work, 0);
    c.entry.assign(work, 0);
    ++f->contexts;
    file_ = file;
    ctx_ = static_cast<int>(slot);
    epoch_ = g.epoch;
    current_ = 0;
    return kOk;
}

int Cursor::close() {
    if (!isOpen()) return kOk;
    if (g.up && epoch_ == g.epoch && ctx_ >= 0 && static_cast<size_t>(ctx_) < g.contexts.size()) {
        Context& c = g.contexts[static_cast<size_t>(ctx_)];
        KeyedFile* f = fileOf(file_);
        if (c.open && c.file == file_ && f) {
            f->dropLocks(ctx_);
            --f->contexts;
        }
        c = Context{};
    }
    file_ = -1;
    ctx_ = -1;
    current_ = 0;
    return kOk;
}

int Cursor::find(int key, const void* tkey, FindMode mode, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.find(key, tkey, mode, rec); });
}

int Cursor::step(int key, StepDir dir, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        if (key == kPhysicalOrder) return ops.stepPhysical(dir, rec);
        int rc = ops.badKey(key);
        return rc != kOk ? rc : ops.stepKey(key, dir, rec);
    });
}

int Cursor::setFirst(int setNo, int key, const void* tprefix, size_t prefixLen, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        return ops.startSet(setNo, key, tprefix, prefixLen, true, rec);
    });
}

int Cursor::setLast(int setNo, int key, const void* tprefix, size_t prefixLen, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        return ops.startSet(setNo, key, tprefix, prefixLen, false, rec);
    });
}

int Cursor::setNext(int setNo, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.setStep(setNo, true, rec); });
}

int Cursor::setPrev(int setNo, void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.setStep(setNo, false, rec); });
}

int Cursor::positionSet(int setNo, int key, const void* tprefix, size_t prefixLen) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        SetPosition* s = nullptr;
        int rc = ops.defineSet(setNo, key, tprefix, prefixLen, &s);
        if (rc != kOk) return rc;
        if (!hasCurrent()) return ops.noCurrent();
        if ((rc = ops.currentEntry(key)) != kOk) return rc;
        std::memcpy(s->entry.data(), ops.c->entry.data(), ops.f->tree(key).cmpLen());
        s->positioned = true;
        if (ops.c->posKey == key) {
            s->hint = ops.c->hint;
            s->hintVersion = ops.c->hintVersion;
        }
        return kOk;
    });
}

int Cursor::add(void* rec, size_t len) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.add(rec, len, 0); });
}

int Cursor::addWithSerial(void* rec, size_t len, uint32_t serial) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        if (serial == 0 || serial > kMaxSerial)
            return fail(kBadArgument, kUerrArgument, ops.path(),
                        "serial number " + std::to_string(serial) + " out of range");
        return ops.add(rec, len, serial);
    });
}

int Cursor::rewrite(const void* rec, size_t len) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        if (!rec) return fail(kBadArgument, kUerrArgument, ops.path(), "no record given");
        if (!hasCurrent()) return ops.noCurrent();
        if (ops.f->lockedByOther(current_, ctx_))
            return fail(kRecordLocked, kUerrRecordLock, ops.path(),
                        "record is locked by another context");
        uint64_t off = current_;
        int rc = ops.f->rewrite(&off, static_cast<const uint8_t*>(rec), len);
        if (rc != kOk) return rc;
        current_ = off;
        // The position follows the record: a changed key moves it with the record.
        Context& c = *ops.c;
        if (c.posKey >= 0) {
            BTree& t = ops.f->tree(c.posKey);
            ops.f->makeEntry(c.posKey, ops.f->record(), off, c.entry.data());
            if (std::memcmp(c.entry.data(), c.posEntry.data(), t.cmpLen()) != 0) {
                std::memcpy(c.posEntry.data(), c.entry.data(), t.cmpLen());
                c.hintVersion = ~0ull;
            }
        }
        return kOk;
    });
}

int Cursor::readCurrent(void* rec) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        size_t len;
        int rc = ops.readCurrent(&len);
        if (rc == kOk) ops.deliver(rec);
        return rc;
    });
}

int Cursor::positionAt(uint64_t offset) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        const DataHeader& h = ops.f->data().hdr;
        if (!h.fileDesc.variableLength &&
            (offset < h.dataStart ||
             (offset - h.dataStart) % (kSlotHeader + h.fileDesc.recordLength) != 0))
            return fail(kNoRecord, kUerrNoRecord, ops.path(), "no record at that offset");
        uint64_t at = offset;
        size_t len;
        int rc = ops.f->readRecord(&at, &len);
        if (rc != kOk) return rc;
        current_ = at;
        ops.c->posKey = kNoPosition;
        return kOk;
    });
}

int Cursor::currentLength(size_t* len) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.readCurrent(len); });
}

int Cursor::readVariable(void* buf, size_t cap, size_t* len) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        int rc = ops.readCurrent(len);
        if (rc != kOk) return rc;
        if (*len > cap)
            return fail(kBadArgument, kUerrArgument, ops.path(), "buffer too small for the record");
        std::memcpy(buf, ops.f->record(), *len);
        return kOk;
    });
}

int Cursor::lockRecord(uint64_t offset) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.f->lock(offset, ctx_); });
}

int Cursor::unlockRecord(uint64_t offset) {
    return CursorOps::run(*this, [&](CursorOps& ops) { return ops.f->unlock(offset, ctx_); });
}

int Cursor::countRecords(int64_t* count) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        *count = static_cast<int64_t>(ops.f->data().hdr.recordCount);
        return kOk;
    });
}

int Cursor::countKeys(int key, const void* tlow, const void* thigh, int64_t* count) {
    return CursorOps::run(*this, [&](CursorOps& ops) {
        int rc = ops.badKey(key);
        if (rc != kOk) return rc;
        BTree& t = ops.f->tree(key);
        ops.target(tlow, t.keyLen(), 0x00, t.cmpLen());
        std::memcpy(ops.c->entry.data(), thigh, t.keyLen());
        std::memset(ops.c->entry.data() + t.keyLen(), 0xFF, 4);
        return t.countRange(ops.c->target.data(), ops.c->entry.data(), count);
    });
}

}  // namespace isam
