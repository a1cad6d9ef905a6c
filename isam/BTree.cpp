/*
 * Implements a B+ tree for one key of an index file, kept on pages pinned from a PageCache, with
 * the root page, the page count and the entry count kept in the shared IndexState. Leaves hold
 * fixed-width entries (the compared bytes followed by an 8-byte value) in key order and are linked
 * both ways; a branch holds its leftmost child in its next field and then (separator, child)
 * pairs. Lookups descend from the root, or first try the "finger", the leaf the last descent
 * reached, whose low and high entries are kept while version_ is unchanged. Inserts split leaves
 * and branches upward along the recorded path, while erases only remove entries, so empty leaves
 * can remain and the scans skip them. fetch checks every node it pins, and walk verifies the whole
 * tree.
 */
#include "isam/BTree.h"

#include <cstring>

#include "isam/Codec.h"
#include "isam/Status.h"
#include "isam/isam.h"

namespace isam {
namespace {

// Node header bytes: 4 kind, 5 key number, 6-7 entry count, 8-11 the page's own number, 12-15 next
// (a branch's leftmost child), 16-19 previous, 20 level (0 for leaves).
uint8_t kindOf(const uint8_t* n) {
    return n[4];
}
int countOf(const uint8_t* n) {
    return loadLe16(n + 6);
}
void setCount(uint8_t* n, int c) {
    storeLe16(n + 6, static_cast<uint16_t>(c));
}
uint32_t nextOf(const uint8_t* n) {
    return loadLe32(n + 12);
}
uint32_t prevOf(const uint8_t* n) {
    return loadLe32(n + 16);
}
void setNext(uint8_t* n, uint32_t v) {
    storeLe32(n + 12, v);
}
void setPrev(uint8_t* n, uint32_t v) {
    storeLe32(n + 16, v);
}
int levelOf(const uint8_t* n) {
    return n[20];
}

// Clears the header from byte 4 to kNodeHeader, so links and count start at 0; bytes 0-3 are left
// as they are.
void initNode(uint8_t* n, uint8_t kind, int keyNo, uint32_t self, int level) {
    std::memset(n + 4, 0, kNodeHeader - 4);
    n[4] = kind;
    n[5] = static_cast<uint8_t>(keyNo);
    storeLe32(n + 8, self);
    n[20] = static_cast<uint8_t>(level);
}

}  // namespace

BTree::BTree(PageCache& cache, IndexState& index, int keyNo)
    : cache_(cache), index_(index), keyNo_(keyNo) {
    keyLen_ = index.trees[static_cast<size_t>(keyNo)].keyLen;
    // Compared bytes are the key plus 4 more bytes; a leaf entry adds the 8-byte value and a
    // branch entry a 4-byte child page. For a 10-byte key: 14, 22 and 18 bytes.
    cmpLen_ = static_cast<uint16_t>(keyLen_ + 4);
    leafEntry_ = static_cast<uint16_t>(cmpLen_ + 8);
    branchEntry_ = static_cast<uint16_t>(cmpLen_ + 4);
    // Capacities are whatever whole entries fit after the header.
    leafCap_ = static_cast<int>((kPageSize - kNodeHeader) / leafEntry_);
    branchCap_ = static_cast<int>((kPageSize - kNodeHeader) / branchEntry_);
    // Room for one entry more than a full branch holds: a branch split gathers count + 1 entries
    // here.
    scratch_.resize(static_cast<size_t>(branchCap_ + 1) * branchEntry_);
    sep_.resize(cmpLen_);
    fingerLow_.resize(cmpLen_);
    fingerHigh_.resize(cmpLen_);
}

int BTree::corrupt(uint32_t pageNo, const char* what) {
    return fail(
        kCorrupt, kUerrPage, index_.paged.path,
        "page " + std::to_string(pageNo) + " of key " + std::to_string(keyNo_) + ": " + what);
}

// Pins a node and checks its header. wantLevel -1 accepts any level.
int BTree::fetch(uint32_t pageNo, int wantLevel, PageRef* ref) {
    // Page 0 is never a node, and a page at or beyond pageCount has not been allocated.
    if (pageNo == 0 || pageNo >= index_.pageCount)
        return corrupt(pageNo, "page number out of range");
    int rc = cache_.pin(index_.paged, pageNo, false, ref);
    if (rc != kOk) return rc;
    const uint8_t* n = ref->data();
    uint8_t kind = kindOf(n);
    // The page must be a leaf or a branch of this key and must record its own page number, which
    // catches a link that points at the wrong page.
    if ((kind != kLeaf && kind != kBranch) || n[5] != keyNo_ || loadLe32(n + 8) != pageNo)
        return corrupt(pageNo, "not a node of this key");
    int level = levelOf(n);
    // Only leaves are at level 0; wantLevel lets a descent demand exactly one level below the
    // parent, so a cycle of branches cannot recur forever.
    if ((kind == kLeaf) != (level == 0) || level >= kMaxLevels ||
        (wantLevel >= 0 && level != wantLevel))
        return corrupt(pageNo, "wrong level");
    if (countOf(n) > (kind == kLeaf ? leafCap_ : branchCap_))
        return corrupt(pageNo, "entry count too large");
    // A leaf link may be 0 (no sibling), but a branch's leftmost child must be a real page.
    if (kind == kLeaf ? (nextOf(n) >= index_.pageCount || prevOf(n) >= index_.pageCount)
                      : (nextOf(n) == 0 || nextOf(n) >= index_.pageCount))
        return corrupt(pageNo, "link out of range");
    return kOk;
}

// Index of the first entry >= target; for entries 10, 20, 20, 30 and target 20 this gives 1, and
// upperBound gives 3.
int BTree::lowerBound(const uint8_t* node, const uint8_t* target) const {
    int lo = 0, hi = countOf(node);
    const uint8_t* base = node + kNodeHeader;
    while (lo < hi) {
        int mid = (lo + hi) >> 1;
        if (compareBytes(base + static_cast<size_t>(mid) * leafEntry_, target, cmpLen_) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int BTree::upperBound(const uint8_t* node, const uint8_t* target) const {
    int lo = 0, hi = countOf(node);
    const uint8_t* base = node + kNodeHeader;
    while (lo < hi) {
        int mid = (lo + hi) >> 1;
        if (compareBytes(base + static_cast<size_t>(mid) * leafEntry_, target, cmpLen_) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Number of separators <= target: the child to descend is that slot (0 = leftmost).
int BTree::branchSlot(const uint8_t* node, const uint8_t* target) const {
    int lo = 0, hi = countOf(node);
    const uint8_t* base = node + kNodeHeader;
    while (lo < hi) {
        int mid = (lo + hi) >> 1;
        if (compareBytes(base + static_cast<size_t>(mid) * branchEntry_, target, cmpLen_) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Entry slot - 1 holds the separator that starts child slot, followed by that child's page number.
uint32_t BTree::branchChild(const uint8_t* node, int slot) const {
    if (slot == 0) return nextOf(node);
    return loadLe32(node + kNodeHeader + static_cast<size_t>(slot - 1) * branchEntry_ + cmpLen_);
}

// Entries are in key order along the leaf chain, so a target between the
// first and the last entry of a leaf has its place in that leaf, and so has
// a target at or above the first entry of the rightmost leaf. The leaf the
// last descent reached is tried first: work in key order (adds, walks by
// prefix) mostly stays in one leaf. Its first and last entries are kept
// while the tree is unchanged, so that a target elsewhere is turned away
// without touching the page; the page is used only when it is in the cache.
bool BTree::fromFinger(const uint8_t* target, PageRef* leaf) {
    // No finger yet, or a finger page past the end of the file, sends the caller to a full
    // descent.
    if (finger_ == 0 || finger_ >= index_.pageCount) return false;
    const bool known = boundsVersion_ == version_;
    // With current bounds a target outside them is refused before pinning; pinCached never reads
    // from disk.
    if ((known && !inBounds(target)) || !cache_.pinCached(index_.paged, finger_, leaf))
        return false;
    const uint8_t* n = leaf->data();
    // The page passed fetch() when it came in; only this tree has written it since.
    if (kindOf(n) == kLeaf && n[5] == keyNo_ && countOf(n) <= leafCap_) {
        if (known) return true;
        setFinger(finger_, n);
        // Bounds just rebuilt may still be unusable: an empty leaf leaves boundsVersion_ unequal
        // to version_.
        if (boundsVersion_ == version_ && inBounds(target)) return true;
    }
    leaf->release();
    return false;
}

// Makes leaf page (node n) the finger and notes its bounds.
void BTree::setFinger(uint32_t page, const uint8_t* n) {
    finger_ = page;
    const int count = countOf(n);
    // An empty leaf gives no low or high entry; ~0 keeps the bounds from matching version_.
    if (count == 0) {
        boundsVersion_ = ~0ull;  // an empty leaf holds no place for certain
        return;
    }
    std::memcpy(fingerLow_.data(), n + kNodeHeader, cmpLen_);
    std::memcpy(fingerHigh_.data(), n + kNodeHeader + static_cast<size_t>(count - 1) * leafEntry_,
                cmpLen_);
    // The rightmost leaf takes every target at or above its first entry.
    fingerOpenEnd_ = nextOf(n) == 0;
    boundsVersion_ = version_;
}

bool BTree::inBounds(const uint8_t* target) const {
    return compareBytes(target, fingerLow_.data(), cmpLen_) >= 0 &&
           (fingerOpenEnd_ || compareBytes(target, fingerHigh_.data(), cmpLen_) <= 0);
}

int BTree::descend(const uint8_t* target, int edge, Step* path, int* depth, PageRef* leaf) {
    *depth = 0;
    // Only a plain lookup may use the finger: edge walks need an outer leaf, and insert needs the
    // path of branches for a split.
    if (edge == 0 && !path && fromFinger(target, leaf)) return kOk;
    uint32_t page = index_.trees[static_cast<size_t>(keyNo_)].root;
    int want = -1;
    for (;;) {
        int rc = fetch(page, want, leaf);
        if (rc != kOk) return rc;
        const uint8_t* n = leaf->data();
        if (kindOf(n) == kLeaf) {
            setFinger(page, n);
            return kOk;
        }
        leaf->markInterior();
        // first() and last() pass no target; they walk an edge.
        int slot = edge < 0 ? 0 : edge > 0 ? countOf(n) : target ? branchSlot(n, target) : 0;
        if (path) path[*depth] = Step{page, slot};
        ++*depth;
        // The next fetch must find exactly one level less, so every descent ends at a leaf.
        want = levelOf(n) - 1;
        page = branchChild(n, slot);
    }
}

// Moves ref to the nearest non-empty leaf in direction dir (+1 right, -1 left).
int BTree::nextNonEmpty(PageRef* ref, int dir) {
    // A healthy chain visits each page at most once, so more than pageCount + 1 steps means a
    // cycle.
    for (uint32_t guard = 0; guard <= index_.pageCount; ++guard) {
        uint32_t to = dir > 0 ? nextOf(ref->data()) : prevOf(ref->data());
        if (to == 0) {
            // Reaching the end of the chain releases the pin and returns kNotFound.
            ref->release();
            return kNotFound;
        }
        int rc = fetch(to, 0, ref);
        if (rc != kOk) return rc;
        if (countOf(ref->data()) > 0) return kOk;
    }
    return corrupt(ref->pageNo(), "sibling chain loops");
}

namespace {
inline void copyEntry(const uint8_t* node, int idx, uint16_t len, uint8_t* out) {
    std::memcpy(out, node + kNodeHeader + static_cast<size_t>(idx) * len, len);
}
}  // namespace

int BTree::first(Pos* pos, uint8_t* entry) {
    PageRef leaf;
    int depth;
    int rc = descend(nullptr, -1, nullptr, &depth, &leaf);
    if (rc != kOk) return rc;
    // The leftmost leaf may be empty after erases, so the first entry can lie further right.
    if (countOf(leaf.data()) == 0 && (rc = nextNonEmpty(&leaf, 1)) != kOk) return rc;
    *pos = Pos{leaf.pageNo(), 0};
    copyEntry(leaf.data(), 0, leafEntry_, entry);
    return kOk;
}

int BTree::last(Pos* pos, uint8_t* entry) {
    PageRef leaf;
    int depth;
    int rc = descend(nullptr, 1, nullptr, &depth, &leaf);
    if (rc != kOk) return rc;
    if (countOf(leaf.data()) == 0 && (rc = nextNonEmpty(&leaf, -1)) != kOk) return rc;
    int idx = countOf(leaf.data()) - 1;
    *pos = Pos{leaf.pageNo(), idx};
    copyEntry(leaf.data(), idx, leafEntry_, entry);
    return kOk;
}

int BTree::seekGE(const uint8_t* target, bool strict, Pos* pos, uint8_t* entry) {
    PageRef leaf;
    int depth;
    int rc = descend(target, 0, nullptr, &depth, &leaf);
    if (rc != kOk) return rc;
    // Strict gives the first entry > target, otherwise the first >= target; past the end of this
    // leaf it is the first entry of the next non-empty leaf.
    int idx = strict ? upperBound(leaf.data(), target) : lowerBound(leaf.data(), target);
    if (idx >= countOf(leaf.data())) {
        if ((rc = nextNonEmpty(&leaf, 1)) != kOk) return rc;
        idx = 0;
    }
    *pos = Pos{leaf.pageNo(), idx};
    copyEntry(leaf.data(), idx, leafEntry_, entry);
    return kOk;
}

int BTree::seekLE(const uint8_t* target, bool strict, Pos* pos, uint8_t* entry) {
    PageRef leaf;
    int depth;
    int rc = descend(target, 0, nullptr, &depth, &leaf);
    if (rc != kOk) return rc;
    // Strict gives the last entry < target, otherwise the last <= target; for 10, 20, 30 and
    // target 20 that is index 0 or 1.
    int idx = (strict ? lowerBound(leaf.data(), target) : upperBound(leaf.data(), target)) - 1;
    if (idx < 0) {
        if ((rc = nextNonEmpty(&leaf, -1)) != kOk) return rc;
        idx = countOf(leaf.data()) - 1;
    }
    *pos = Pos{leaf.pageNo(), idx};
    copyEntry(leaf.data(), idx, leafEntry_, entry);
    return kOk;
}

int BTree::next(Pos* pos, uint8_t* entry) {
    PageRef leaf;
    // The position is re-fetched every time, with no descent, so it holds only a leaf page and an
    // index.
    int rc = fetch(pos->leaf, 0, &leaf);
    if (rc != kOk) return rc;
    int idx = pos->idx + 1;
    if (idx >= countOf(leaf.data())) {
        if ((rc = nextNonEmpty(&leaf, 1)) != kOk) return rc;
        idx = 0;
    }
    *pos = Pos{leaf.pageNo(), idx};
    copyEntry(leaf.data(), idx, leafEntry_, entry);
    return kOk;
}

int BTree::prev(Pos* pos, uint8_t* entry) {
    PageRef leaf;
    int rc = fetch(pos->leaf, 0, &leaf);
    if (rc != kOk) return rc;
    int idx = pos->idx - 1;
    // The leaf may have lost entries since pos was taken: with idx 5 in a leaf now holding 3, 5 -
    // 1 = 4 becomes 2, its last entry.
    if (idx >= countOf(leaf.data())) idx = countOf(leaf.data()) - 1;
    if (idx < 0) {
        if ((rc = nextNonEmpty(&leaf, -1)) != kOk) return rc;
        idx = countOf(leaf.data()) - 1;
    }
    *pos = Pos{leaf.pageNo(), idx};
    copyEntry(leaf.data(), idx, leafEntry_, entry);
    return kOk;
}

int BTree::allocate(PageRef* ref) {
    // Refuses to grow the page count past its limit.
    if (index_.pageCount >= 0x7FFFFFFFu)
        return fail(kFileFull, kUerrLimit, index_.paged.path, "index file is full");
    // New pages are appended at the end of the index file; freed pages are never reused here.
    return cache_.pin(index_.paged, index_.pageCount++, true, ref);
}

int BTree::createRoot(PageCache& cache, IndexState& index, int keyNo) {
    PageRef ref;
    // Gives the key a single empty leaf as its root and sets its entry count to 0.
    uint32_t page = index.pageCount++;
    int rc = cache.pin(index.paged, page, true, &ref);
    if (rc != kOk) return rc;
    initNode(ref.data(), kLeaf, keyNo, page, 0);
    index.trees[static_cast<size_t>(keyNo)].root = page;
    index.trees[static_cast<size_t>(keyNo)].entries = 0;
    return kOk;
}

int BTree::insert(const uint8_t* entry) {
    Step path[kMaxLevels];
    int depth = 0;
    PageRef leaf;
    // A leaf with room needs no path: only a split goes up the tree.
    if (!fromFinger(entry, &leaf) || countOf(leaf.data()) >= leafCap_) {
        int rc = descend(entry, 0, path, &depth, &leaf);
        if (rc != kOk) return rc;
    }
    int rc = kOk;
    uint8_t* n = leaf.data();
    int count = countOf(n);
    // Adds in key order go after the last entry: one comparison finds that.
    const bool last =
        count > 0 && compareBytes(n + kNodeHeader + static_cast<size_t>(count - 1) * leafEntry_,
                                  entry, cmpLen_) < 0;
    int idx = last ? count : lowerBound(n, entry);
    // An equal set of compared bytes is refused as corruption, since each entry is meant to be
    // unique.
    if (idx < count &&
        compareBytes(n + kNodeHeader + static_cast<size_t>(idx) * leafEntry_, entry, cmpLen_) == 0)
        return corrupt(leaf.pageNo(), "entry is already in the index");
    // Each change bumps version_, which makes every kept finger bound stale.
    ++version_;
    ++index_.trees[static_cast<size_t>(keyNo_)].entries;
    leaf.markDirty();
    if (count < leafCap_) {
        uint8_t* at = n + kNodeHeader + static_cast<size_t>(idx) * leafEntry_;
        // Shifts the entries from idx on one place right to open a gap for the new entry.
        std::memmove(at + leafEntry_, at, static_cast<size_t>(count - idx) * leafEntry_);
        std::memcpy(at, entry, leafEntry_);
        setCount(n, count + 1);
        // The finger's bounds stay current: only a new first or last entry moves them.
        if (finger_ == leaf.pageNo() && boundsVersion_ + 1 == version_) {
            if (idx == 0) std::memcpy(fingerLow_.data(), entry, cmpLen_);
            if (idx == count) std::memcpy(fingerHigh_.data(), entry, cmpLen_);
            boundsVersion_ = version_;
        }
        return kOk;
    }
    // Split. Appending at the right edge leaves the full leaf as it is, so
    // loading in key order fills pages completely.
    PageRef right;
    if ((rc = allocate(&right)) != kOk) return rc;
    uint8_t* r = right.data();
    initNode(r, kLeaf, keyNo_, right.pageNo(), 0);
    // Appending at the right of the rightmost leaf moves nothing (m = count), so the new entry
    // starts an empty right page; otherwise a full leaf of 100 keeps 50 and moves 50.
    int m = (idx == count && nextOf(n) == 0) ? count : count / 2;
    std::memcpy(r + kNodeHeader, n + kNodeHeader + static_cast<size_t>(m) * leafEntry_,
                static_cast<size_t>(count - m) * leafEntry_);
    setCount(r, count - m);
    setCount(n, m);
    uint32_t oldNext = nextOf(n);
    // Splices the new leaf in between the old leaf and its old next leaf in both directions.
    setNext(r, oldNext);
    setPrev(r, leaf.pageNo());
    setNext(n, right.pageNo());
    if (oldNext != 0) {
        PageRef after;
        if ((rc = fetch(oldNext, 0, &after)) != kOk) return rc;
        setPrev(after.data(), right.pageNo());
        after.markDirty();
    }
    uint8_t* target = idx < m ? n : r;
    int tidx = target == n ? idx : idx - m;
    int tcount = countOf(target);
    uint8_t* at = target + kNodeHeader + static_cast<size_t>(tidx) * leafEntry_;
    std::memmove(at + leafEntry_, at, static_cast<size_t>(tcount - tidx) * leafEntry_);
    std::memcpy(at, entry, leafEntry_);
    setCount(target, tcount + 1);
    // The separator is the right leaf's first entry once the new entry is in place, so lookups at
    // or above it go right.
    std::memcpy(sep_.data(), r + kNodeHeader, cmpLen_);
    uint32_t rightPage = right.pageNo();
    // Both pins are released before climbing, since insertSeparator re-fetches the parents itself.
    right.release();
    leaf.release();
    return insertSeparator(path, depth, sep_.data(), rightPage);
}

// Puts (sep, right) into the parent at path[depth - 1], splitting upwards.
int BTree::insertSeparator(Step* path, int depth, const uint8_t* sepIn, uint32_t right) {
    std::vector<uint8_t>& tmp = scratch_;
    // A local copy of the separator, because entries in tmp and in the nodes are moved while it is
    // still needed.
    uint8_t sep[256 + 4];
    std::memcpy(sep, sepIn, cmpLen_);
    int childLevel = 0;
    // Climbs from the leaf's parent to the root; childLevel tracks the level each parent must
    // have.
    for (int d = depth - 1; d >= 0; --d) {
        PageRef node;
        int rc = fetch(path[d].page, childLevel + 1, &node);
        if (rc != kOk) return rc;
        uint8_t* n = node.data();
        node.markDirty();
        int count = countOf(n);
        int slot = path[d].slot;
        uint8_t* base = n + kNodeHeader;
        if (count < branchCap_) {
            // The split child sat at slot, so its new right sibling becomes child slot + 1, whose
            // separator is stored in entry slot.
            uint8_t* at = base + static_cast<size_t>(slot) * branchEntry_;
            std::memmove(at + branchEntry_, at, static_cast<size_t>(count - slot) * branchEntry_);
            std::memcpy(at, sep, cmpLen_);
            storeLe32(at + cmpLen_, right);
            setCount(n, count + 1);
            return kOk;
        }
        // Gather count + 1 entries, keep the left part, push the middle up.
        size_t be = branchEntry_;
        std::memcpy(tmp.data(), base, static_cast<size_t>(slot) * be);
        std::memcpy(tmp.data() + slot * be, sep, cmpLen_);
        storeLe32(tmp.data() + slot * be + cmpLen_, right);
        std::memcpy(tmp.data() + (slot + 1) * be, base + slot * be,
                    static_cast<size_t>(count - slot) * be);
        int total = count + 1;
        // With count 4 and total 5, m = 2 leaves 2 entries, pushes entry 2 up and moves 2; an
        // append at the right end (slot == count) gives m = 3, keeping 3 and moving 1.
        int m = slot == count ? total - 2 : total / 2;
        PageRef rnode;
        if ((rc = allocate(&rnode)) != kOk) return rc;
        uint8_t* r = rnode.data();
        initNode(r, kBranch, keyNo_, rnode.pageNo(), levelOf(n));
        // The pushed-up entry's child becomes the new node's leftmost child, and its separator
        // goes up to the parent.
        setNext(r, loadLe32(tmp.data() + m * be + cmpLen_));
        std::memcpy(r + kNodeHeader, tmp.data() + (m + 1) * be,
                    static_cast<size_t>(total - m - 1) * be);
        setCount(r, total - m - 1);
        std::memcpy(base, tmp.data(), static_cast<size_t>(m) * be);
        setCount(n, m);
        std::memcpy(sep, tmp.data() + m * be, cmpLen_);
        right = rnode.pageNo();
        childLevel = levelOf(n);
    }
    // The root split: a new root above it.
    PageRef root;
    int rc = allocate(&root);
    if (rc != kOk) return rc;
    TreeRoot& tr = index_.trees[static_cast<size_t>(keyNo_)];
    // A new root must still have a level below kMaxLevels, or fetch would refuse it.
    if (childLevel + 1 >= kMaxLevels) return corrupt(tr.root, "tree too deep");
    uint8_t* n = root.data();
    initNode(n, kBranch, keyNo_, root.pageNo(), childLevel + 1);
    // The old root becomes the leftmost child and the new right node the child after the single
    // separator.
    setNext(n, tr.root);
    std::memcpy(n + kNodeHeader, sep, cmpLen_);
    storeLe32(n + kNodeHeader + cmpLen_, right);
    setCount(n, 1);
    tr.root = root.pageNo();
    return kOk;
}

int BTree::findExact(const uint8_t* cmp, PageRef* leaf, int* idx) {
    int depth;
    int rc = descend(cmp, 0, nullptr, &depth, leaf);
    if (rc != kOk) return rc;
    *idx = lowerBound(leaf->data(), cmp);
    // An entry the data file says exists but the index lacks is reported as corruption.
    if (*idx >= countOf(leaf->data()) ||
        compareBytes(leaf->data() + kNodeHeader + static_cast<size_t>(*idx) * leafEntry_, cmp,
                     cmpLen_) != 0)
        return fail(
            kCorrupt, kUerrMismatch, index_.paged.path,
            "key " + std::to_string(keyNo_) + " has no entry for a record of the data file");
    return kOk;
}

int BTree::erase(const uint8_t* cmp) {
    PageRef leaf;
    int idx;
    int rc = findExact(cmp, &leaf, &idx);
    if (rc != kOk) return rc;
    uint8_t* n = leaf.data();
    int count = countOf(n);
    uint8_t* at = n + kNodeHeader + static_cast<size_t>(idx) * leafEntry_;
    // Closes the gap; leaves are never merged or freed, so a leaf can become empty.
    std::memmove(at, at + leafEntry_, static_cast<size_t>(count - idx - 1) * leafEntry_);
    setCount(n, count - 1);
    leaf.markDirty();
    ++version_;
    --index_.trees[static_cast<size_t>(keyNo_)].entries;
    return kOk;
}

int BTree::setOffset(const uint8_t* cmp, uint64_t offset) {
    PageRef leaf;
    int idx;
    int rc = findExact(cmp, &leaf, &idx);
    if (rc != kOk) return rc;
    // Only the 8-byte value after the compared bytes changes, so order and finger bounds stay
    // valid and version_ is not bumped.
    storeLe64(leaf.data() + kNodeHeader + static_cast<size_t>(idx) * leafEntry_ + cmpLen_, offset);
    leaf.markDirty();
    return kOk;
}

// Counts entries with lo <= entry <= hi; lo above hi gives 0.
int BTree::countRange(const uint8_t* lo, const uint8_t* hi, int64_t* count) {
    *count = 0;
    if (compareBytes(lo, hi, cmpLen_) > 0) return kOk;
    PageRef leaf;
    int depth;
    int rc = descend(lo, 0, nullptr, &depth, &leaf);
    if (rc != kOk) return rc;
    int idx = lowerBound(leaf.data(), lo);
    for (uint32_t guard = 0; guard <= index_.pageCount; ++guard) {
        int n = countOf(leaf.data());
        // For a leaf 10, 20, 30 with lo 15 and hi 25: idx 1 and end 2, counting 1.
        int end = upperBound(leaf.data(), hi);
        if (end > idx) *count += end - idx;
        // The range ended inside this leaf; otherwise it may go on into the next non-empty leaf.
        if (end < n) return kOk;
        rc = nextNonEmpty(&leaf, 1);
        if (rc == kNotFound) return kOk;
        if (rc != kOk) return rc;
        idx = 0;
    }
    return corrupt(leaf.pageNo(), "sibling chain loops");
}

namespace {
constexpr size_t kMaxProblems = 1000;
void note(std::vector<std::string>* problems, std::string text) {
    // Keeps at most kMaxProblems reports, so a badly broken tree cannot flood the list.
    if (problems->size() < kMaxProblems) problems->push_back(std::move(text));
}
}  // namespace

// Depth-first check of the subtree at page: every entry must lie in [lo, hi)
// (a null bound is open) and leaves must be chained in visiting order.
struct BTree::WalkState {
    std::vector<std::string>* problems;
    const std::function<void(const uint8_t*)>* visit;
    // Each level gets its own low and high slot, since deeper calls write theirs while this
    // level's are still in use.
    std::vector<uint8_t> bounds;  // two bounds per level
    // The last entry seen across all leaves, for checking strict order in visiting order.
    std::vector<uint8_t> lastEntry;
    bool haveLast = false;
    uint32_t lastLeaf = 0;
    // The next link of the last leaf visited; the following leaf must be that page.
    uint32_t expectNext = 0;
    uint64_t entries = 0;
    bool ok = true;
};

void BTree::walkNode(WalkState& w, uint32_t page, int level, const uint8_t* lo, const uint8_t* hi) {
    std::string where = index_.paged.path + ": key " + std::to_string(keyNo_) + " page " +
                        std::to_string(page) + ": ";
    PageRef ref;
    if (fetch(page, level, &ref) != kOk) {
        note(w.problems, recordedDetail());
        w.ok = false;
        return;
    }
    const uint8_t* n = ref.data();
    int count = countOf(n);
    if (kindOf(n) == kLeaf) {
        // A leaf's previous link must be the leaf visited before it (0 for the first), and that
        // leaf's next link must point here.
        if (prevOf(n) != w.lastLeaf || (w.lastLeaf != 0 && w.expectNext != page)) {
            note(w.problems, where + "sibling links are wrong");
            w.ok = false;
        }
        w.lastLeaf = page;
        w.expectNext = nextOf(n);
        for (int i = 0; i < count; ++i) {
            const uint8_t* e = n + kNodeHeader + static_cast<size_t>(i) * leafEntry_;
            // Entries must rise strictly across the whole walk and lie within [lo, hi) inherited
            // from the parents.
            if ((w.haveLast && compareBytes(w.lastEntry.data(), e, cmpLen_) >= 0) ||
                (lo && compareBytes(e, lo, cmpLen_) < 0) ||
                (hi && compareBytes(e, hi, cmpLen_) >= 0)) {
                note(w.problems, where + "entry " + std::to_string(i) + " is out of order");
                w.ok = false;
            }
            std::memcpy(w.lastEntry.data(), e, cmpLen_);
            w.haveLast = true;
            ++w.entries;
            (*w.visit)(e);
        }
        return;
    }
    uint8_t* myLo = w.bounds.data() + static_cast<size_t>(level) * 2 * cmpLen_;
    uint8_t* myHi = myLo + cmpLen_;
    for (int i = 0; i <= count; ++i) {
        if (i > 0 && fetch(page, level, &ref) != kOk) return;  // re-pin after the child's walk
        n = ref.data();
        const uint8_t* childLo = lo;
        const uint8_t* childHi = hi;
        if (i > 0) {
            std::memcpy(myLo, n + kNodeHeader + static_cast<size_t>(i - 1) * branchEntry_, cmpLen_);
            childLo = myLo;
        }
        if (i < count) {
            const uint8_t* s = n + kNodeHeader + static_cast<size_t>(i) * branchEntry_;
            // Separators must lie within this node's own bounds and rise strictly.
            if ((lo && compareBytes(s, lo, cmpLen_) < 0) ||
                (hi && compareBytes(s, hi, cmpLen_) >= 0) ||
                (i > 0 && compareBytes(s, myLo, cmpLen_) <= 0)) {
                note(w.problems, where + "separator " + std::to_string(i) + " is out of order");
                w.ok = false;
            }
            std::memcpy(myHi, s, cmpLen_);
            childHi = myHi;
        }
        uint32_t child = branchChild(n, i);
        // Only one page is pinned at a time during the walk; the node is pinned again for the next
        // child.
        ref.release();
        walkNode(w, child, level - 1, childLo, childHi);
    }
}

int BTree::walk(std::vector<std::string>* problems,
                const std::function<void(const uint8_t* entry)>& visit) {
    WalkState w;
    w.problems = problems;
    w.visit = &visit;
    w.bounds.resize(static_cast<size_t>(kMaxLevels) * 2 * cmpLen_);
    w.lastEntry.resize(cmpLen_);
    const TreeRoot& tr = index_.trees[static_cast<size_t>(keyNo_)];
    PageRef root;
    // The root may be at any level, so -1.
    if (fetch(tr.root, -1, &root) != kOk) {
        note(problems, recordedDetail());
        return kCorrupt;
    }
    int level = levelOf(root.data());
    root.release();
    walkNode(w, tr.root, level, nullptr, nullptr);
    // The rightmost leaf must end the chain.
    if (w.expectNext != 0) {
        note(problems, index_.paged.path + ": key " + std::to_string(keyNo_) +
                           ": the last leaf links to a further page");
        w.ok = false;
    }
    // The entry count kept in IndexState must match the entries counted on the pages.
    if (w.entries != tr.entries) {
        note(problems, index_.paged.path + ": key " + std::to_string(keyNo_) + " holds " +
                           std::to_string(w.entries) + " entries, its header says " +
                           std::to_string(tr.entries));
        w.ok = false;
    }
    return w.ok ? kOk : kCorrupt;
}

}  // namespace isam
