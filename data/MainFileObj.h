// A flat file of fixed-length records (the settings file, the task file, lock
// files, text logs), read and written record by record with the program's
// own byte-range locking and time-outs. Failures go to the error handler with
// the file name (source file VXFILE) and do not return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/MainRecObj.h"
#include "platform/file.h"

namespace data {

// Open flags (0 means 0x46, 0x800 means 0x42).
inline constexpr uint32_t kFlatShared = 0x2;        // others may read (and write unless read-only)
inline constexpr uint32_t kFlatWriteThrough = 0x4;  // flush after every write
inline constexpr uint32_t kFlatTemporary = 0x8;     // deleted on close
inline constexpr uint32_t kFlatDeleteIfEmpty = 0x10;  // deleted on close when empty
inline constexpr uint32_t kFlatCreate = 0x20;         // create or truncate
inline constexpr uint32_t kFlatSkipDeleted = 0x40;    // stepping passes over deleted records
inline constexpr uint32_t kFlatReadOnly = 0x80;
inline constexpr uint32_t kFlatDefault = 0x800;  // = 0x42

// How long reads and file locks keep retrying against another process's
// lock (30 seconds; tests shorten it). Whole seconds of the tick counter.
void setLockTimeoutSeconds(int seconds);
int lockTimeoutSeconds();

class MainFileObj {
  public:
    // Opens or creates `name` (see the flags); rec becomes the default record.
    MainFileObj(const std::string& name, uint32_t flags, std::unique_ptr<MainRecObj> rec);
    virtual ~MainFileObj() noexcept(false);
    MainFileObj(const MainFileObj&) = delete;
    MainFileObj& operator=(const MainFileObj&) = delete;

    // origin 0 = from the start; the offset is remembered for the next
    // transfer.
    void vxSeek(int64_t offset, int origin = 0);
    // Returns the bytes read (0 at end of file).
    int64_t vxRead(void* buf, size_t count);
    void vxWrite(const void* buf, size_t count);
    // Locks bytes 0-3, retrying against another process up to the time-out.
    void vxLockFile();
    void vxUnlockFile();
    void vxClose();

    int64_t fileSize();

    // Record n (1-based) into buf / from buf. Reading past the end: FILE_EOF.
    void readBuffer(long recNo, void* buf);
    void writeBuffer(long recNo, const void* buf);
    // recNo 0 = the current record; rec null = the default record (which then
    // makes recNo current). Runs the after-read / before-write hooks.
    long readRecord(long recNo = 0, MainRecObj* rec = nullptr);
    void writeRecord(long recNo = 0, MainRecObj* rec = nullptr);

    // Records in the file (by default the file size over the record length).
    virtual long recordCount() { return lofRecordCount(); }
    long lofRecordCount();
    // Index mode 0-3 (2 = record-number order); returns the previous mode.
    int setIndex(int mode);

    // 0 first, 1 last, 2 next, 3 previous; returns the record number found
    // (now current, in the default record) or 0.
    long stepRecord(int direction);
    long stepNext() { return stepRecord(2); }
    long stepPrev() { return stepRecord(3); }
    // Writes the default record as record count + 1 and returns its number.
    long addRecord();

    MainRecObj& defaultRecord() { return *record_; }
    const std::string& fileName() const { return name_; }
    uint32_t openFlags() const { return flags_; }
    long currentRecord() const { return current_; }
    bool isOpen() const { return handle_ != platform::kInvalidHandle; }

  protected:
    // The file class records a new record count after addRecord.
    virtual void recordAdded(long /*count*/) {}
    // Raises code at location for this file (does not return).
    [[noreturn]] void fail(int code, int16_t location, const std::string& info = "");

    uint32_t headerLength_ = 0;

  private:
    std::string name_;
    uint32_t flags_ = 0;
    platform::Handle handle_ = platform::kInvalidHandle;
    std::unique_ptr<MainRecObj> record_;
    long current_ = 0;
    int index_ = 2;
    int64_t seek_ = 0;
};

}  // namespace data
