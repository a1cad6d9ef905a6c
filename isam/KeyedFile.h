// One open keyed file: the data file, the index file with one B+tree per key,
// the record locks of its contexts, and the work buffers its operations use.
//
// The index file NAME.idx holds 4 KiB pages: a header page, then B+tree
// nodes; its layout is in docs/isam-format.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "isam/BTree.h"
#include "isam/DataFile.h"

namespace isam {

class KeyedFile {
  public:
    explicit KeyedFile(PageCache& cache) : cache_(cache), data_(cache) {}
    ~KeyedFile();

    static int create(PageCache& cache, const std::string& name, const FileSpec& fileDesc);
    // Use: both files, closed cleanly. Verify: both files, closed or not.
    // Repair: the data file alone, closed or not, possibly cut short.
    enum class OpenFor { Use, Verify, Repair };
    // Opens and checks the files (for reading only when readOnly).
    int open(const std::string& name, uint32_t cacheId, OpenFor purpose, bool readOnly = false);
    // Opens and checks the index of a file opened for repair.
    int openIndex();
    // Writes everything back, flushes, unlocks and closes. Safe to call twice.
    int close();

    const FileSpec& fileDesc() const { return data_.hdr.fileDesc; }
    const std::string& name() const { return name_; }
    DataFile& data() { return data_; }
    BTree& tree(int key) { return *trees_[static_cast<size_t>(key)]; }
    int keyCount() const { return static_cast<int>(trees_.size()); }
    size_t maxRecord() const { return fileDesc().recordLength + fileDesc().maxVariableLength; }
    uint16_t maxCmp() const { return maxCmp_; }

    // Builds key `key`'s index entry for rec at offset off into out.
    void makeEntry(int key, const uint8_t* rec, uint64_t off, uint8_t* out) const;
    uint32_t serialOf(const uint8_t* rec) const;

    // Reads the record at *off (following a move) into the work buffer.
    int readRecord(uint64_t* off, size_t* len);
    const uint8_t* record() const { return rec_.data(); }

    // Adds rec with serial number `serial` (1 to kMaxSerial, not yet in the
    // file), or with the next serial number when serial is 0.
    int add(uint8_t* rec, size_t len, uint32_t serial, uint64_t* off);
    // Rewrites the record at *off; *off changes when the record moved.
    int rewrite(uint64_t* off, const uint8_t* rec, size_t len);

    // Record locks: owner is the context number.
    int lock(uint64_t off, int owner);
    int unlock(uint64_t off, int owner);
    bool lockedByOther(uint64_t off, int owner) const;
    void dropLocks(int owner);

    int contexts = 0;  // open position contexts

    // Verification and rebuild helpers.
    int verify(std::vector<std::string>* problems);
    // Rebuilds the index of a file opened for repair into NAME.idx.tmp, which
    // close() puts in place. Slots that fail their checks are passed to
    // hook, then marked lost and left out; without a hook they fail it.
    int rebuild(const LostRecordsHook* hook, RepairResult* result);
    // Removes the new index of a rebuild that did not complete.
    void discardNewIndex();

  private:
    int readIndexHeader();
    int writeIndexHeader();
    int beginWriting();
    int checkLength(size_t len);

  public:
    // Closes the handles without writing anything back (after a failure).
    void abandon();

  private:
    int uniqueConflict(int key, const uint8_t* rec, uint32_t serial);
    int broken(int rc);
    bool writing_ = false;
    bool broken_ = false;
    std::string newIndexFor_;  // the index path a rebuilt index replaces at close

    PageCache& cache_;
    std::string name_;
    DataFile data_;
    IndexState index_;
    std::vector<std::unique_ptr<BTree>> trees_;
    std::vector<std::pair<uint64_t, int>> locks_;
    std::vector<uint8_t> rec_, rec2_, entryA_, entryB_;
    uint16_t maxCmp_ = 0;
    bool open_ = false;
    bool readOnly_ = false;  // opened for reading only, sharing the open lock
};

}  // namespace isam
