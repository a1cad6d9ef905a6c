// The data file NAME.dat: a header describing the file, then the records in
// slots. The byte layout of both is in docs/isam-format.md, the one place it
// is written down; the constants below are what the code needs of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "isam/PageCache.h"
#include "isam/isam.h"

namespace isam {

inline constexpr uint32_t kFormatVersion = 2;
inline constexpr uint32_t kSlotHeader = 20;
inline constexpr uint32_t kSlotLive = 0x31434552;   // "REC1"
inline constexpr uint32_t kSlotMoved = 0x31564F4D;  // "MOV1"
inline constexpr uint32_t kSlotLost = 0x3154534C;   // "LST1"
inline constexpr uint32_t kStateClean = 1;
inline constexpr uint32_t kStateWriting = 2;
inline constexpr size_t kMaxKeyLength = 255;
inline constexpr size_t kMaxKeys = 64;

struct DataHeader {
    FileSpec fileDesc;
    uint64_t fileId = 0;
    uint32_t nextSerial = 1;
    uint64_t recordCount = 0;
    uint64_t dataEnd = 0;
    uint64_t lastSlot = 0;
    uint32_t state = kStateClean;
    uint64_t dataStart = 0;  // derived: header length rounded up to a page
};

// Checks a file description: key 0 the serial key, segments inside the
// record, valid modes and lengths. Returns "" when sound.
std::string checkSpec(const FileSpec& fileDesc);

struct Slot {
    uint32_t tag = 0;
    uint32_t capacity = 0;
    uint32_t length = 0;
    uint32_t prevCapacity = 0;
    uint32_t checksum = 0;
};

class DataFile {
  public:
    DataFile(PageCache& cache) : cache_(cache) {}
    PagedFile paged;
    DataHeader hdr;

    // Reads and checks the header from the open handle. allowShort accepts a
    // file that ends before its recorded end of records (for a repair).
    int readHeader(bool allowShort = false);
    // Writes the header (directly, not through the cache).
    int writeHeader();
    // Encodes the header; its length decides where the records start.
    std::vector<uint8_t> encodeHeader() const;

    int readBytes(uint64_t off, void* dst, size_t n);
    // sealedSlot: the bytes are a whole slot whose checksum matches them; one
    // that lies within a cached page is marked sound there.
    int writeBytes(uint64_t off, const void* src, size_t n, bool sealedSlot = false);

    // Reads and checks the slot header at off.
    int readSlot(uint64_t off, Slot* slot);
    // Reads the whole slot at off and checks it, checksum included; *data
    // (when not null) then points at its data until the next read.
    int checkSlot(uint64_t off, Slot* slot, const uint8_t** data);
    // Writes a lost slot at off: it covers capacity bytes after its header.
    int markLost(uint64_t off, uint32_t capacity, uint32_t prevCapacity);
    // Rewrites the sound slot at off with another previous capacity.
    int relink(uint64_t off, uint32_t prevCapacity);
    // Reads the live record at *off into buf (cap bytes), following moves;
    // *off becomes the record's current offset. kNoRecord when off holds none.
    int readRecord(uint64_t* off, uint8_t* buf, size_t cap, size_t* len);
    // The slot of the record readRecord delivered last, when it was at off
    // and nothing has been written since.
    bool lastRead(uint64_t off, Slot* slot) const {
        if (off == 0 || off != lastOff_) return false;
        *slot = lastSlot_;
        return true;
    }
    // Appends a record; *off receives its offset.
    int append(const uint8_t* rec, size_t len, uint64_t* off);
    // Overwrites the record at off (len must fit the slot's capacity).
    int overwrite(uint64_t off, const Slot& slot, const uint8_t* rec, size_t len);
    // Turns the slot at off into a forward to newOff.
    int markMoved(uint64_t off, const Slot& slot, uint64_t newOff);
    // The next / previous slot in the file, live or not; kNotFound at the end.
    int nextSlot(uint64_t off, uint64_t* next);
    int prevSlot(uint64_t off, uint64_t* prev);
    int corrupt(uint64_t off, const char* what);

  private:
    int parseSlot(uint64_t off, const uint8_t* head, Slot* slot);
    int readCachedRecord(uint64_t off, uint8_t* buf, size_t cap, size_t* len);
    void noteChecked(uint64_t off, size_t n);
    uint32_t slotChecksum(const uint8_t* head, const uint8_t* data, size_t len) const;
    int writeSlot(uint64_t off, uint32_t tag, uint32_t capacity, uint32_t prevCapacity,
                  const uint8_t* data, size_t len);
    PageCache& cache_;
    std::vector<uint8_t> slotBuf_;  // a slot header and its record, read or written
    uint64_t lastOff_ = 0;
    // The page the last read ended in; a read in it or the next one shows a
    // walk through neighbouring records, whose pages are worth caching.
    uint64_t lastReadPage_ = ~0ull;
    bool lastReadCached_ = false;  // the last readBytes came from the cache alone
    Slot lastSlot_;
};

}  // namespace isam
