/*
 * Keeps the pending ledger-detail records in a vector in posting order and indexes them with an
 * open-addressing table whose slots hold a record's index plus one. insert grows the table before
 * it appends, so the table stays at most half full. find probes linearly from the key's hash.
 * clear empties each record's slot, newest first, so the table and both vectors' storage can serve
 * the next client without being reallocated.
 */
#include "rebuild/DetailBuffer.h"

#include <algorithm>

namespace rebuild {

namespace {

bool sameKey(const PendingDetail& d, uint32_t mainSeqNo, uint32_t applyToSeqNo,
             CategoryCode category) {
    return d.mainSeqNo == mainSeqNo && d.applyToSeqNo == applyToSeqNo && d.category == category;
}

}  // namespace

// Returns the slot that holds the key, or the first free slot on the key's probe path. The loop
// ends because at least half the slots are always free. The mask works only because the size is a
// power of two, and the table must not be empty here: find returns early when there are no
// records, and insert grows the table first.
size_t DetailBuffer::slotOf(uint32_t mainSeqNo, uint32_t applyToSeqNo,
                            CategoryCode category) const {
    // Both serial numbers fill one 64-bit word, and the category is mixed in separately, so keys
    // that differ in only one part still land in different slots.
    uint64_t h = (uint64_t{mainSeqNo} << 32 | applyToSeqNo) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<uint64_t>(static_cast<uint16_t>(category)) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    const size_t mask = slots_.size() - 1;
    size_t i = static_cast<size_t>(h) & mask;
    // Linear probing: an occupied slot holding another key sends the search to the next slot,
    // wrapping at the end.
    while (slots_[i] != 0 && !sameKey(details_[slots_[i] - 1], mainSeqNo, applyToSeqNo, category))
        i = (i + 1) & mask;
    return i;
}

PendingDetail* DetailBuffer::find(uint32_t mainSeqNo, uint32_t applyToSeqNo,
                                  CategoryCode category) {
    // Before the first insert the slot table is empty, and a size of zero would make the mask
    // meaningless.
    if (details_.empty()) return nullptr;
    const uint32_t at = slots_[slotOf(mainSeqNo, applyToSeqNo, category)];
    return at == 0 ? nullptr : &details_[at - 1];
}

void DetailBuffer::insert(const PendingDetail& d) {
    // Grows before appending, so the record count plus one never exceeds half the slots; the first
    // insert allocates 64 slots. For example, the 33rd record in 64 slots gives 66 > 64, and the
    // table doubles to 128.
    if ((details_.size() + 1) * 2 > slots_.size()) rehash(std::max<size_t>(64, slots_.size() * 2));
    details_.push_back(d);
    // The key is not held yet, so slotOf returns a free slot; the slot gets the new record's index
    // plus one, which equals the new size.
    slots_[slotOf(d.mainSeqNo, d.applyToSeqNo, d.category)] =
        static_cast<uint32_t>(details_.size());
}

// Places every record already held, in order. It runs before the new record is appended, and
// insert places that record afterwards.
void DetailBuffer::rehash(size_t slots) {
    slots_.assign(slots, 0);
    for (size_t k = 0; k < details_.size(); ++k) {
        const PendingDetail& d = details_[k];
        slots_[slotOf(d.mainSeqNo, d.applyToSeqNo, d.category)] = static_cast<uint32_t>(k + 1);
    }
}

void DetailBuffer::clear() {
    // Newest first: every slot a record's probe passed when it went in holds
    // an older record, still in place when that record is looked up here.
    for (size_t k = details_.size(); k-- > 0;) {
        const PendingDetail& d = details_[k];
        slots_[slotOf(d.mainSeqNo, d.applyToSeqNo, d.category)] = 0;
    }
    // Every slot is zero again by now, so only the records need dropping; the slot table keeps its
    // size for the next client.
    details_.clear();
}

}  // namespace rebuild
