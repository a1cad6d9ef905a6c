/*
 * Wraps a platform file handle as a flat file of fixed-length records, 1-based after headerLength_
 * bytes. It keeps its own seek offset (seek_), which every read and write uses positionally. Reads
 * and whole-file locks retry every 10 ms against another process's lock until the shared time-out
 * runs out. Writes are fenced with a byte-range lock while this process holds any DataFileObj
 * lock. Every failure goes through fail, which reports the code with the file name and does not
 * return.
 */
#include "data/MainFileObj.h"

#include <cstring>

#include "common/error.h"
#include "common/trace.h"
#include "data/DataFileObj.h"
#include "data/vxfile.h"
#include "platform/system.h"

namespace data {

namespace {

// Errors of the flat-file layer show this source file.
constexpr const char* kSourceFile = "data/vxfile.cpp";

// Shared by every file in the process; setLockTimeoutSeconds changes it for all of them.
int gLockTimeoutSeconds = 30;

// Operating-system errors that mean another process holds a lock.
bool isLockConflict(int err) {
    return err == platform::kErrLockViolation || err == platform::kErrAccessDenied;
}

// 0 becomes 0x46 (skip deleted, write-through, shared) and kFlatDefault becomes 0x42 (skip
// deleted, shared); any other value is used as given.
uint32_t effectiveFlags(uint32_t flags) {
    if (flags == 0) return 0x46;
    if (flags == kFlatDefault) return 0x42;
    return flags;
}

// Measures a busy wait in whole seconds of the tick counter; a wrap of the
// counter restarts the measure.
class LockWait {
  public:
    LockWait() : start_(platform::tickCount()) {}
    bool expired() {
        uint32_t now = platform::tickCount();
        // After a wrap the measure restarts from now, so that call counts zero elapsed time.
        if (now < start_) start_ = now;
        // Integer seconds with a strict comparison: at 30 s, 30999 ms gives 30, not over 30, so
        // expiry comes once 31 whole seconds have passed.
        return (now - start_) / 1000 > static_cast<uint32_t>(gLockTimeoutSeconds);
    }

  private:
    uint32_t start_;
};

}  // namespace

void setLockTimeoutSeconds(int seconds) {
    gLockTimeoutSeconds = seconds;
}
int lockTimeoutSeconds() {
    return gLockTimeoutSeconds;
}

MainFileObj::MainFileObj(const std::string& name, uint32_t flags, std::unique_ptr<MainRecObj> rec)
    : name_(name), flags_(effectiveFlags(flags)), record_(std::move(rec)) {
    MK_TRACE("MainFileObj::MainFileObj");
    // Read-only overrides kFlatCreate, so a read-only open never creates or truncates and fails on
    // a missing file.
    const bool readOnly = (flags_ & kFlatReadOnly) != 0;
    const platform::Access access = readOnly ? platform::Access::Read : platform::Access::ReadWrite;
    platform::Disposition disposition = platform::Disposition::OpenAlways;
    if (flags_ & kFlatCreate) disposition = platform::Disposition::CreateAlways;
    if (readOnly) disposition = platform::Disposition::OpenExisting;
    // A name containing '%' is a template: vxMakeUnique writes the chosen name back into name_.
    if (name_.find('%') != std::string::npos)
        handle_ = vxMakeUnique(name, &name_, false);  // a template: a new, uniquely named file
    else
        handle_ = createFileRetry(name_, access, disposition);
    if (handle_ == platform::kInvalidHandle)
        fail(common::err::FILE_OPEN, 1, "path:" + name_ + ", flags:" + std::to_string(flags));
}

MainFileObj::~MainFileObj() noexcept(false) {
    // The record is released first, so it is gone even when the file is already closed.
    record_.reset();
    if (!isOpen()) return;
    // Emptiness is judged before closing, while the handle is still valid.
    const bool removeAfter =
        (flags_ & kFlatTemporary) != 0 ||
        ((flags_ & kFlatDeleteIfEmpty) != 0 && platform::fileSize(handle_) == 0);
    vxClose();
    if (removeAfter) vxremove(name_);
}

void MainFileObj::fail(int code, int16_t location, const std::string& info) {
    common::setSourceFile(kSourceFile);
    common::setCurrentFileName(name_);
    common::errorHandlerBase(code, location, info);
}

void MainFileObj::vxSeek(int64_t offset, int origin) {
    MK_TRACE("MainFileObj::vxSeek");
    int64_t base = 0;
    if (origin == 1) base = seek_;
    if (origin == 2) base = platform::fileSize(handle_);
    // An origin outside 0-2 or a target before byte 0 fails here; seek_ is left unchanged because
    // fail does not return.
    if (origin < 0 || origin > 2 || base < 0 || base + offset < 0)
        fail(common::err::FILE_SEEK, 0,
             "offset:" + std::to_string(offset) + ", origin:" + std::to_string(origin));
    seek_ = base + offset;
}

int64_t MainFileObj::vxRead(void* buf, size_t count) {
    MK_TRACE("MainFileObj::vxRead");
    LockWait wait;
    for (;;) {
        int64_t n = platform::readAt(handle_, static_cast<uint64_t>(seek_), buf, count);
        if (n >= 0) {
            seek_ += n;
            return n;
        }
        // Only lock conflicts are retried; any other read error fails at once.
        if (!isLockConflict(platform::lastError())) fail(common::err::FILE_READ, 0);
        if (wait.expired()) fail(common::err::FILE_LOCK_TIMEOUT, 3);
        platform::sleepMillis(10);
    }
}

void MainFileObj::vxWrite(const void* buf, size_t count) {
    MK_TRACE("MainFileObj::vxWrite");
    if (count == 0) return;
    // The fence is taken only while this process holds some DataFileObj lock, covering exactly the
    // bytes being written.
    const bool fence = DataFileObj::anyLockHeld();
    const uint64_t at = static_cast<uint64_t>(seek_);
    if (fence && !platform::lockRange(handle_, at, count)) fail(common::err::FILE_LOCK_ERR, 1);
    int64_t n = platform::writeAt(handle_, at, buf, count);
    if (n != static_cast<int64_t>(count))
        fail(common::err::FILE_WRITE, 1, "numBytes:" + std::to_string(count));
    if (fence && !platform::unlockRange(handle_, at, count)) fail(common::err::FILE_UNLOCK_ERR, 2);
    if ((flags_ & kFlatWriteThrough) && !platform::flushFile(handle_))
        fail(common::err::FILE_WRITE, 2, "numBytes:" + std::to_string(count));
    // The offset moves only after the write, unlock and optional flush have all succeeded.
    seek_ += n;
}

void MainFileObj::vxLockFile() {
    MK_TRACE("MainFileObj::vxLockFile");
    // The whole-file lock is bytes 0-3; the offset is also reset to the start.
    vxSeek(0);
    LockWait wait;
    while (!platform::lockRange(handle_, 0, 4)) {
        if (!isLockConflict(platform::lastError())) fail(common::err::FILE_LOCK_ERR, 4);
        if (wait.expired()) fail(common::err::FILE_LOCK_TIMEOUT, 3);
        platform::sleepMillis(10);
    }
}

void MainFileObj::vxUnlockFile() {
    MK_TRACE("MainFileObj::vxUnlockFile");
    if (!platform::unlockRange(handle_, 0, 4)) fail(common::err::FILE_UNLOCK_ERR, 0);
}

void MainFileObj::vxClose() {
    MK_TRACE("MainFileObj::vxClose");
    platform::Handle h = handle_;
    // The handle is cleared before closing, so a failed close still leaves isOpen false and the
    // destructor will not close it again.
    handle_ = platform::kInvalidHandle;
    if (!platform::closeFile(h)) fail(common::err::FILE_CLOSE, 0);
}

int64_t MainFileObj::fileSize() {
    int64_t size = platform::fileSize(handle_);
    if (size < 0) fail(common::err::FILE_SIZE, 0);
    return size;
}

void MainFileObj::readBuffer(long recNo, void* buf) {
    MK_TRACE("MainFileObj::readBuffer");
    const uint32_t len = record_->length();
    // For example, header 0, record length 8 and record 3 give offset 16.
    const int64_t offset =
        static_cast<int64_t>(headerLength_) + static_cast<int64_t>(recNo - 1) * len;
    vxSeek(offset);
    int64_t n = vxRead(buf, len);
    // Zero bytes means the record starts at or past the end; a partial record is accepted and
    // zero-filled below.
    if (n == 0)
        fail(common::err::FILE_EOF, 0,
             "offset=" + std::to_string(offset) + ", recordLen=" + std::to_string(len));
    // A short last record reads as if the file were padded with zeros.
    std::memset(static_cast<uint8_t*>(buf) + n, 0, len - static_cast<size_t>(n));
}

void MainFileObj::writeBuffer(long recNo, const void* buf) {
    MK_TRACE("MainFileObj::writeBuffer");
    const uint32_t len = record_->length();
    vxSeek(static_cast<int64_t>(headerLength_) + static_cast<int64_t>(recNo - 1) * len);
    vxWrite(buf, len);
}

long MainFileObj::readRecord(long recNo, MainRecObj* rec) {
    MK_TRACE("MainFileObj::readRecord");
    MainRecObj* r = rec ? rec : record_.get();
    if (recNo == 0) recNo = current_ != 0 ? current_ : 1;
    readBuffer(recNo, r->buffer());
    // Only a read into the default record moves the current record.
    if (!rec) current_ = recNo;
    r->afterRead();
    return recNo;
}

void MainFileObj::writeRecord(long recNo, MainRecObj* rec) {
    MK_TRACE("MainFileObj::writeRecord");
    MainRecObj* r = rec ? rec : record_.get();
    if (recNo == 0) recNo = current_ != 0 ? current_ : 1;
    r->beforeWrite();
    writeBuffer(recNo, r->buffer());
}

long MainFileObj::lofRecordCount() {
    const int64_t size = fileSize() - static_cast<int64_t>(headerLength_);
    // A partial trailing record is not counted: 20 bytes of 8-byte records gives 2.
    return size <= 0 ? 0 : static_cast<long>(size / record_->length());
}

int MainFileObj::setIndex(int mode) {
    if (mode < 0 || mode > 3) fail(common::err::FILE_IDXVAL, 0, "idx=" + std::to_string(mode));
    int previous = index_;
    index_ = mode;
    return previous;
}

long MainFileObj::stepRecord(int direction) {
    MK_TRACE("MainFileObj::stepRecord");
    const long count = recordCount();
    // An empty file returns 0 and leaves current_ as it was.
    if (count == 0) return 0;
    long n = 0;
    int stride = 1;
    switch (direction) {
        case 0:
            n = 1;
            break;
        case 1:
            n = count, stride = -1;
            break;
        case 2:
            // Next and previous start from the ends when there is no current record yet.
            n = current_ == 0 ? 1 : current_ + 1;
            break;
        case 3:
            n = current_ == 0 ? count : current_ - 1, stride = -1;
            break;
        default:
            return 0;
    }
    // Deleted records are read, then passed over only when kFlatSkipDeleted is set; running past
    // either end returns 0 with current_ unchanged.
    for (; n >= 1 && n <= count; n += stride) {
        readBuffer(n, record_->buffer());
        if ((flags_ & kFlatSkipDeleted) && record_->isDeleted()) continue;
        current_ = n;
        record_->afterRead();
        return n;
    }
    return 0;
}

long MainFileObj::addRecord() {
    MK_TRACE("MainFileObj::addRecord");
    // Appends after the last whole record, so a partial tail is overwritten.
    long n = recordCount() + 1;
    writeRecord(n);
    current_ = n;
    recordAdded(n);
    return n;
}

}  // namespace data
