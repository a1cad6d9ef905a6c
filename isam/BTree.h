// One B+tree of the index file: the entries of one key, in fixed-size slots,
// ordered by key and serial number. The node and entry layouts are in
// docs/isam-format.md. Deleting never merges nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "isam/PageCache.h"

namespace isam {

// Node pages: a 24-byte header, then the entries (docs/isam-format.md).
inline constexpr uint32_t kNodeHeader = 24;
inline constexpr uint8_t kLeaf = 1;
inline constexpr uint8_t kBranch = 2;
inline constexpr int kMaxLevels = 16;

// The in-memory state of one index file (page 0 holds it on disk).
struct TreeRoot {
    uint32_t root = 0;
    uint64_t entries = 0;
    uint16_t keyLen = 0;
};
struct IndexState {
    PagedFile paged;
    uint32_t pageCount = 0;  // pages in use, page 0 the header
    std::vector<TreeRoot> trees;
};

class BTree {
  public:
    BTree(PageCache& cache, IndexState& index, int keyNo);

    // A place in the tree: leaf page and slot.
    struct Pos {
        uint32_t leaf = 0;
        int idx = -1;
    };

    uint16_t keyLen() const { return keyLen_; }
    uint16_t cmpLen() const { return cmpLen_; }
    uint16_t entryLen() const { return leafEntry_; }
    // Incremented by every insert and erase: a Pos taken at an older version
    // may be stale.
    uint64_t version() const { return version_; }

    // The entry lands in *entry (entryLen() bytes). kNotFound when none.
    int first(Pos* pos, uint8_t* entry);
    int last(Pos* pos, uint8_t* entry);
    // First entry >= target (> target when strict); target has cmpLen() bytes.
    int seekGE(const uint8_t* target, bool strict, Pos* pos, uint8_t* entry);
    // Last entry <= target (< target when strict).
    int seekLE(const uint8_t* target, bool strict, Pos* pos, uint8_t* entry);
    int next(Pos* pos, uint8_t* entry);
    int prev(Pos* pos, uint8_t* entry);

    // entry: entryLen() bytes. Fails with kCorrupt when it is already there.
    int insert(const uint8_t* entry);
    // Removes the entry with these compare bytes; kCorrupt when missing.
    int erase(const uint8_t* cmp);
    // Changes the record offset of the entry with these compare bytes.
    int setOffset(const uint8_t* cmp, uint64_t offset);
    // Entries whose compare bytes lie in [lo, hi].
    int countRange(const uint8_t* lo, const uint8_t* hi, int64_t* count);

    // Checks the whole tree (order inside and across pages, separators,
    // levels, sibling links, entry count) and calls visit for every entry in
    // order. Problems go to problems; returns kOk or kCorrupt.
    int walk(std::vector<std::string>* problems,
             const std::function<void(const uint8_t* entry)>& visit);

    // A new empty root leaf for key keyNo (used at creation and rebuild).
    static int createRoot(PageCache& cache, IndexState& index, int keyNo);

  private:
    struct Step {
        uint32_t page;
        int slot;  // where a new separator for the right neighbour goes
    };
    int fetch(uint32_t pageNo, int wantLevel, PageRef* ref);
    int corrupt(uint32_t pageNo, const char* what);
    // edge: -1 leftmost, +1 rightmost, 0 towards target.
    int descend(const uint8_t* target, int edge, Step* path, int* depth, PageRef* leaf);
    bool fromFinger(const uint8_t* target, PageRef* leaf);
    void setFinger(uint32_t page, const uint8_t* n);
    bool inBounds(const uint8_t* target) const;
    int lowerBound(const uint8_t* node, const uint8_t* target) const;
    int upperBound(const uint8_t* node, const uint8_t* target) const;
    int branchSlot(const uint8_t* node, const uint8_t* target) const;
    uint32_t branchChild(const uint8_t* node, int slot) const;
    int nextNonEmpty(PageRef* ref, int dir);
    int allocate(PageRef* ref);
    int insertSeparator(Step* path, int depth, const uint8_t* sep, uint32_t right);
    int findExact(const uint8_t* cmp, PageRef* leaf, int* idx);
    struct WalkState;
    void walkNode(WalkState& w, uint32_t page, int level, const uint8_t* lo, const uint8_t* hi);

    PageCache& cache_;
    IndexState& index_;
    int keyNo_;
    uint16_t keyLen_, cmpLen_, leafEntry_, branchEntry_;
    int leafCap_, branchCap_;
    uint64_t version_ = 0;
    uint32_t finger_ = 0;  // the leaf the last descent reached (0: none yet)
    std::vector<uint8_t> fingerLow_, fingerHigh_;  // its first and last compare bytes
    bool fingerOpenEnd_ = false;                   // it is the rightmost leaf
    uint64_t boundsVersion_ = ~0ull;               // the version the bounds were taken at
    std::vector<uint8_t> scratch_;                 // branch split, two pages
    std::vector<uint8_t> sep_;                     // separator being pushed up
};

}  // namespace isam
