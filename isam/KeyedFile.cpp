/*
 * Manages a keyed file as a pair: a .dat file of record slots and a .idx file whose page 0 records
 * one B-tree root per key. create writes an empty pair. open locks both files, checks that their
 * headers agree and builds one BTree per key. add and rewrite first check unique keys, then mark
 * the data header as writing, then change the data and every tree, in that order. close writes
 * cached pages and the index header and marks the file clean last. verify cross-checks slots
 * against trees. rebuild rescans damaged data and builds a new index under a temporary name, which
 * close then puts in place.
 */
#include "isam/KeyedFile.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "isam/Codec.h"
#include "isam/Status.h"
#include "platform/system.h"

namespace isam {
namespace {

// Stored at byte 4 of index page 0. readIndexHeader checks it before anything else, so a file of
// another kind is reported as such rather than as a checksum failure.
constexpr char kIndexMagic[8] = {'M', 'K', 'I', 'S', 'A', 'M', 'I', 'X'};
// Far beyond any data: the byte locked to keep other processes out.
constexpr uint64_t kOpenLockOffset = 0x7FFFFFFF00000000ull;
// Each key takes 16 bytes from here: root page (4), key length (2), two unused bytes, then the
// entry count (8).
constexpr size_t kIndexKeysAt = 36;
// verify keeps checking after this many problems but stops recording them.
constexpr size_t kMaxProblems = 1000;

// Folds the 64-bit file id into 32 bits by xoring its halves. The result seeds the checksum of
// every index page, tying the pages to their data file.
uint32_t seedOf(uint64_t fileId) {
    return static_cast<uint32_t>(fileId ^ (fileId >> 32));
}

// Header layout: magic at 4, format version at 12, page size at 16, file id at 20, page count at
// 28, key count at 32, key roots from 36. The page is sealed as page 0.
void encodeIndexHeader(uint8_t* page, uint64_t fileId, const IndexState& ix) {
    std::memset(page, 0, kPageSize);
    std::memcpy(page + 4, kIndexMagic, 8);
    storeLe32(page + 12, kFormatVersion);
    storeLe32(page + 16, kPageSize);
    storeLe64(page + 20, fileId);
    storeLe32(page + 28, ix.pageCount);
    storeLe32(page + 32, static_cast<uint32_t>(ix.trees.size()));
    for (size_t k = 0; k < ix.trees.size(); ++k) {
        uint8_t* p = page + kIndexKeysAt + k * 16;
        storeLe32(p, ix.trees[k].root);
        storeLe16(p + 4, ix.trees[k].keyLen);
        storeLe64(p + 8, ix.trees[k].entries);
    }
    sealPage(page, seedOf(fileId), 0);
}

// Opens an existing file of the pair and takes the open lock on it (shared
// in read-only use).
int openLocked(const std::string& path, bool readOnly, platform::Handle* h) {
    *h = platform::openFile(path, readOnly ? platform::Access::Read : platform::Access::ReadWrite,
                            platform::Disposition::OpenExisting);
    if (*h == platform::kInvalidHandle) {
        // A missing file is reported separately from other open failures, so callers can tell it
        // apart.
        if (platform::lastError() == platform::kErrFileNotFound)
            return failIo(kFileNotFound, kUerrOpen, path, "file not found");
        return failIo(kIoError, kUerrOpen, path, "cannot open the file");
    }
    // Readers take the lock shared, so several can read at once. A read-write open takes it
    // exclusive and fails while any other holder remains.
    const bool locked = readOnly ? platform::lockRangeShared(*h, kOpenLockOffset, 1)
                                 : platform::lockRange(*h, kOpenLockOffset, 1);
    if (!locked) {
        int rc = platform::lastError() == platform::kErrLockViolation
                     ? failIo(kFileInUse, kUerrLock, path, "the file is open in another process")
                     : failIo(kIoError, kUerrLock, path, "cannot lock the file");
        // The handle is closed and reset here, so the caller's cleanup does not close it again.
        platform::closeFile(*h);
        *h = platform::kInvalidHandle;
        return rc;
    }
    return kOk;
}

}  // namespace

KeyedFile::~KeyedFile() {
    // Any error from the closing writes is lost here; callers that need it must call close
    // themselves.
    if (open_) close();
}

int KeyedFile::create(PageCache& cache, const std::string& name, const FileSpec& fileDesc) {
    const std::string dat = name + ".dat", idx = name + ".idx";
    std::string why = checkSpec(fileDesc);
    // The spec is checked before any file is touched, and both names are checked, so an existing
    // file of either kind stops the creation.
    if (!why.empty()) return fail(kBadArgument, kUerrArgument, dat, why);
    if (platform::pathAccessible(dat, 0)) return fail(kFileExists, kUerrOpen, dat, "file exists");
    if (platform::pathAccessible(idx, 0)) return fail(kFileExists, kUerrOpen, idx, "file exists");

    DataFile df(cache);
    df.hdr.fileDesc = fileDesc;
    std::random_device rd;
    // The id mixes random bits with the tick count. It seeds the index checksums and is compared
    // at open to tie the index to its data file. Zero is replaced by 1.
    df.hdr.fileId = (static_cast<uint64_t>(rd()) << 32 | rd()) ^ platform::tickCount();
    if (df.hdr.fileId == 0) df.hdr.fileId = 1;
    std::vector<uint8_t> head = df.encodeHeader();
    // The header is encoded first only to learn its size. Data starts at the next page boundary: a
    // 300-byte header with 4096-byte pages gives (300+4095)/4096*4096 = 4096.
    df.hdr.dataStart = (head.size() + kPageSize - 1) / kPageSize * kPageSize;
    df.hdr.dataEnd = df.hdr.dataStart;

    IndexState ix;
    // Page 0 is the header, followed by one empty leaf root per key: with three keys, pageCount is
    // 4 and the roots are pages 1, 2 and 3.
    ix.pageCount = static_cast<uint32_t>(fileDesc.keys.size() + 1);
    for (size_t k = 0; k < fileDesc.keys.size(); ++k)
        ix.trees.push_back(TreeRoot{static_cast<uint32_t>(k + 1), 0,
                                    static_cast<uint16_t>(fileDesc.keys[k].length())});

    int rc = kOk;
    platform::Handle hd =
        platform::openFile(dat, platform::Access::ReadWrite, platform::Disposition::CreateNew);
    if (hd == platform::kInvalidHandle)
        return failIo(kIoError, kUerrOpen, dat, "cannot create the file");
    platform::Handle hi =
        platform::openFile(idx, platform::Access::ReadWrite, platform::Disposition::CreateNew);
    if (hi == platform::kInvalidHandle) {
        rc = failIo(kIoError, kUerrOpen, idx, "cannot create the file");
    } else {
        // Encoded again because dataStart and dataEnd were set after the first encoding.
        head = df.encodeHeader();
        // Truncating to dataStart pads the header out to the page boundary where records begin.
        if (platform::writeAt(hd, 0, head.data(), head.size()) !=
                static_cast<int64_t>(head.size()) ||
            !platform::truncateFile(hd, df.hdr.dataStart) || !platform::flushFile(hd))
            rc = failIo(kIoError, kUerrWrite, dat, "writing the new file failed");
        std::vector<uint8_t> page(kPageSize);
        uint32_t seed = seedOf(df.hdr.fileId);
        // Each root leaf stores its type at byte 4, its key number at byte 5 and its own page
        // number at byte 8. It is sealed with that page number. The loop stops at the first failed
        // write.
        for (uint32_t p = 1; rc == kOk && p < ix.pageCount; ++p) {
            std::fill(page.begin(), page.end(), 0);
            page[4] = kLeaf;
            page[5] = static_cast<uint8_t>(p - 1);
            storeLe32(&page[8], p);
            sealPage(page.data(), seed, p);
            if (platform::writeAt(hi, uint64_t{p} * kPageSize, page.data(), kPageSize) != kPageSize)
                rc = failIo(kIoError, kUerrWrite, idx, "writing the new file failed");
        }
        // The index header goes last, after every root it points to is written.
        if (rc == kOk) {
            encodeIndexHeader(page.data(), df.hdr.fileId, ix);
            if (platform::writeAt(hi, 0, page.data(), kPageSize) != kPageSize ||
                !platform::flushFile(hi))
                rc = failIo(kIoError, kUerrWrite, idx, "writing the new file failed");
        }
        platform::closeFile(hi);
    }
    platform::closeFile(hd);
    // On any failure after both files were made, both are removed, so no half-made pair is left
    // behind.
    if (rc != kOk) {
        platform::removeFile(dat);
        platform::removeFile(idx);
    }
    return rc;
}

// Drops cached pages without writing them, then unmaps and closes both files. close calls it last;
// failed opens call it alone.
void KeyedFile::abandon() {
    for (PagedFile* f : {&data_.paged, &index_.paged}) {
        cache_.forget(*f);
        f->map.close();
        if (f->handle != platform::kInvalidHandle) platform::closeFile(f->handle);
        f->handle = platform::kInvalidHandle;
    }
    open_ = false;
}

int KeyedFile::open(const std::string& name, uint32_t cacheId, OpenFor purpose, bool readOnly) {
    readOnly_ = readOnly;
    name_ = name;
    data_.paged.path = name + ".dat";
    // Each open pair takes two distinct ids in the shared cache: cacheId 5 gives 10 for the data
    // file and 11 for the index.
    data_.paged.cacheId = cacheId * 2;
    index_.paged.path = name + ".idx";
    index_.paged.cacheId = cacheId * 2 + 1;
    int rc = openLocked(data_.paged.path, readOnly_, &data_.paged.handle);
    if (rc == kOk) rc = data_.readHeader(purpose == OpenFor::Repair);
    // Only OpenFor::Use refuses a file left in the writing state; other purposes open it so it can
    // be checked or repaired.
    if (rc == kOk && purpose == OpenFor::Use && data_.hdr.state != kStateClean)
        rc = fail(kCorrupt, kUerrHeader, data_.paged.path,
                  "the file was not closed properly; its index must be rebuilt");
    // A repair never opens the old index, since rebuild makes a new one.
    if (rc == kOk && purpose != OpenFor::Repair) rc = openIndex();
    if (rc != kOk) {
        abandon();
        return rc;
    }
    // Files that are only read are read through a map of them: a copy per
    // record instead of a system call. Writes to the file are refused, so
    // the map stays true; one that cannot be made leaves the reads as they
    // were.
    if (readOnly_)
        for (PagedFile* f : {&data_.paged, &index_.paged})
            if (f->handle != platform::kInvalidHandle) {
                const int64_t size = platform::fileSize(f->handle);
                if (size > 0) (void)f->map.open(f->handle, static_cast<uint64_t>(size));
            }
    const FileSpec& s = fileDesc();
    for (const KeyDef& k : s.keys)
        maxCmp_ = std::max<uint16_t>(maxCmp_, static_cast<uint16_t>(k.length() + 4));
    // rec_ holds the record last read; rec2_ holds the new image that rewrite builds.
    rec_.assign(maxRecord(), 0);
    rec2_.assign(maxRecord(), 0);
    entryA_.assign(maxCmp_ + 8u, 0);
    entryB_.assign(maxCmp_ + 8u, 0);
    open_ = true;
    return kOk;
}

int KeyedFile::openIndex() {
    int rc = openLocked(index_.paged.path, readOnly_, &index_.paged.handle);
    return rc == kOk ? readIndexHeader() : rc;
}

int KeyedFile::readIndexHeader() {
    const std::string& path = index_.paged.path;
    platform::Handle h = index_.paged.handle;
    std::vector<uint8_t> page(kPageSize);
    int64_t got = platform::readAt(h, 0, page.data(), kPageSize);
    if (got < 0) return failIo(kIoError, kUerrRead, path, "reading the header failed");
    // Fewer than 12 bytes cannot hold the magic at bytes 4..11. The magic is tested before the
    // length, so a short foreign file is named as foreign.
    if (got < 12 || std::memcmp(&page[4], kIndexMagic, 8) != 0)
        return fail(kCorrupt, kUerrHeader, path, "not an index file of this engine (bad magic)");
    if (got < static_cast<int64_t>(kPageSize))
        return fail(kCorrupt, kUerrHeader, path, "header is truncated");
    uint64_t fileId = loadLe64(&page[20]);
    // The checksum is checked before any field is trusted. The seed comes from the stored id, so a
    // header sealed under another id fails here.
    if (!pageSealed(page.data(), seedOf(fileId), 0))
        return fail(kCorrupt, kUerrHeader, path, "header checksum does not match");
    if (loadLe32(&page[12]) != kFormatVersion)
        return fail(kCorrupt, kUerrHeader, path, "unsupported format version");
    if (fileId != data_.hdr.fileId)
        return fail(kCorrupt, kUerrMismatch, path, "the index belongs to another data file");
    const FileSpec& s = fileDesc();
    uint32_t pageCount = loadLe32(&page[28]);
    uint32_t nkeys = loadLe32(&page[32]);
    // There must be at least the header page plus one root per key.
    if (loadLe32(&page[16]) != kPageSize || nkeys != s.keys.size() || pageCount < nkeys + 1)
        return fail(kCorrupt, kUerrHeader, path, "header does not match the data file");
    int64_t size = platform::fileSize(h);
    if (size < 0) return failIo(kIoError, kUerrRead, path, "cannot read the file size");
    // Every page the header counts must lie within the file.
    if (static_cast<uint64_t>(size) < uint64_t{pageCount} * kPageSize)
        return fail(kCorrupt, kUerrHeader, path, "the index file is truncated");
    index_.pageCount = pageCount;
    index_.trees.clear();
    for (uint32_t k = 0; k < nkeys; ++k) {
        const uint8_t* p = &page[kIndexKeysAt + k * 16];
        TreeRoot t{loadLe32(p), loadLe64(p + 8), loadLe16(p + 4)};
        // Page 0 is the header, so it cannot be a root. The entry count is bounded loosely by the
        // bytes of the index.
        if (t.root == 0 || t.root >= pageCount || t.keyLen != s.keys[k].length() ||
            t.entries > uint64_t{pageCount} * kPageSize)
            return fail(kCorrupt, kUerrHeader, path,
                        "key " + std::to_string(k) + " does not match the data file");
        index_.trees.push_back(t);
    }
    index_.paged.checksummed = true;
    index_.paged.checksumSeed = seedOf(fileId);
    // diskPages comes from the real size, which may exceed pageCount.
    index_.paged.diskPages = static_cast<uint64_t>(size) / kPageSize;
    trees_.clear();
    for (uint32_t k = 0; k < nkeys; ++k)
        trees_.push_back(std::make_unique<BTree>(cache_, index_, static_cast<int>(k)));
    return kOk;
}

// The header is not flushed here; close flushes after this call.
int KeyedFile::writeIndexHeader() {
    std::vector<uint8_t> page(kPageSize);
    encodeIndexHeader(page.data(), data_.hdr.fileId, index_);
    if (platform::writeAt(index_.paged.handle, 0, page.data(), kPageSize) != kPageSize)
        return failIo(kIoError, kUerrWrite, index_.paged.path, "writing the header failed");
    return kOk;
}

// The order matters: index pages, data pages, index header, then flush both files, then put any
// rebuilt index in place, then write the clean state and flush. A failure skips every later step,
// and the files are released in every case.
int KeyedFile::close() {
    if (!open_) return kOk;
    int rc = kOk;
    if (writing_) {
        rc = cache_.writeBack(index_.paged);
        if (rc == kOk) rc = cache_.writeBack(data_.paged);
        if (rc == kOk) rc = writeIndexHeader();
        if (rc == kOk && !platform::flushFile(index_.paged.handle))
            rc = failIo(kIoError, kUerrWrite, index_.paged.path, "flush failed");
        if (rc == kOk && !platform::flushFile(data_.paged.handle))
            rc = failIo(kIoError, kUerrWrite, data_.paged.path, "flush failed");
        // A rebuilt index replaces the old one only once it is whole on disk.
        // It is closed first, as not every system renames a file that is open;
        // the lock on the data file still keeps other programs out meanwhile.
        if (rc == kOk && !newIndexFor_.empty()) {
            cache_.forget(index_.paged);
            const bool closed = platform::closeFile(index_.paged.handle);
            index_.paged.handle = platform::kInvalidHandle;
            if (closed && platform::commitFile(index_.paged.path, newIndexFor_)) {
                index_.paged.path = newIndexFor_;
                newIndexFor_.clear();
            } else {
                rc = failIo(kIoError, kUerrWrite, newIndexFor_,
                            "the rebuilt index cannot be put in place");
            }
        }
        // The clean state goes last, after everything it vouches for is on
        // disk; a file whose change failed half-way keeps the writing state.
        if (rc == kOk && !broken_) {
            data_.hdr.state = kStateClean;
            rc = data_.writeHeader();
        }
        if (rc == kOk && !platform::flushFile(data_.paged.handle))
            rc = failIo(kIoError, kUerrWrite, data_.paged.path, "flush failed");
        // Cleared even after a failure, because the files are abandoned next in any case.
        writing_ = false;
    }
    abandon();
    // The renaming clears newIndexFor_ on success, so this only removes a temporary index whose
    // close failed.
    if (rc != kOk) discardNewIndex();
    return rc;
}

// Removes the temporary index and restores the original name. The old index file is left
// untouched.
void KeyedFile::discardNewIndex() {
    if (newIndexFor_.empty()) return;
    if (index_.paged.handle != platform::kInvalidHandle) {
        cache_.forget(index_.paged);
        platform::closeFile(index_.paged.handle);
        index_.paged.handle = platform::kInvalidHandle;
    }
    const int error = platform::lastError();
    platform::removeFile(index_.paged.path);  // the first failure is the one reported
    // Restored so that an error from the removal does not replace the error of the first failure.
    platform::setLastError(error);
    index_.paged.path = newIndexFor_;
    newIndexFor_.clear();
}

// A change failed after it had begun: data and index may disagree, so the
// file must not be marked clean when it is closed.
int KeyedFile::broken(int rc) {
    broken_ = true;
    return rc;
}

// Runs once per open session. The writing state reaches the header before the first change, so a
// crash leaves the file marked unclean.
int KeyedFile::beginWriting() {
    if (writing_) return kOk;
    if (readOnly_)
        return fail(kBadArgument, kUerrState, data_.paged.path,
                    "the file is open for reading only");
    data_.hdr.state = kStateWriting;
    int rc = data_.writeHeader();
    if (rc == kOk) writing_ = true;
    return rc;
}

uint32_t KeyedFile::serialOf(const uint8_t* rec) const {
    // The serial is the 4-byte little-endian value at the first segment of key 0.
    return loadLe32(rec + fileDesc().keys[0].segments[0].offset);
}

void KeyedFile::makeEntry(int key, const uint8_t* rec, uint64_t off, uint8_t* out) const {
    const KeyDef& def = fileDesc().keys[static_cast<size_t>(key)];
    (void)transformKey(def, rec, out);  // cannot fail: the key definitions were checked at open
    size_t len = trees_[static_cast<size_t>(key)]->keyLen();
    // The serial follows the key big-endian, so equal keys order by serial. The offset is not
    // compared (cmpLen = keyLen + 4).
    storeBe32(out + len, serialOf(rec));
    storeLe64(out + len + 4, off);
}

int KeyedFile::readRecord(uint64_t* off, size_t* len) {
    // May move *off. verify treats a changed offset as an entry that points at no record.
    return data_.readRecord(off, rec_.data(), rec_.size(), len);
}

int KeyedFile::checkLength(size_t len) {
    const FileSpec& s = fileDesc();
    // With recordLength 100 and maxVariableLength 50 in a variable-length file, a length of 99 is
    // refused, 150 is accepted and 151 is too long.
    if (s.variableLength ? len < s.recordLength : len != s.recordLength)
        return fail(kBadArgument, kUerrArgument, data_.paged.path,
                    "record length does not fit the file");
    if (len > s.recordLength + s.maxVariableLength)
        return fail(kRecordTooLong, kUerrArgument, data_.paged.path, "record too long");
    return kOk;
}

// True (kDuplicateKey) when unique key `key` of rec is held by another record.
int KeyedFile::uniqueConflict(int key, const uint8_t* rec, uint32_t serial) {
    BTree& t = tree(key);
    makeEntry(key, rec, 0, entryA_.data());
    // Serial 0 is the lowest big-endian value, so the seek lands on the first entry holding this
    // key.
    storeBe32(entryA_.data() + t.keyLen(), 0);
    BTree::Pos pos;
    int rc = t.seekGE(entryA_.data(), false, &pos, entryB_.data());
    if (rc == kNotFound) return kOk;
    if (rc != kOk) return rc;
    // Only the key part is compared; an entry with a different key means the value is free.
    if (compareBytes(entryA_.data(), entryB_.data(), t.keyLen()) != 0) return kOk;
    // Finding the record's own serial is no conflict, which lets rewrite keep a key unchanged.
    if (loadBe32(entryB_.data() + t.keyLen()) == serial) return kOk;
    return fail(kDuplicateKey, kUerrDuplicate, data_.paged.path,
                "key " + std::to_string(key) + " would be duplicated");
}

// A serial of 0 means the next number is assigned. rec is changed in place to hold the serial and
// is restored on a conflict. Every check runs before beginWriting, so a refused add leaves the
// file clean.
int KeyedFile::add(uint8_t* rec, size_t len, uint32_t serial, uint64_t* off) {
    int rc = checkLength(len);
    if (rc != kOk) return rc;
    DataHeader& h = data_.hdr;
    // A given number may lie anywhere, so key 0 must be checked like any
    // unique key; the next number is above every number in the file.
    const bool given = serial != 0;
    if (!given) {
        if (h.nextSerial > kMaxSerial)
            return fail(kFileFull, kUerrLimit, data_.paged.path, "serial numbers are exhausted");
        serial = h.nextSerial;
    }
    uint8_t* serialAt = rec + fileDesc().keys[0].segments[0].offset;
    uint8_t saved[4];
    std::memcpy(saved, serialAt, 4);
    storeLe32(serialAt, serial);
    for (int k = given ? 0 : 1; k < keyCount(); ++k) {
        if (fileDesc().keys[static_cast<size_t>(k)].duplicates) continue;
        // Serial 0 is held by no record: every equal key found is a conflict.
        if ((rc = uniqueConflict(k, rec, 0)) != kOk) {
            std::memcpy(serialAt, saved, 4);
            return rc;
        }
    }
    if ((rc = beginWriting()) != kOk) return rc;
    // Once the data has changed, any failure marks the file broken, so close will not mark it
    // clean.
    if ((rc = data_.append(rec, len, off)) != kOk) return broken(rc);
    for (int k = 0; k < keyCount(); ++k) {
        makeEntry(k, rec, *off, entryA_.data());
        if ((rc = tree(k).insert(entryA_.data())) != kOk) return broken(rc);
    }
    // A given serial above the next one moves the counter: 500 given while next is 10 makes next
    // 501.
    h.nextSerial = std::max(h.nextSerial, serial + 1);
    ++h.recordCount;
    return kOk;
}

int KeyedFile::rewrite(uint64_t* off, const uint8_t* rec, size_t len) {
    int rc = checkLength(len);
    if (rc != kOk) return rc;
    // The record is usually the one just read: its image and slot are at hand.
    Slot slot;
    // When the record was not the last one read, reading it fills rec_ and the slot cache.
    if (!data_.lastRead(*off, &slot)) {
        size_t oldLen;
        if ((rc = readRecord(off, &oldLen)) != kOk) return rc;
        data_.lastRead(*off, &slot);
    }
    // The serial number never changes: the new image keeps the old one.
    std::memcpy(rec2_.data(), rec, len);
    size_t serialOff = fileDesc().keys[0].segments[0].offset;
    std::memcpy(rec2_.data() + serialOff, rec_.data() + serialOff, 4);
    uint32_t serial = serialOf(rec_.data());
    // Key 0 is skipped because the serial is kept. Keys whose value is unchanged are skipped, as
    // they cannot newly conflict.
    for (int k = 1; k < keyCount(); ++k) {
        if (fileDesc().keys[static_cast<size_t>(k)].duplicates) continue;
        makeEntry(k, rec_.data(), 0, entryA_.data());
        makeEntry(k, rec2_.data(), 0, entryB_.data());
        if (compareBytes(entryA_.data(), entryB_.data(), tree(k).keyLen()) == 0) continue;
        if ((rc = uniqueConflict(k, rec2_.data(), serial)) != kOk) return rc;
    }
    if ((rc = beginWriting()) != kOk) return rc;
    uint64_t newOff = *off;
    // A record that outgrows its slot is appended anew, and the old slot is marked as moved to the
    // new offset.
    bool moved = len > slot.capacity;
    if (moved) {
        if ((rc = data_.append(rec2_.data(), len, &newOff)) != kOk) return broken(rc);
        if ((rc = data_.markMoved(*off, slot, newOff)) != kOk) return broken(rc);
    } else if ((rc = data_.overwrite(*off, slot, rec2_.data(), len)) != kOk) {
        return broken(rc);
    }
    for (int k = 0; k < keyCount(); ++k) {
        BTree& t = tree(k);
        makeEntry(k, rec_.data(), *off, entryA_.data());
        makeEntry(k, rec2_.data(), newOff, entryB_.data());
        // An entry whose key and serial changed is replaced. An unchanged one only gets its offset
        // updated if the record moved.
        if (compareBytes(entryA_.data(), entryB_.data(), t.cmpLen()) != 0) {
            if ((rc = t.erase(entryA_.data())) != kOk) return broken(rc);
            if ((rc = t.insert(entryB_.data())) != kOk) return broken(rc);
        } else if (moved && (rc = t.setOffset(entryA_.data(), newOff)) != kOk) {
            return broken(rc);
        }
    }
    // Locks follow the record to its new offset.
    if (moved)
        for (auto& l : locks_)
            if (l.first == *off) l.first = newOff;
    // The work buffer now holds the record as written.
    std::memcpy(rec_.data(), rec2_.data(), len);
    *off = newOff;
    return kOk;
}

// Record locks live only in this object. A second lock by the same owner succeeds without
// counting, so one unlock releases it.
int KeyedFile::lock(uint64_t off, int owner) {
    for (const auto& l : locks_) {
        if (l.first != off) continue;
        if (l.second == owner) return kOk;
        return fail(kRecordLocked, kUerrRecordLock, data_.paged.path,
                    "record is locked by another context");
    }
    locks_.emplace_back(off, owner);
    return kOk;
}

int KeyedFile::unlock(uint64_t off, int owner) {
    for (size_t i = 0; i < locks_.size(); ++i) {
        if (locks_[i].first == off && locks_[i].second == owner) {
            // The last entry fills the gap, so the order of locks_ is not kept.
            locks_[i] = locks_.back();
            locks_.pop_back();
            return kOk;
        }
    }
    return fail(kLockNotHeld, kUerrRecordLock, data_.paged.path, "no lock held on that record");
}

bool KeyedFile::lockedByOther(uint64_t off, int owner) const {
    for (const auto& l : locks_)
        if (l.first == off && l.second != owner) return true;
    return false;
}

void KeyedFile::dropLocks(int owner) {
    locks_.erase(std::remove_if(locks_.begin(), locks_.end(),
                                [owner](const auto& l) { return l.second == owner; }),
                 locks_.end());
}

// First the data header and size are checked, then every slot is walked to count live records and
// check serials, then each tree is walked against the records. A non-empty problems list on entry
// also yields kCorrupt.
int KeyedFile::verify(std::vector<std::string>* problems) {
    auto note = [problems](std::string text) {
        if (problems->size() < kMaxProblems) problems->push_back(std::move(text));
    };
    const DataHeader& h = data_.hdr;
    if (h.state != kStateClean) note(data_.paged.path + ": the file was not closed properly");
    // Only a repair opens a file that ends before its records do.
    int64_t size = platform::fileSize(data_.paged.handle);
    if (size >= 0 && static_cast<uint64_t>(size) < h.dataEnd)
        note(data_.paged.path + ": file is truncated (records missing at the end)");
    uint64_t live = 0;
    for (uint64_t off = h.dataStart; off < h.dataEnd;) {
        Slot slot;
        if (data_.readSlot(off, &slot) != kOk) {
            note(recordedDetail());
            // The next slot's place depends on this one's capacity, so the walk cannot go on.
            break;
        }
        if (slot.tag == kSlotLive) {
            uint64_t at = off;
            size_t len;
            if (readRecord(&at, &len) != kOk) {
                note(recordedDetail());
            } else {
                ++live;
                uint32_t serial = serialOf(rec_.data());
                // A valid serial lies from 1 up to nextSerial - 1.
                if (serial == 0 || serial >= h.nextSerial)
                    note(data_.paged.path + ": record at offset " + std::to_string(off) +
                         " has serial number " + std::to_string(serial) + " out of range");
            }
        }
        off += kSlotHeader + slot.capacity;
    }
    if (live != h.recordCount)
        note(data_.paged.path + ": " + std::to_string(live) + " records found, the header says " +
             std::to_string(h.recordCount));
    for (int k = 0; k < keyCount(); ++k) {
        BTree& t = tree(k);
        bool unique = !fileDesc().keys[static_cast<size_t>(k)].duplicates;
        std::vector<uint8_t> previous(t.keyLen());
        bool havePrevious = false;
        uint64_t entries = 0;
        std::string where = index_.paged.path + ": key " + std::to_string(k) + ": ";
        t.walk(problems, [&](const uint8_t* e) {
            ++entries;
            uint64_t off = loadLe64(e + t.cmpLen());
            uint64_t at = off;
            size_t len;
            if (readRecord(&at, &len) != kOk || at != off) {
                note(where + "entry points to no record (offset " + std::to_string(off) + ")");
                return;
            }
            makeEntry(k, rec_.data(), off, entryB_.data());
            if (compareBytes(e, entryB_.data(), t.cmpLen()) != 0)
                note(where + "entry does not match the record at offset " + std::to_string(off));
            // Trees are walked in order, so two holders of a unique key are adjacent entries.
            if (unique && havePrevious && compareBytes(previous.data(), e, t.keyLen()) == 0)
                note(where + "unique key held twice (offset " + std::to_string(off) + ")");
            std::memcpy(previous.data(), e, t.keyLen());
            havePrevious = true;
        });
        // Each tree must hold exactly one entry per live record.
        if (entries != live)
            note(where + std::to_string(entries) + " entries for " + std::to_string(live) +
                 " records");
    }
    return problems->empty() ? kOk : kCorrupt;
}

namespace {

// A stretch of slots that failed their checks, found by the scan of a repair.
struct BadStretch {
    // offset and length cover the damaged bytes, slot header included. serial is whatever lies
    // where the serial would be, or 0.
    uint64_t offset = 0, length = 0;
    uint32_t serial = 0;
    std::string why;
    bool inside = false;    // a sound slot follows: it becomes a lost slot
    uint32_t previous = 0;  // capacity of the slot before it
};

}  // namespace

// Scans the slots and sorts out damaged stretches. The hook must accept every record that would be
// lost. Then the slot chain is fixed under the writing state and a new index is built from the
// live records.
int KeyedFile::rebuild(const LostRecordsHook* hook, RepairResult* result) {
    DataHeader& h = data_.hdr;
    const FileSpec& s = fileDesc();
    const std::string& dat = data_.paged.path;
    int64_t size = platform::fileSize(data_.paged.handle);
    if (size < 0) return failIo(kIoError, kUerrRead, dat, "cannot read the file size");
    // A file that was not closed may hold records past the recorded end; a
    // truncated one ends before it.
    const uint64_t recordedEnd = h.dataEnd;
    // Scanning runs to the real end of the file, but never starts below dataStart.
    const uint64_t limit = std::max<uint64_t>(static_cast<uint64_t>(size), h.dataStart);
    h.dataEnd = limit;  // the slot checks read up to here
    const uint32_t serialAt = s.keys[0].segments[0].offset;
    auto storedSerial = [&](uint64_t off) -> uint32_t {
        uint8_t b[4];
        uint64_t at = off + kSlotHeader + serialAt;
        // A damaged slot gives the serial stored where it would be, or 0 when that lies beyond the
        // file or cannot be read.
        if (at + 4 > limit || data_.readBytes(at, b, 4) != kOk) return 0;
        return loadLe32(b);
    };

    // Scan: every slot is checked whole. A fixed-length slot that fails is
    // one lost record; in a variable-length file the damage runs to the
    // next slot that passes every check, at any 4-byte boundary.
    const uint64_t fixedSlot = kSlotHeader + s.recordLength;
    std::vector<BadStretch> bad, run;
    std::vector<std::pair<uint64_t, uint32_t>> relinks;  // slot, new previous capacity
    uint64_t off = h.dataStart, end = h.dataStart, lastSlot = 0, live = 0;
    uint32_t lastCapacity = 0, maxSerial = 0;
    while (off < limit) {
        Slot slot;
        const uint8_t* data = nullptr;
        // Fewer bytes than a slot header left means a cut-off slot.
        int rc = limit - off < kSlotHeader ? data_.corrupt(off, "slot cut off")
                                           : data_.checkSlot(off, &slot, &data);
        if (rc == kOk) {
            // A stretch before a sound slot becomes lost slots of its own.
            for (BadStretch& b : run) {
                // A lost slot's capacity must fit the 32-bit field.
                if (b.length - kSlotHeader > UINT32_MAX)
                    return data_.corrupt(b.offset, "damaged stretch too long");
                b.inside = true;
                b.previous = lastCapacity;
                bad.push_back(b);
                lastSlot = b.offset;
                lastCapacity = static_cast<uint32_t>(b.length - kSlotHeader);
            }
            // The sound slot's backward capacity link must name the last lost slot. For example, a
            // damaged run turned into a lost slot of capacity 60 requires this slot's prevCapacity
            // to be 60, or it is relinked.
            if (!run.empty() && slot.prevCapacity != lastCapacity)
                relinks.emplace_back(off, lastCapacity);
            run.clear();
            if (slot.tag == kSlotLive) {
                ++live;
                maxSerial = std::max(maxSerial, loadLe32(data + serialAt));
            }
            lastSlot = off;
            lastCapacity = slot.capacity;
            off += kSlotHeader + slot.capacity;
            end = off;
            continue;
        }
        // Errors other than damage, such as read failures, stop the repair.
        if (rc != kCorrupt && rc != kNoRecord) return rc;
        BadStretch b{off, 0, storedSerial(off), recordedDetail()};
        uint64_t next = off + fixedSlot;
        if (s.variableLength) {
            // Probes every 4 bytes, starting kSlotHeader + 8 bytes on, for the next slot that
            // passes every check. If none is found, the stretch runs to the end of the file.
            for (next = off + kSlotHeader + 8; next < limit; next += 4) {
                if (limit - next < kSlotHeader) continue;
                Slot probe;
                int prc = data_.checkSlot(next, &probe, nullptr);
                if (prc == kOk) break;
                if (prc != kCorrupt && prc != kNoRecord) return prc;
            }
        }
        next = std::min(next, limit);
        b.length = next - off;
        run.push_back(std::move(b));
        off = next;
    }
    // Damage that runs to the end of the file ends the records there. What
    // lay beyond the recorded end was never recorded and is not missed.
    const std::string cutOff = dat + ": the file ends before the recorded end of its records";
    // A run still open at the end has no sound slot after it, so it is cut off rather than turned
    // into lost slots.
    for (const BadStretch& b : run)
        if (b.offset < recordedEnd) bad.push_back(b);
    if (limit < recordedEnd) {
        // If the last stretch reaches the end of the file, it is extended to the recorded end as
        // one lost record. Otherwise the missing tail is added as a stretch of its own.
        if (!bad.empty() && !bad.back().inside && bad.back().offset + bad.back().length == limit) {
            bad.back().length = recordedEnd - bad.back().offset;
            bad.back().why = cutOff;
        } else {
            bad.push_back({limit, recordedEnd - limit, 0, cutOff, false, 0});
        }
    }
    if (maxSerial > kMaxSerial) return data_.corrupt(lastSlot, "serial number out of range");

    std::vector<LostRecord>& lost = result->lost;
    for (const BadStretch& b : bad) lost.push_back({b.offset, b.length, b.serial, b.why});
    if (!lost.empty()) {
        // Without a hook, the repair refuses rather than drop records silently. The hook can also
        // veto by returning an error.
        if (!hook)
            return fail(kCorrupt, kUerrRecord, dat,
                        std::to_string(lost.size()) + " damaged records would be left out");
        int rc = (*hook)(lost);
        if (rc != kOk) return rc;
    }

    // From here on the file changes: it stays marked as not closed properly
    // until the new index is in place. The mark goes out with the header as
    // it was; the new values follow at the clean close.
    h.dataEnd = recordedEnd;
    int rc = beginWriting();
    if (rc != kOk) return rc;
    h.dataEnd = end;
    // lastSlot is 0 when no slot remains.
    h.lastSlot = end == h.dataStart ? 0 : lastSlot;
    h.recordCount = live;
    h.nextSerial = std::max(h.nextSerial, maxSerial + 1);
    for (const BadStretch& b : bad) {
        // Only stretches followed by a sound slot become lost slots; the others lie past the new
        // end.
        if (!b.inside) continue;  // past the new end of the records
        rc = data_.markLost(b.offset, static_cast<uint32_t>(b.length - kSlotHeader), b.previous);
        if (rc != kOk) return rc;
    }
    for (const auto& [at, capacity] : relinks)
        if ((rc = data_.relink(at, capacity)) != kOk) return rc;

    // The new index, under a temporary name until close() puts it in place.
    if (index_.paged.handle != platform::kInvalidHandle) {
        cache_.forget(index_.paged);
        platform::closeFile(index_.paged.handle);
    }
    newIndexFor_ = index_.paged.path;
    index_.paged.path = newIndexFor_ + ".tmp";
    platform::Handle hi = platform::openFile(index_.paged.path, platform::Access::ReadWrite,
                                             platform::Disposition::CreateAlways);
    index_.paged.handle = hi;
    if (hi == platform::kInvalidHandle)
        return failIo(kIoError, kUerrOpen, index_.paged.path, "cannot create the file");
    if (!platform::lockRange(hi, kOpenLockOffset, 1))
        return failIo(kFileInUse, kUerrLock, index_.paged.path,
                      "the file is open in another process");
    index_.paged.checksummed = true;
    index_.paged.checksumSeed = seedOf(h.fileId);
    // Starts with the header page only; createRoot adds one root page per key.
    index_.paged.diskPages = 0;
    index_.pageCount = 1;
    index_.trees.clear();
    for (const KeyDef& k : s.keys)
        index_.trees.push_back(TreeRoot{0, 0, static_cast<uint16_t>(k.length())});
    trees_.clear();
    for (size_t k = 0; k < s.keys.size(); ++k) {
        if ((rc = BTree::createRoot(cache_, index_, static_cast<int>(k))) != kOk) return rc;
        trees_.push_back(std::make_unique<BTree>(cache_, index_, static_cast<int>(k)));
    }
    // dataEnd is now the end of the last sound slot, so only slots that passed the scan are
    // walked.
    for (off = h.dataStart; off < h.dataEnd;) {
        Slot slot;
        if ((rc = data_.readSlot(off, &slot)) != kOk) return rc;
        if (slot.tag == kSlotLive) {
            uint64_t at = off;
            size_t len;
            if ((rc = readRecord(&at, &len)) != kOk) return rc;
            uint32_t serial = serialOf(rec_.data());
            for (int k = 0; k < keyCount(); ++k) {
                // Unique keys other than key 0 are checked against records already inserted. A
                // failed insert is read as a serial number held twice.
                if (k > 0 && !s.keys[static_cast<size_t>(k)].duplicates &&
                    uniqueConflict(k, rec_.data(), serial) != kOk)
                    return data_.corrupt(off, "shares a unique key with another record");
                makeEntry(k, rec_.data(), off, entryA_.data());
                if ((rc = tree(k).insert(entryA_.data())) != kOk)
                    return data_.corrupt(off, "serial number held twice");
            }
        }
        off += kSlotHeader + slot.capacity;
    }
    result->rebuilt = true;
    result->records = live;
    return kOk;
}

}  // namespace isam
