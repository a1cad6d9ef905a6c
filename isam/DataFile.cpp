/*
 * Keeps a data file: a checksummed header that describes the record layout and keys, then, from
 * dataStart, a chain of back-to-back slots. Each slot is a fixed header (tag, capacity, length,
 * capacity of the previous slot, checksum) followed by its record bytes. readHeader validates the
 * header into hdr and sizes slotBuf_, the one work buffer that slot reads and writes share. Record
 * bytes pass through readBytes and writeBytes, which use a cached page when there is one and
 * direct transfers otherwise. Slots are appended at dataEnd and walked forward by capacity or
 * backward by the stored previous capacity; a moved slot forwards to the record's new offset.
 */
#include "isam/DataFile.h"

#include <algorithm>
#include <cstring>

#include "isam/Codec.h"
#include "isam/Status.h"

namespace isam {
namespace {

// Written at offset 0 of every header; readHeader rejects a file whose first 8 bytes differ.
constexpr char kMagic[8] = {'M', 'K', 'I', 'S', 'A', 'M', 'D', 'T'};
// Bytes before the variable key and field descriptions: magic, version, total length, record
// layout, counters, state and the two counts, at offsets 0 to 71.
constexpr size_t kFixedHeader = 72;
// Bounds the stored header length, so a damaged length field cannot make readHeader allocate and
// read an arbitrary amount.
constexpr uint32_t kMaxHeader = 1u << 20;
constexpr uint32_t kMaxRecord = 1u << 24;

// readHeader casts a raw byte to SegmentMode, so this is what turns an unknown value into an
// error.
bool validMode(uint8_t m) {
    return m == static_cast<uint8_t>(SegmentMode::Raw) ||
           m == static_cast<uint8_t>(SegmentMode::Text) ||
           m == static_cast<uint8_t>(SegmentMode::Serial) ||
           m == static_cast<uint8_t>(SegmentMode::SignedInt) ||
           m == static_cast<uint8_t>(SegmentMode::Float);
}

// Bounds-checked reader over the header bytes.
struct Reader {
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    // Once a read would pass the end, ok stays false and every later read returns null or zero, so
    // a whole run can be read and ok tested once.
    bool ok = true;
    const uint8_t* take(size_t k) {
        // Written as n - at < k rather than at + k > n: at never exceeds n, so the test cannot
        // wrap however large k is.
        if (!ok || n - at < k) {
            ok = false;
            return nullptr;
        }
        const uint8_t* r = p + at;
        at += k;
        return r;
    }
    uint8_t u8() {
        const uint8_t* r = take(1);
        return r ? r[0] : 0;
    }
    uint16_t u16() {
        const uint8_t* r = take(2);
        return r ? loadLe16(r) : 0;
    }
};

}  // namespace

// Returns an empty string when fileDesc is acceptable, else the first rule it breaks; readHeader
// also applies it to decoded headers, so these limits guard against damaged files too.
std::string checkSpec(const FileSpec& fileDesc) {
    if (fileDesc.recordLength == 0 || fileDesc.recordLength > kMaxRecord)
        return "record length out of range";
    // A fixed-length file must leave maxVariableLength at zero.
    if (fileDesc.variableLength ? fileDesc.maxVariableLength > kMaxRecord
                                : fileDesc.maxVariableLength != 0)
        return "variable length out of range";
    if (fileDesc.keys.empty() || fileDesc.keys.size() > kMaxKeys) return "key count out of range";
    const KeyDef& k0 = fileDesc.keys[0];
    if (k0.duplicates || k0.segments.size() != 1 || k0.segments[0].mode != SegmentMode::Serial ||
        k0.segments[0].length != 4)
        return "key 0 must be the 4-byte serial number";
    for (size_t k = 0; k < fileDesc.keys.size(); ++k) {
        const KeyDef& key = fileDesc.keys[k];
        // The segment count must fit the single byte encodeHeader stores it in.
        if (key.segments.empty() || key.segments.size() > 255 || key.length() > kMaxKeyLength)
            return "key " + std::to_string(k) + " has a bad length";
        for (const Segment& s : key.segments) {
            // Each segment must lie wholly inside the fixed part: with recordLength 100, offset 96
            // and length 4 pass, offset 97 and length 4 fail.
            if (s.length == 0 || s.offset + s.length > fileDesc.recordLength)
                return "key " + std::to_string(k) + " reaches past the record";
            if (!validMode(static_cast<uint8_t>(s.mode)))
                return "key " + std::to_string(k) + " has a bad mode";
            if (s.mode == SegmentMode::Serial && k != 0)
                return "only key 0 may hold the serial number";
            if (s.mode == SegmentMode::SignedInt && s.length != 1 && s.length != 2 &&
                s.length != 4 && s.length != 8)
                return "key " + std::to_string(k) + " has a signed segment of odd length";
            if (s.mode == SegmentMode::Float && s.length != 8)
                return "key " + std::to_string(k) + " has a floating segment not 8 bytes long";
        }
    }
    // Names are stored behind a one-byte length.
    for (const FieldSchema& f : fileDesc.schema)
        if (f.name.size() > 255) return "field name too long";
    return "";
}

// After the fixed part come, per key, a duplicates byte, a segment count and 5 bytes per segment
// (offset, length, mode); per field, a name length, the name, a type code and a 2-byte length;
// last a checksum. One key of one segment and no fields give 72 + 2 + 5 + 4 = 83 bytes.
std::vector<uint8_t> DataFile::encodeHeader() const {
    std::vector<uint8_t> b(kFixedHeader);
    const FileSpec& s = hdr.fileDesc;
    std::memcpy(b.data(), kMagic, 8);
    storeLe32(&b[8], kFormatVersion);
    storeLe32(&b[16], s.recordLength);
    storeLe32(&b[20], s.variableLength ? 1u : 0u);
    storeLe32(&b[24], s.maxVariableLength);
    storeLe32(&b[28], hdr.nextSerial);
    storeLe64(&b[32], hdr.fileId);
    storeLe64(&b[40], hdr.recordCount);
    storeLe64(&b[48], hdr.dataEnd);
    storeLe64(&b[56], hdr.lastSlot);
    storeLe32(&b[64], hdr.state);
    storeLe16(&b[68], static_cast<uint16_t>(s.keys.size()));
    storeLe16(&b[70], static_cast<uint16_t>(s.schema.size()));
    auto u16 = [&b](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (const KeyDef& k : s.keys) {
        b.push_back(k.duplicates ? 1 : 0);
        b.push_back(static_cast<uint8_t>(k.segments.size()));
        for (const Segment& g : k.segments) {
            u16(g.offset);
            u16(g.length);
            b.push_back(static_cast<uint8_t>(g.mode));
        }
    }
    for (const FieldSchema& f : s.schema) {
        b.push_back(static_cast<uint8_t>(f.name.size()));
        b.insert(b.end(), f.name.begin(), f.name.end());
        b.push_back(f.typeCode);
        u16(f.length);
    }
    // The total length, checksum included, is stored before the checksum is computed, so the
    // checksum covers it; readHeader reads it first to learn how much to load.
    storeLe32(&b[12], static_cast<uint32_t>(b.size() + 4));
    uint32_t sum = checksum32(b.data(), b.size());
    b.resize(b.size() + 4);
    storeLe32(&b[b.size() - 4], sum);
    return b;
}

// Checks in stages: magic, version and length from the fixed part, the checksum over the whole
// header, the decoded descriptions, then the counters. hdr, slotBuf_ and diskPages change only
// after every check passes. allowShort accepts a file shorter than dataEnd.
int DataFile::readHeader(bool allowShort) {
    const std::string& path = paged.path;
    int64_t size = platform::fileSize(paged.handle);
    if (size < 0) return failIo(kIoError, kUerrRead, path, "cannot read the file size");
    uint8_t fixed[kFixedHeader];
    int64_t got = platform::readAt(paged.handle, 0, fixed, sizeof fixed);
    if (got < 0) return failIo(kIoError, kUerrRead, path, "reading the header failed");
    // The magic is tested before the length, so a short file of another kind is reported as such.
    if (got < 8 || std::memcmp(fixed, kMagic, 8) != 0)
        return fail(kCorrupt, kUerrHeader, path, "not a data file of this engine (bad magic)");
    if (got < static_cast<int64_t>(kFixedHeader))
        return fail(kCorrupt, kUerrHeader, path, "header is truncated");
    if (loadLe32(fixed + 8) != kFormatVersion)
        return fail(kCorrupt, kUerrHeader, path,
                    "unsupported format version " + std::to_string(loadLe32(fixed + 8)));
    uint32_t len = loadLe32(fixed + 12);
    // The least valid length is the fixed part plus the checksum; checkSpec later rejects a header
    // with no keys.
    if (len < kFixedHeader + 4 || len > kMaxHeader)
        return fail(kCorrupt, kUerrHeader, path, "header length out of range");
    if (static_cast<uint64_t>(size) < len)
        return fail(kCorrupt, kUerrHeader, path, "header is truncated");
    std::vector<uint8_t> b(len);
    got = platform::readAt(paged.handle, 0, b.data(), len);
    if (got < 0) return failIo(kIoError, kUerrRead, path, "reading the header failed");
    if (got < len) return fail(kCorrupt, kUerrHeader, path, "header is truncated");
    if (loadLe32(&b[len - 4]) != checksum32(b.data(), len - 4))
        return fail(kCorrupt, kUerrHeader, path, "header checksum does not match");
    DataHeader h;
    FileSpec& s = h.fileDesc;
    s.recordLength = loadLe32(&b[16]);
    uint32_t flags = loadLe32(&b[20]);
    s.variableLength = (flags & 1) != 0;
    s.maxVariableLength = loadLe32(&b[24]);
    h.nextSerial = loadLe32(&b[28]);
    h.fileId = loadLe64(&b[32]);
    h.recordCount = loadLe64(&b[40]);
    h.dataEnd = loadLe64(&b[48]);
    h.lastSlot = loadLe64(&b[56]);
    h.state = loadLe32(&b[64]);
    uint16_t nkeys = loadLe16(&b[68]);
    uint16_t nfields = loadLe16(&b[70]);
    // Covers only the variable part, stopping before the checksum.
    Reader r{b.data() + kFixedHeader, len - 4 - kFixedHeader};
    // k < kMaxKeys bounds the loop even for a damaged count; such a count is rejected after the
    // loop.
    for (uint16_t k = 0; k < nkeys && r.ok && k < kMaxKeys; ++k) {
        KeyDef key;
        key.duplicates = r.u8() != 0;
        uint8_t nseg = r.u8();
        for (uint8_t i = 0; i < nseg && r.ok; ++i) {
            Segment g;
            g.offset = r.u16();
            g.length = r.u16();
            g.mode = static_cast<SegmentMode>(r.u8());
            key.segments.push_back(g);
        }
        s.keys.push_back(std::move(key));
    }
    for (uint16_t f = 0; f < nfields && r.ok; ++f) {
        FieldSchema fs;
        uint8_t nameLen = r.u8();
        const uint8_t* name = r.take(nameLen);
        if (name) fs.name.assign(reinterpret_cast<const char*>(name), nameLen);
        fs.typeCode = r.u8();
        fs.length = r.u16();
        s.schema.push_back(std::move(fs));
    }
    // r.at != r.n rejects bytes left over before the checksum, so the counts must account for
    // every byte.
    if (!r.ok || r.at != r.n || nkeys > kMaxKeys)
        return fail(kCorrupt, kUerrHeader, path, "header does not describe the file");
    std::string why = checkSpec(s);
    if (!why.empty()) return fail(kCorrupt, kUerrHeader, path, "header: " + why);
    // Records start at the first page boundary at or after the header's end: for a page size P and
    // an 83-byte header, dataStart is P.
    h.dataStart = (len + kPageSize - 1) / kPageSize * kPageSize;
    // lastSlot is zero exactly when the data area is empty and otherwise names a slot inside it;
    // recordCount cannot exceed the bare slot headers that fit; only flag bit 0 may be set.
    if ((flags & ~1u) != 0 || h.nextSerial == 0 || h.dataEnd < h.dataStart ||
        (h.lastSlot != 0 && (h.lastSlot < h.dataStart || h.lastSlot >= h.dataEnd)) ||
        (h.lastSlot == 0) != (h.dataEnd == h.dataStart) ||
        h.recordCount > (h.dataEnd - h.dataStart) / kSlotHeader ||
        (h.state != kStateClean && h.state != kStateWriting))
        return fail(kCorrupt, kUerrHeader, path, "header values out of range");
    if (static_cast<uint64_t>(size) < h.dataEnd && !allowShort)
        return fail(kCorrupt, kUerrHeader, path, "file is truncated (records missing at the end)");
    hdr = std::move(h);
    // Large enough for the longest slot: header, fixed part and the largest variable part.
    slotBuf_.assign(kSlotHeader + hdr.fileDesc.recordLength + hdr.fileDesc.maxVariableLength, 0);
    // Counts pages present in the file, a trailing partial page included: for a page size P, 2P +
    // 1 bytes give 3.
    paged.diskPages = static_cast<uint64_t>(size) / kPageSize;
    if (static_cast<uint64_t>(size) % kPageSize) ++paged.diskPages;
    return kOk;
}

int DataFile::writeHeader() {
    std::vector<uint8_t> b = encodeHeader();
    if (platform::writeAt(paged.handle, 0, b.data(), b.size()) != static_cast<int64_t>(b.size()))
        return failIo(kIoError, kUerrWrite, paged.path, "writing the header failed");
    return kOk;
}

// Records are read and written in place: through the cache when their page
// is there, else directly at record size. Random access to the records then
// costs one small transfer instead of a page read and a later page write,
// and the cache is left to the index pages and the end of the data area.
int DataFile::readBytes(uint64_t off, void* dst, size_t n) {
    // Splits the range at page boundaries: off = P - 10 and n = 30 copy 10 bytes from the end of
    // one page, then 20 from the start of the next.
    auto* out = static_cast<uint8_t*>(dst);
    // Captured once, so every page of a multi-page read is judged against the page of the previous
    // call.
    const uint64_t before = lastReadPage_;
    // Stays true only if every piece came from the cache; readRecord uses it to decide whether the
    // bytes it checked are the cached ones.
    lastReadCached_ = true;
    PageRef ref;
    while (n > 0) {
        uint64_t page = off / kPageSize;
        size_t in = static_cast<size_t>(off % kPageSize);
        size_t k = std::min(n, static_cast<size_t>(kPageSize) - in);
        // Records met in a random order are read alone; a walk through
        // neighbouring records reads their pages once, through the cache.
        bool near = page == before || page == before + 1;
        lastReadPage_ = page;
        bool cached = cache_.pinCached(paged, static_cast<uint32_t>(page), &ref);
        // Pages at or past diskPages are never loaded from disk.
        if (!cached && near && page < paged.diskPages && cache_.canLoad()) {
            // A failed page read, or a failed write of the dirty page that
            // had to make room, is an error of its own: never read around.
            int rc = cache_.pin(paged, static_cast<uint32_t>(page), false, &ref);
            if (rc != kOk) return rc;
            cached = true;
        }
        if (cached) {
            std::memcpy(out, ref.data() + in, k);
        } else {
            lastReadCached_ = false;
            int64_t got = readPaged(paged, off, out, k);
            if (got < 0) return failIo(kIoError, kUerrRead, paged.path, "reading a record failed");
            // A short direct read means the bytes are not in the file.
            if (got < static_cast<int64_t>(k))
                return corrupt(off, "lies beyond the end of the file");
        }
        out += k;
        off += k;
        n -= k;
    }
    return kOk;
}

int DataFile::writeBytes(uint64_t off, const void* src, size_t n, bool sealedSlot) {
    const auto* in8 = static_cast<const uint8_t*>(src);
    // Taken before the loop changes off and n: a checked mark is per page, so a slot is marked
    // only when it lies within one page.
    const bool onePage = off % kPageSize + n <= kPageSize;
    PageRef ref;
    while (n > 0) {
        uint64_t page = off / kPageSize;
        // Page numbers reach the cache as 32 bits.
        if (page >= 0xFFFFFFFFull)
            return fail(kFileFull, kUerrLimit, paged.path, "data file is full");
        size_t in = static_cast<size_t>(off % kPageSize);
        size_t k = std::min(n, static_cast<size_t>(kPageSize) - in);
        // Pages past the end of the file are built in the cache: appends go
        // out in whole pages.
        bool cached = cache_.pinCached(paged, static_cast<uint32_t>(page), &ref);
        // Only pages at or past diskPages are brought into the cache here; other uncached pages
        // are written directly.
        if (!cached && page >= paged.diskPages) {
            int rc = cache_.pin(paged, static_cast<uint32_t>(page), true, &ref);
            if (rc != kOk) return rc;
            cached = true;
        }
        if (cached) {
            std::memcpy(ref.data() + in, in8, k);
            // Changed bytes lose any checked mark; a whole slot from writeSlot within one page is
            // then marked at its start, as its checksum was just computed from these bytes.
            ref.clearChecked(in, in + k);
            if (sealedSlot && onePage) ref.setChecked(in);
            ref.markDirty();
        } else {
            if (platform::writeAt(paged.handle, off, in8, k) != static_cast<int64_t>(k))
                return failIo(kIoError, kUerrWrite, paged.path, "writing a record failed");
            // A direct write past the known end grows diskPages to the page holding its last byte,
            // so later reads may load those pages.
            uint64_t endPage = (off + k + kPageSize - 1) / kPageSize;
            if (endPage > paged.diskPages) paged.diskPages = endPage;
        }
        in8 += k;
        off += k;
        n -= k;
    }
    return kOk;
}

int DataFile::corrupt(uint64_t off, const char* what) {
    return fail(kCorrupt, kUerrRecord, paged.path,
                std::string("record at offset ") + std::to_string(off) + ": " + what);
}

// Reads and validates only the slot header; an offset without room for a full header before
// dataEnd gives kNoRecord.
int DataFile::readSlot(uint64_t off, Slot* slot) {
    if (off < hdr.dataStart || off >= hdr.dataEnd || hdr.dataEnd - off < kSlotHeader)
        return fail(kNoRecord, kUerrNoRecord, paged.path, "no record at that offset");
    uint8_t h[kSlotHeader];
    int rc = readBytes(off, h, kSlotHeader);
    if (rc != kOk) return rc;
    return parseSlot(off, h, slot);
}

// Decodes the 4-byte header fields and checks them against the file: the slot must end by dataEnd
// and its length must suit its tag. Record bytes are not checked here.
int DataFile::parseSlot(uint64_t off, const uint8_t* h, Slot* slot) {
    slot->tag = loadLe32(h);
    slot->capacity = loadLe32(h + 4);
    slot->length = loadLe32(h + 8);
    slot->prevCapacity = loadLe32(h + 12);
    slot->checksum = loadLe32(h + 16);
    if (slot->tag != kSlotLive && slot->tag != kSlotMoved && slot->tag != kSlotLost)
        return corrupt(off, "bad slot tag");
    const FileSpec& s = hdr.fileDesc;
    // Callers here first check that a full header fits before dataEnd, so this does not wrap.
    uint64_t room = hdr.dataEnd - off - kSlotHeader;
    if (slot->capacity > room || slot->length > slot->capacity)
        return corrupt(off, "slot length out of range");
    // Only a variable record can outgrow its slot, and only one of more than
    // 8 bytes: a forward of 8 bytes always fits the work buffer.
    const size_t longest = s.recordLength + s.maxVariableLength;
    // Forwards hold exactly 8 bytes, lost slots none, and live slots the fixed part plus at most
    // maxVariableLength: recordLength 40 and maxVariableLength 60 allow live lengths 40 to 100.
    bool lengthOk = slot->tag == kSlotMoved ? s.variableLength && longest >= 8 && slot->length == 8
                    : slot->tag == kSlotLost
                        ? slot->length == 0
                        : slot->length >= s.recordLength && slot->length <= longest;
    if (!lengthOk) return corrupt(off, "record length out of range");
    return kOk;
}

// Chains two checksums: header bytes 0 to 15, seeded with the low 32 bits of fileId, then the
// record bytes seeded with that result. The checksum field is excluded, and a slot from a file
// whose fileId differs in those bits fails.
uint32_t DataFile::slotChecksum(const uint8_t* head, const uint8_t* data, size_t len) const {
    return checksum32(data, len, checksum32(head, 16, static_cast<uint32_t>(hdr.fileId)));
}

// Follows forwards from *off to the live record, leaving *off at the slot holding it; cap is the
// room in buf. A lost slot or an offset outside the data area gives kNoRecord.
int DataFile::readRecord(uint64_t* off, uint8_t* buf, size_t cap, size_t* len) {
    // After 64 slots without a live record, as with a cycle of forwards, the chain is reported as
    // corrupt.
    for (int hops = 0; hops < 64; ++hops) {
        if (*off < hdr.dataStart || *off >= hdr.dataEnd || hdr.dataEnd - *off < kSlotHeader)
            return fail(kNoRecord, kUerrNoRecord, paged.path, "no record at that offset");
        int rc = readCachedRecord(*off, buf, cap, len);
        // kNotFound only means the fast path does not apply; any other result is final.
        if (rc != kNotFound) return rc;
        // The slot header and the fixed part come in one transfer.
        size_t first = static_cast<size_t>(
            std::min<uint64_t>(kSlotHeader + hdr.fileDesc.recordLength, hdr.dataEnd - *off));
        rc = readBytes(*off, slotBuf_.data(), first);
        if (rc != kOk) return rc;
        Slot slot;
        if ((rc = parseSlot(*off, slotBuf_.data(), &slot)) != kOk) return rc;
        const uint8_t* head = slotBuf_.data();
        const uint8_t* data = head + kSlotHeader;
        if (slot.tag == kSlotLost)
            return fail(kNoRecord, kUerrNoRecord, paged.path, "no record at that offset");
        if (slot.tag == kSlotMoved) {
            // A forward is followed only after its checksum matches; the next pass's bounds check
            // rejects a target outside the data area.
            if (slotChecksum(head, data, 8) != slot.checksum) return corrupt(*off, "bad checksum");
            *off = loadLe64(data);
            continue;
        }
        if (slot.length > cap) return corrupt(*off, "record longer than the buffer");
        size_t have = first - kSlotHeader;  // at least recordLength: parseSlot checked the room
        std::memcpy(buf, data, std::min<size_t>(have, slot.length));
        // Bytes past the fixed part are read directly into buf behind it.
        if (slot.length > have &&
            (rc = readBytes(*off + kSlotHeader + have, buf + have, slot.length - have)) != kOk)
            return rc;
        if (slotChecksum(head, buf, slot.length) != slot.checksum)
            return corrupt(*off, "bad checksum");
        // Marked only when every byte came through the cache, so the mark vouches for the cached
        // bytes.
        if (lastReadCached_) noteChecked(*off, kSlotHeader + slot.length);
        *len = slot.length;
        // Remembers the slot just read; writeSlot clears lastOff_.
        lastOff_ = *off;
        lastSlot_ = slot;
        return kOk;
    }
    return corrupt(*off, "too many forwards");
}

// A live record whose slot lies within one page that is in the cache is read
// from there; its checksum is computed on its first read after the page came
// in and not again while the page stays (every write to the page forgets the
// marks of the bytes it changes). kNotFound: not such a record, read it the
// usual way.
int DataFile::readCachedRecord(uint64_t off, uint8_t* buf, size_t cap, size_t* len) {
    const uint64_t page = off / kPageSize;
    const size_t in = static_cast<size_t>(off % kPageSize);
    PageRef ref;
    // The slot header must lie within this page to be parsed from it.
    if (in + kSlotHeader > kPageSize || !cache_.pinCached(paged, static_cast<uint32_t>(page), &ref))
        return kNotFound;
    const uint8_t* head = ref.data() + in;
    Slot slot;
    int rc = parseSlot(off, head, &slot);
    if (rc != kOk) return rc;
    // Forwards, lost slots and slots running into the next page fall back to readRecord's own
    // path, which follows or rejects them.
    if (slot.tag != kSlotLive || in + kSlotHeader + slot.length > kPageSize) return kNotFound;
    if (slot.length > cap) return corrupt(off, "record longer than the buffer");
    if (!ref.checked(in)) {
        if (slotChecksum(head, head + kSlotHeader, slot.length) != slot.checksum)
            return corrupt(off, "bad checksum");
        ref.setChecked(in);
    }
    std::memcpy(buf, head + kSlotHeader, slot.length);
    // Counts as the last page read, so a following readBytes of this or the next page goes through
    // the cache.
    lastReadPage_ = page;
    *len = slot.length;
    lastOff_ = off;
    lastSlot_ = slot;
    return kOk;
}

// Marks the slot at off (n bytes, just checked or written) as sound while its
// page stays in the cache, when the slot lies within that one page.
void DataFile::noteChecked(uint64_t off, size_t n) {
    const size_t in = static_cast<size_t>(off % kPageSize);
    PageRef ref;
    if (in + n <= kPageSize &&
        cache_.pinCached(paged, static_cast<uint32_t>(off / kPageSize), &ref))
        ref.setChecked(in);
}

// Reads the header, then the whole slot into slotBuf_, and verifies the checksum; *data points
// into slotBuf_ and is valid only until that buffer is next reused, as by writeSlot.
int DataFile::checkSlot(uint64_t off, Slot* slot, const uint8_t** data) {
    int rc = readSlot(off, slot);
    if (rc != kOk) return rc;
    // parseSlot bounded the length by the work buffer.
    uint8_t* head = slotBuf_.data();
    if ((rc = readBytes(off, head, kSlotHeader + slot->length)) != kOk) return rc;
    if (slotChecksum(head, head + kSlotHeader, slot->length) != slot->checksum)
        return corrupt(off, "bad checksum");
    if (data) *data = head + kSlotHeader;
    return kOk;
}

// The slot keeps its capacity and prevCapacity, so walks in either direction still step over it.
int DataFile::markLost(uint64_t off, uint32_t capacity, uint32_t prevCapacity) {
    const uint8_t none = 0;
    return writeSlot(off, kSlotLost, capacity, prevCapacity, &none, 0);
}

// Rewrites the stored capacity of the previous slot, keeping tag, capacity and bytes, after
// checking the current contents; nothing is written when it already matches.
int DataFile::relink(uint64_t off, uint32_t prevCapacity) {
    Slot slot;
    const uint8_t* data = nullptr;
    int rc = checkSlot(off, &slot, &data);
    if (rc != kOk) return rc;
    if (slot.prevCapacity == prevCapacity) return kOk;
    // data points into slotBuf_, which writeSlot overwrites while building the new slot, so the
    // bytes are copied out first.
    std::vector<uint8_t> copy(data, data + slot.length);
    return writeSlot(off, slot.tag, slot.capacity, prevCapacity, copy.data(), copy.size());
}

int DataFile::writeSlot(uint64_t off, uint32_t tag, uint32_t capacity, uint32_t prevCapacity,
                        const uint8_t* data, size_t len) {
    // Header and data go out in one transfer.
    uint8_t* h = slotBuf_.data();
    storeLe32(h, tag);
    storeLe32(h + 4, capacity);
    storeLe32(h + 8, static_cast<uint32_t>(len));
    storeLe32(h + 12, prevCapacity);
    // Computed over header bytes 0 to 15 before this field is stored, matching slotChecksum on
    // read.
    storeLe32(h + 16, slotChecksum(h, data, len));
    std::memcpy(h + kSlotHeader, data, len);
    // Any write may change the last-read slot, so its remembered offset is dropped.
    lastOff_ = 0;
    return writeBytes(off, h, kSlotHeader + len, true);
}

int DataFile::append(const uint8_t* rec, size_t len, uint64_t* off) {
    // A variable slot gets the length, at least 8 so it can later hold a forward, rounded up to a
    // multiple of 8: 13 bytes get 16, 3 bytes get 8.
    uint32_t capacity = hdr.fileDesc.variableLength
                            ? static_cast<uint32_t>(std::max<size_t>(len, 8) + 7) & ~7u
                            : hdr.fileDesc.recordLength;
    uint32_t prevCapacity = 0;
    // The slot at lastSlot ends at dataEnd, so its capacity is the distance between them less its
    // header.
    if (hdr.lastSlot != 0)
        prevCapacity = static_cast<uint32_t>(hdr.dataEnd - hdr.lastSlot - kSlotHeader);
    uint64_t at = hdr.dataEnd;
    hdr.dataEnd = at + kSlotHeader + capacity;  // before writing: writeBytes reads it
    int rc = writeSlot(at, kSlotLive, capacity, prevCapacity, rec, len);
    if (rc != kOk) {
        // Restored so the data area does not claim an unwritten slot; lastSlot moves only on
        // success.
        hdr.dataEnd = at;
        return rc;
    }
    hdr.lastSlot = at;
    *off = at;
    return kOk;
}

// Keeps the slot's capacity and its link to the previous slot.
int DataFile::overwrite(uint64_t off, const Slot& slot, const uint8_t* rec, size_t len) {
    return writeSlot(off, kSlotLive, slot.capacity, slot.prevCapacity, rec, len);
}

// The slot keeps its capacity, so walks still step over it.
int DataFile::markMoved(uint64_t off, const Slot& slot, uint64_t newOff) {
    uint8_t fwd[8];
    storeLe64(fwd, newOff);
    return writeSlot(off, kSlotMoved, slot.capacity, slot.prevCapacity, fwd, 8);
}

int DataFile::nextSlot(uint64_t off, uint64_t* next) {
    Slot slot;
    int rc = readSlot(off, &slot);
    if (rc != kOk) return rc;
    // The next slot starts right after this one's capacity, whatever its current length.
    uint64_t n = off + kSlotHeader + slot.capacity;
    if (n >= hdr.dataEnd) return kNotFound;
    *next = n;
    return kOk;
}

int DataFile::prevSlot(uint64_t off, uint64_t* prev) {
    Slot slot;
    int rc = readSlot(off, &slot);
    if (rc != kOk) return rc;
    // The first slot has no predecessor.
    if (off == hdr.dataStart) return kNotFound;
    uint64_t back = static_cast<uint64_t>(kSlotHeader) + slot.prevCapacity;
    // Every later slot must record a nonzero previous capacity that does not reach before
    // dataStart.
    if (slot.prevCapacity == 0 || off - hdr.dataStart < back)
        return corrupt(off, "link to the previous record out of range");
    *prev = off - back;
    return kOk;
}

}  // namespace isam
