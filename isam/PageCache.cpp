/*
 * Keeps a fixed pool of 4 KiB page frames shared by paged files, found through hash buckets keyed
 * on the file's cache id and page number and chained through hashNext, and ordered in two recency
 * lists split by the frame's interior flag. pin finds a resident page, or takes a never-used
 * frame, or evicts the coldest unpinned frame (writing it first if dirty), loads the page and
 * hands back a PageRef that holds a pin until released. Pages of checksummed files are sealed on
 * every write and checked on every load. Each frame also carries a bitmap of checked marks,
 * cleared whenever the frame is loaded or freshly zeroed.
 */
#include "isam/PageCache.h"

#include <algorithm>
#include <cstring>

#include "isam/Codec.h"
#include "isam/Status.h"
#include "isam/isam.h"

namespace isam {

// The checksum covers bytes 4 onward and is stored little-endian in the first four bytes; mixing
// the page number into the seed makes a valid page fail the check when read at another position.
void sealPage(uint8_t* page, uint32_t seed, uint32_t pageNo) {
    storeLe32(page, checksum32(page + 4, kPageSize - 4, seed ^ pageNo));
}

bool pageSealed(const uint8_t* page, uint32_t seed, uint32_t pageNo) {
    return loadLe32(page) == checksum32(page + 4, kPageSize - 4, seed ^ pageNo);
}

// Drops this ref's own pin first, then takes over o's frame; o is left with frame -1 so its later
// release unpins nothing.
PageRef& PageRef::operator=(PageRef&& o) noexcept {
    if (this != &o) {
        release();
        cache_ = o.cache_;
        frame_ = o.frame_;
        data_ = o.data_;
        pageNo_ = o.pageNo_;
        o.frame_ = -1;
        o.data_ = nullptr;
    }
    return *this;
}

void PageRef::markDirty() {
    cache_->setDirty(frame_);
}

// Mark `at` lives in word at/64, bit at%64; for example at = 70 is bit 6 of word 1.
bool PageRef::checked(size_t at) const {
    const uint64_t* m = cache_->frameMarks(frame_);
    return (m[at / 64] >> (at % 64)) & 1u;
}

void PageRef::setChecked(size_t at) {
    cache_->frameMarks(frame_)[at / 64] |= uint64_t{1} << (at % 64);
    // The frame-level flag lets clearMarks skip the memset for frames that never got a mark.
    cache_->frames_[static_cast<size_t>(frame_)].marked = true;
}

// Clears bits [from, to) one word at a time: from 60 to 70 first clears bits 60-63 of word 0 (n =
// 4), then bits 0-5 of word 1 (n = 6). A full word uses ~0 because shifting by 64 is undefined.
void PageRef::clearChecked(size_t from, size_t to) {
    uint64_t* m = cache_->frameMarks(frame_);
    while (from < to) {
        size_t bit = from % 64, n = std::min<size_t>(64 - bit, to - from);
        uint64_t span = n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1) << bit;
        m[from / 64] &= ~span;
        from += n;
    }
}

void PageRef::markInterior() {
    cache_->setInterior(frame_);
}

void PageRef::release() {
    if (frame_ >= 0) cache_->unpin(frame_);
    frame_ = -1;
    data_ = nullptr;
}

// Bucket count is the smallest power of two at least twice the frame count, so 100 frames give 256
// buckets; -1 marks an empty chain, and the () zeroes every mark word.
PageCache::PageCache(size_t frames)
    : pages_(new uint8_t[frames * kPageSize]),
      marks_(new uint64_t[frames * kMarkWords]()),
      frames_(frames) {
    size_t n = 1;
    while (n < frames * 2) n <<= 1;
    buckets_.assign(n, -1);
}

// Frames match on the file object's address; cacheId only chooses the bucket.
int PageCache::lookup(const PagedFile& f, uint32_t pageNo) const {
    for (int i = buckets_[bucketOf(f.cacheId, pageNo)]; i >= 0;
         i = frames_[static_cast<size_t>(i)].hashNext) {
        const Frame& fr = frames_[static_cast<size_t>(i)];
        if (fr.file == &f && fr.pageNo == pageNo) return i;
    }
    return -1;
}

void PageCache::linkHash(int i) {
    Frame& fr = frames_[static_cast<size_t>(i)];
    int& b = buckets_[bucketOf(fr.file->cacheId, fr.pageNo)];
    fr.hashNext = b;
    b = i;
}

// Frame i must still be in the chain of the bucket computed from its current file and page number.
void PageCache::unlinkHash(int i) {
    Frame& fr = frames_[static_cast<size_t>(i)];
    int* link = &buckets_[bucketOf(fr.file->cacheId, fr.pageNo)];
    while (*link != i) link = &frames_[static_cast<size_t>(*link)].hashNext;
    *link = fr.hashNext;
    fr.hashNext = -1;
}

// listOf(i) picks the list from the frame's state, so a frame must be unlinked before that state
// changes, as setInterior does.
void PageCache::unlinkRecency(int i) {
    Frame& fr = frames_[static_cast<size_t>(i)];
    Recency& list = listOf(i);
    if (fr.prev >= 0)
        frames_[static_cast<size_t>(fr.prev)].next = fr.next;
    else
        list.head = fr.next;
    if (fr.next >= 0)
        frames_[static_cast<size_t>(fr.next)].prev = fr.prev;
    else
        list.tail = fr.prev;
    fr.prev = fr.next = -1;
    --list.count;
}

// Links frame i into its list: at the hot end, or at the cold end to be
// reused first.
void PageCache::link(int i, bool hot) {
    Frame& fr = frames_[static_cast<size_t>(i)];
    Recency& list = listOf(i);
    // Linking at the hot end makes i the new head; at the cold end it becomes the new tail. An
    // empty list gets i as both.
    int& end = hot ? list.head : list.tail;
    fr.prev = hot ? -1 : end;
    fr.next = hot ? end : -1;
    if (end >= 0) {
        Frame& old = frames_[static_cast<size_t>(end)];
        (hot ? old.prev : old.next) = i;
    } else {
        list.head = list.tail = i;
    }
    end = i;
    ++list.count;
}

void PageCache::touch(int i) {
    if (listOf(i).head == i) return;
    unlinkRecency(i);
    link(i, true);
}

void PageCache::setInterior(int i) {
    Frame& fr = frames_[static_cast<size_t>(i)];
    // Unlinks before setting the flag so the frame leaves the list it is in and joins the interior
    // list at its hot end.
    if (fr.interior) return;
    unlinkRecency(i);
    fr.interior = true;
    link(i, true);
}

// The least recently used unpinned frame of a list, or -1.
int PageCache::evictable(const Recency& list) const {
    // Scans from the cold end toward the head, skipping pinned frames.
    for (int i = list.tail; i >= 0; i = frames_[static_cast<size_t>(i)].prev)
        if (frames_[static_cast<size_t>(i)].pins == 0) return i;
    return -1;
}

int PageCache::writeFrame(int i) {
    Frame& fr = frames_[static_cast<size_t>(i)];
    uint8_t* p = frameData(i);
    PagedFile& f = *fr.file;
    // Sealing writes the checksum into the frame itself, so bytes 0-3 of the cached page change.
    if (f.checksummed) sealPage(p, f.checksumSeed, fr.pageNo);
    uint64_t at = static_cast<uint64_t>(fr.pageNo) * kPageSize;
    if (platform::writeAt(f.handle, at, p, kPageSize) != static_cast<int64_t>(kPageSize))
        return failIo(kIoError, kUerrWrite, f.path, "writing a page failed");
    fr.dirty = false;
    // Growing diskPages makes later loads of this page read it instead of treating it as past the
    // end.
    if (fr.pageNo >= f.diskPages) f.diskPages = fr.pageNo + 1ull;
    return kOk;
}

int PageCache::victim(const PagedFile& f, int* frame) {
    // Frames below freeFrames_ have been handed out; unused ones are taken in index order before
    // anything is evicted.
    if (freeFrames_ < static_cast<int>(frames_.size())) {
        *frame = freeFrames_++;
        return kOk;
    }
    // Leaves go first while interior pages hold at most half the cache.
    bool interiorFirst = lists_[1].count > static_cast<int>(frames_.size() / 2);
    int i = evictable(lists_[interiorFirst ? 1 : 0]);
    if (i < 0) i = evictable(lists_[interiorFirst ? 0 : 1]);
    if (i < 0) return fail(kCacheFull, kUerrCache, f.path, "every cache page is in use");
    Frame& fr = frames_[static_cast<size_t>(i)];
    if (fr.dirty) {
        int rc = writeFrame(i);
        // A failed write leaves the victim cached, dirty and linked.
        if (rc != kOk) return rc;
    }
    if (fr.file) unlinkHash(i);
    unlinkRecency(i);
    fr.file = nullptr;
    fr.interior = false;
    *frame = i;
    return kOk;
}

int PageCache::pin(PagedFile& f, uint32_t pageNo, bool fresh, PageRef* ref) {
    // Releasing first means re-pinning through the same ref drops its previous pin.
    ref->release();
    int i = lookup(f, pageNo);
    if (i >= 0) {
        touch(i);
        // fresh means the caller replaces the whole page: it is zeroed, its marks cleared, and
        // below it is marked dirty so it reaches disk even if untouched.
        if (fresh) {
            std::memset(frameData(i), 0, kPageSize);
            clearMarks(i);
        }
    } else {
        int rc = victim(f, &i);
        if (rc != kOk) return rc;
        rc = load(f, pageNo, fresh, i);
        if (rc != kOk) {
            // The frame came out of victim unlinked, so park puts it back where it will be reused
            // first.
            park(i);
            return rc;
        }
        Frame& fr = frames_[static_cast<size_t>(i)];
        fr.file = &f;
        fr.pageNo = pageNo;
        fr.pins = 0;
        fr.dirty = false;
        fr.interior = false;
        linkHash(i);
        link(i, true);
    }
    Frame& fr = frames_[static_cast<size_t>(i)];
    ++fr.pins;
    if (fresh) fr.dirty = true;
    ref->cache_ = this;
    ref->frame_ = i;
    ref->data_ = frameData(i);
    ref->pageNo_ = pageNo;
    return kOk;
}

int64_t readPaged(const PagedFile& f, uint64_t off, void* buf, size_t n) {
    // The mapping is used only when the whole range lies inside it; the check is written so off +
    // n cannot overflow.
    if (f.map.mapped() && off <= f.map.size() && n <= f.map.size() - off)
        return f.map.read(off, buf, n);
    return platform::readAt(f.handle, off, buf, n);
}

int PageCache::load(PagedFile& f, uint32_t pageNo, bool fresh, int i) {
    uint8_t* p = frameData(i);
    clearMarks(i);
    // Pages at or past diskPages are never read: plain files get zeros, while a checksummed file
    // reports corruption unless the page is fresh.
    if (fresh || pageNo >= f.diskPages) {
        if (!fresh && f.checksummed)
            return fail(kCorrupt, kUerrPage, f.path,
                        "page " + std::to_string(pageNo) + " lies beyond the end of the file");
        std::memset(p, 0, kPageSize);
    } else {
        int64_t got = readPaged(f, static_cast<uint64_t>(pageNo) * kPageSize, p, kPageSize);
        if (got < 0) return failIo(kIoError, kUerrRead, f.path, "reading a page failed");
        if (got < static_cast<int64_t>(kPageSize)) {
            if (f.checksummed)
                return fail(kCorrupt, kUerrPage, f.path,
                            "page " + std::to_string(pageNo) + " is truncated");
            // A short read of a plain file is padded with zeros.
            std::memset(p + got, 0, kPageSize - static_cast<size_t>(got));
        }
        if (f.checksummed && !pageSealed(p, f.checksumSeed, pageNo))
            return fail(kCorrupt, kUerrPage, f.path,
                        "page " + std::to_string(pageNo) + " has a bad checksum");
    }
    return kOk;
}

// Pins only a page already resident; it never reads or evicts.
bool PageCache::pinCached(PagedFile& f, uint32_t pageNo, PageRef* ref) {
    ref->release();
    int i = lookup(f, pageNo);
    if (i < 0) return false;
    touch(i);
    ++frames_[static_cast<size_t>(i)].pins;
    ref->cache_ = this;
    ref->frame_ = i;
    ref->data_ = frameData(i);
    ref->pageNo_ = pageNo;
    return true;
}

int PageCache::writeBack(PagedFile& f) {
    // Stops at the first failed write, leaving later dirty frames unwritten.
    for (int i = 0; i < freeFrames_; ++i) {
        Frame& fr = frames_[static_cast<size_t>(i)];
        if (fr.file == &f && fr.dirty) {
            int rc = writeFrame(i);
            if (rc != kOk) return rc;
        }
    }
    return kOk;
}

void PageCache::forget(const PagedFile& f) {
    // Drops every frame of f without writing it, dirty or not, and sets its pin count to zero.
    for (int i = 0; i < freeFrames_; ++i) {
        Frame& fr = frames_[static_cast<size_t>(i)];
        if (fr.file != &f) continue;
        unlinkHash(i);
        unlinkRecency(i);
        park(i);
    }
}

// Drops every mark of frame i (most frames never get any).
void PageCache::clearMarks(int i) {
    Frame& fr = frames_[static_cast<size_t>(i)];
    if (!fr.marked) return;
    std::memset(frameMarks(i), 0, kMarkWords * sizeof(uint64_t));
    fr.marked = false;
}

// Puts an empty frame at the cold end of the leaf list, to be reused first.
void PageCache::park(int i) {
    Frame& fr = frames_[static_cast<size_t>(i)];
    fr.file = nullptr;
    fr.dirty = false;
    fr.interior = false;
    fr.pins = 0;
    link(i, false);
}

}  // namespace isam
