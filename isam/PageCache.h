// The page cache: a fixed number of 4 KiB frames shared by every open file,
// with least-recently-used replacement. Dirty pages are written when they are
// evicted or when their file is flushed; nothing is written per operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/map.h"

namespace isam {

inline constexpr uint32_t kPageSize = 4096;

// A file read and written in whole pages through the cache.
struct PagedFile {
    platform::Handle handle = platform::kInvalidHandle;
    std::string path;           // for messages
    uint32_t cacheId = 0;       // tells files apart in the cache, unique per open
    bool checksummed = false;   // pages carry a checksum in their first 4 bytes
    uint32_t checksumSeed = 0;  // mixed into every page checksum (file identity)
    uint64_t diskPages = 0;     // pages present on disk; pages beyond read as zeros
    // A file opened for reading only is read through a map of it (when it
    // can be mapped) instead of a system call per read.
    platform::FileMap map;
};

// Reads n bytes at off of f, as platform::readAt does: through f's map
// where it covers them.
int64_t readPaged(const PagedFile& f, uint64_t off, void* buf, size_t n);

class PageCache;

// Stores a page's checksum in its first four bytes.
void sealPage(uint8_t* page, uint32_t seed, uint32_t pageNo);
bool pageSealed(const uint8_t* page, uint32_t seed, uint32_t pageNo);

// A pinned page: the frame stays in memory until the reference is released.
class PageRef {
  public:
    PageRef() = default;
    ~PageRef() { release(); }
    PageRef(const PageRef&) = delete;
    PageRef& operator=(const PageRef&) = delete;
    PageRef(PageRef&& o) noexcept { *this = std::move(o); }
    PageRef& operator=(PageRef&& o) noexcept;

    uint8_t* data() const { return data_; }
    uint32_t pageNo() const { return pageNo_; }
    bool valid() const { return frame_ >= 0; }
    void markDirty();
    // Marks kept with the frame while the page stays in the cache: a caller
    // notes that the thing starting at byte `at` of the page (a record slot)
    // passed its checks, so that later reads of it from this frame need not
    // check it again. Every mark goes when the page is loaded or made fresh.
    bool checked(size_t at) const;
    void setChecked(size_t at);
    // Forgets the marks of bytes [from, to): they are about to change.
    void clearChecked(size_t from, size_t to);
    // Interior pages are kept apart from leaves and evicted only when they
    // fill more than half the cache: a random walk over many leaves then
    // leaves the upper levels of the trees in the cache.
    void markInterior();
    void release();

  private:
    friend class PageCache;

    PageCache* cache_ = nullptr;
    int frame_ = -1;
    uint8_t* data_ = nullptr;
    uint32_t pageNo_ = 0;
};

class PageCache {
  public:
    explicit PageCache(size_t frames);
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // Pins page pageNo of f. A fresh page is a new page: zero-filled, never
    // read. Pages read from a checksummed file are verified first.
    int pin(PagedFile& f, uint32_t pageNo, bool fresh, PageRef* ref);
    // Pins page pageNo of f only when it is in the cache already.
    bool pinCached(PagedFile& f, uint32_t pageNo, PageRef* ref);
    // True when a page can be brought in: a frame is unused or unpinned.
    bool canLoad() const {
        return freeFrames_ < static_cast<int>(frames_.size()) || evictable(lists_[0]) >= 0 ||
               evictable(lists_[1]) >= 0;
    }
    // Writes every dirty page of f (no device flush).
    int writeBack(PagedFile& f);
    // Forgets every page of f without writing (after writeBack or on failure).
    void forget(const PagedFile& f);
    size_t frames() const { return frames_.size(); }

  private:
    friend class PageRef;
    struct Frame {
        PagedFile* file = nullptr;
        uint32_t pageNo = 0;
        int pins = 0;
        bool dirty = false;
        bool interior = false;
        bool marked = false;       // some mark may be set
        int prev = -1, next = -1;  // recency list of its kind, head = most recent
        int hashNext = -1;
    };
    // One recency list per kind of page: 0 leaves and data, 1 interior.
    struct Recency {
        int head = -1, tail = -1;
        int count = 0;
    };

    size_t bucketOf(uint32_t cacheId, uint32_t pageNo) const {
        uint64_t h = (static_cast<uint64_t>(cacheId) << 32 | pageNo) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & (buckets_.size() - 1);
    }
    uint8_t* frameData(int i) { return pages_.get() + static_cast<size_t>(i) * kPageSize; }
    uint64_t* frameMarks(int i) { return marks_.get() + static_cast<size_t>(i) * kMarkWords; }
    int lookup(const PagedFile& f, uint32_t pageNo) const;
    void unlinkHash(int i);
    void linkHash(int i);
    Recency& listOf(int i) { return lists_[frames_[static_cast<size_t>(i)].interior ? 1 : 0]; }
    void unlinkRecency(int i);
    void link(int i, bool hot);
    void touch(int i);
    int evictable(const Recency& list) const;
    int writeFrame(int i);
    int load(PagedFile& f, uint32_t pageNo, bool fresh, int i);
    void park(int i);
    int victim(const PagedFile& f, int* frame);
    void unpin(int i) { --frames_[static_cast<size_t>(i)].pins; }
    void setDirty(int i) { frames_[static_cast<size_t>(i)].dirty = true; }
    void setInterior(int i);
    void clearMarks(int i);

    static constexpr size_t kMarkWords = kPageSize / 64;  // one bit per byte of the page
    std::unique_ptr<uint8_t[]> pages_;
    std::unique_ptr<uint64_t[]> marks_;
    std::vector<Frame> frames_;
    std::vector<int> buckets_;
    Recency lists_[2];
    int freeFrames_ = 0;  // frames never used yet: indexes [0, freeFrames_) are used
};

}  // namespace isam
