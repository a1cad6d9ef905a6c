/*
 * Gives access to one keyed engine file per name through a cursor, a default record and a
 * KeyBuilder. Every object of the same layout and name shares the open file id and a user count
 * kept in FileDefObject's open state. Opening creates a missing file under the task lock when the
 * engine may write, checks the stored layout, then selects key 1 or key 0. Searches, steps and set
 * walks transform their keys into the engine's form, read into a record buffer and keep the cursor
 * offset as the current position. Engine errors go through fail, which passes the last status to
 * raiseKeyedFileError.
 */
#include "data/KeyedFileObj.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/error.h"
#include "common/trace.h"
#include "data/EngineCalls.h"
#include "data/TaskFileObj.h"
#include "data/vxfile.h"
#include "data/vxkdfile.h"

namespace data {

namespace {

using common::kderr::FILE_ADD;
using common::kderr::FILE_CLOSE;
using common::kderr::FILE_COUNT;
using common::kderr::FILE_CREATE;
using common::kderr::FILE_LOCK_ERR;
using common::kderr::FILE_OPEN;
using common::kderr::FILE_READ;
using common::kderr::FILE_SEARCH;
using common::kderr::FILE_SETS;
using common::kderr::FILE_STEP;
using common::kderr::FILE_WRITE;

// Program-wide table of set numbers 1-100 handed to the engine's set
// operations; each KeyedFileObj slot holds one while the object lives.
constexpr int kSetNumbers = 100;
// Entry 0 is never used, because 0 means "no set number" in the slots.
bool gSetUsed[kSetNumbers + 1] = {};

int takeSetNumber() {
    for (int n = 1; n <= kSetNumbers; ++n)
        if (!gSetUsed[n]) {
            gSetUsed[n] = true;
            return n;
        }
    // Returning 0 when all 100 numbers are taken makes changeSet report FILE_SETS.
    return 0;
}

isam::StepDir toStepDir(int direction) {
    return static_cast<isam::StepDir>(direction);
}

// Holds the task-file lock for as long as it lives.
class TaskLock {
  public:
    // The lock is taken in the constructor and released when the object goes out of scope.
    TaskLock() { task_.lockRecord(); }
    ~TaskLock() noexcept(false) { task_.unlockRecord(); }

  private:
    TaskFileObj task_;
};

}  // namespace

KeyedFileObj::KeyedFileObj(FileDefObject& def)
    : def_(def),
      cursor_(std::make_unique<isam::Cursor>()),
      builder_(std::make_unique<KeyBuilder>(def)) {}

KeyedFileObj::KeyedFileObj(FileDefObject& def, const std::string& name, uint32_t flags)
    : KeyedFileObj(def) {
    // The default record is bound to this object and is the buffer that steps, adds and calls
    // without a record use.
    setDefaultRecord(std::make_unique<KeyedRecObj>(def, this));
    openFile(name, flags);
}

KeyedFileObj::~KeyedFileObj() noexcept(false) {
    MK_TRACE("KeyedFileObj::~KeyedFileObj");
    // Set numbers are released before the open check, so an object whose file never opened gives
    // its numbers back too.
    for (int& n : setSlots_) {
        if (n != 0) gSetUsed[n] = false;
        n = 0;
    }
    if (!open_) return;
    open_ = false;
    if (!databaseInitialized()) {
        // The engine's shut-down has closed every file already.
        def_.forgetOpenState(name_);
        return;
    }
    cursor_->close();
    FileDefObject::OpenFile& state = def_.openState(name_);
    // Only the last user closes the engine file; earlier users leave it open for the others
    // sharing state.id.
    if (--state.users <= 0) {
        status_ = engine().closeFile(state.id);
        def_.forgetOpenState(name_);
        if (!status_.ok()) fail(FILE_CLOSE, 1);
    }
}

void KeyedFileObj::setDefaultRecord(std::unique_ptr<KeyedRecObj> rec) {
    record_ = std::move(rec);
}

void KeyedFileObj::fail(int code, int16_t location, const std::string& info) {
    raiseKeyedFileError(code, location, name_, status_, info);
}

void KeyedFileObj::openFile(const std::string& name, uint32_t flags) {
    MK_TRACE("KeyedFileObj::openFile");
    name_ = name;
    flags_ = flags;
    FileDefObject::OpenFile& state = def_.openState(name_);
    // Only the first user of a name opens the engine file; later users reuse its id and are
    // counted.
    if (state.users == 0) {
        // Read-only use creates nothing: a missing file fails to open.
        exists_ = true;
        // When the engine is read-only, the existence check is skipped and exists_ stays true.
        if (!engine().readOnly()) {
            // Another process may be creating the same file at this moment.
            TaskLock lock;
            exists_ = fileExists(name_ + ".dat");
            if (!exists_) {
                // An index left without its data file is removed before the file is created.
                vxremove(name_ + ".idx");
                createFile();
            }
        }
        isam::FileId id = -1;
        isam::FileSpec fileDesc;
        // The engine fills fileDesc with the stored layout, which the check below compares with
        // this one.
        status_ = engine().openFile(name_, &id, &fileDesc, (flags & kOpenReadOnly) != 0);
        if (!status_.ok()) fail(FILE_OPEN, 1);
        // A file of another layout must never be read as this one.
        if (fileDesc.recordLength != def_.recordLength() ||
            fileDesc.keys.size() != static_cast<size_t>(def_.keyCount())) {
            (void)engine().closeFile(id);
            // Forgetting the state lets a later open of this name start again from zero users.
            def_.forgetOpenState(name_);
            fail(FILE_OPEN, 1,
                 "record length " + std::to_string(fileDesc.recordLength) + " and " +
                     std::to_string(fileDesc.keys.size()) + " keys, expected " +
                     std::to_string(def_.recordLength()) + " and " +
                     std::to_string(def_.keyCount()));
        }
        // The id is stored only after the layout check has passed.
        state.id = id;
    } else {
        exists_ = true;
    }
    status_ = cursor_->open(engine(), state.id);
    if (!status_.ok()) {
        // For a first user, the engine file is closed again so that no state is left holding an id
        // with no users.
        if (state.users == 0) {
            (void)engine().closeFile(state.id);
            def_.forgetOpenState(name_);
        }
        fail(FILE_OPEN, 2);
    }
    // The count rises only after the cursor opened, so a failed open leaves it unchanged.
    ++state.users;
    open_ = true;
    // Starts on the first set when the layout has sets, otherwise on the serial key 0.
    selectKey(def_.keyCount() > 1 ? 1 : 0);
}

void KeyedFileObj::createFile() {
    MK_TRACE("KeyedFileObj::createFile");
    status_ = engine().createFile(name_, def_.fileSpec());
    if (!status_.ok()) fail(FILE_CREATE, 1);
}

void KeyedFileObj::setContext() {
    // Every positioned call checks this first, so using an unopened object fails with FILE_READ.
    if (!open_ || !cursor_->isOpen()) fail(FILE_READ, 0, "no position context");
}

void KeyedFileObj::resetPosition() {
    noCurrent_ = true;
    offset_ = 0;
}

int KeyedFileObj::selectKey(int k) {
    // A bad key number is a program error and aborts. The previous key is returned so callers can
    // restore it, as readSeqNo does.
    if (k < 0 || k >= def_.keyCount()) layoutError(name_ + ": no key " + std::to_string(k));
    int previous = key_;
    key_ = k;
    builder_->attach(k);
    return previous;
}

void KeyedFileObj::changeSet(int n) {
    MK_TRACE("KeyedFileObj::changeSet");
    // Each object has ten slots, numbered 0 to 9.
    if (n < 0 || n >= 10) fail(FILE_SETS, 0, "setNo:" + std::to_string(n));
    if (setSlots_[n] == 0) {
        setSlots_[n] = takeSetNumber();
        if (setSlots_[n] == 0) fail(FILE_SETS, 0, "setNo:" + std::to_string(n));
        // A new slot counts as not started, so its first stepSet starts with setFirst or setLast.
        slotStarted_[n] = false;
    }
    activeSlot_ = n;
}

int KeyedFileObj::activeSetNumber() {
    // The active slot takes a set number lazily, on its first use.
    if (setSlots_[activeSlot_] == 0) changeSet(activeSlot_);
    return setSlots_[activeSlot_];
}

void KeyedFileObj::transform(const void* key, size_t keyLen, std::string* out) {
    // Uses the packed key because keys built by KeyBuilder have their segments end to end. Shorter
    // input is padded with zeros and longer input is cut to the key length.
    const isam::KeyDef& kd = def_.packedKey(key_);
    const size_t total = kd.length();
    std::vector<uint8_t> in(total, 0);
    std::memcpy(in.data(), key, std::min(keyLen, total));
    // Text segments count up to their first NUL; what follows is padding.
    size_t pos = 0;
    for (const isam::Segment& seg : kd.segments) {
        if (seg.mode == isam::SegmentMode::Text) {
            size_t n = strnlen(reinterpret_cast<const char*>(in.data() + pos), seg.length);
            // For example, "AB\0xy" in a 5-byte text segment becomes "AB\0\0\0", so the bytes
            // after the NUL never change the order.
            std::memset(in.data() + pos + n, 0, seg.length - n);
        }
        pos += seg.length;
    }
    out->assign(total, '\0');
    isam::Status transformed = isam::transformKey(kd, in.data(), out->data());
    if (!transformed.ok()) {
        status_ = std::move(transformed);
        fail(common::kderr::GET_KEY, 0);
    }
}

void KeyedFileObj::noteFound(bool found) {
    if (found) {
        noCurrent_ = false;
        offset_ = cursor_->offset();
    } else {
        resetPosition();
    }
}

int KeyedFileObj::searchRecord(int mode, KeyedRecObj* rec) {
    MK_TRACE("KeyedFileObj::searchRecord.1");
    return searchRecord(builder_->data(), builder_->length(), mode, rec);
}

int KeyedFileObj::searchRecord(const void* key, size_t keyLen, int mode, KeyedRecObj* rec) {
    MK_TRACE("KeyedFileObj::searchRecord.2");
    setContext();
    // The index is the mode: 0 equal, 1 greater or equal, 2 greater, 3 less or equal, 4 less. The
    // range check below comes before the table is indexed.
    static const isam::FindMode kModes[] = {isam::FindMode::Equal, isam::FindMode::GreaterEqual,
                                            isam::FindMode::Greater, isam::FindMode::LessEqual,
                                            isam::FindMode::Less};
    ++engineCalls().finds;
    if (mode < 0 || mode > 4) fail(FILE_SEARCH, 0, "mode:" + std::to_string(mode));
    std::string tkey;
    transform(key, keyLen, &tkey);
    // A null rec means the default record.
    KeyedRecObj& target = rec ? *rec : *record_;
    status_ = cursor_->find(key_, tkey.data(), kModes[mode], target.buffer());
    // Not finding a key is no error: the position is cleared and 0 is returned.
    if (status_ == isam::kNotFound) {
        resetPosition();
        return 0;
    }
    if (!status_.ok()) fail(FILE_SEARCH, 0);
    target.dropVariableText();
    // The cursor offset becomes the current position for later reads and updates.
    noteFound(true);
    return 1;
}

int KeyedFileObj::readSeqNo(uint32_t seqNo, KeyedRecObj* rec) {
    MK_TRACE("KeyedFileObj::readSeqNo");
    // The 4 bytes of seqNo form the whole serial key. The previous key is restored after the
    // search, found or not.
    const int previous = selectKey(0);
    int found = searchRecord(&seqNo, sizeof seqNo, kSearchEqual, rec);
    selectKey(previous);
    return found;
}

uint32_t KeyedFileObj::getCurrSeqNo() const {
    return record_->seqNo();
}

int KeyedFileObj::stepRecord(int direction) {
    MK_TRACE("KeyedFileObj::stepRecord");
    setContext();
    ++engineCalls().steps;
    // With no current record, next turns into first and previous into last.
    if (noCurrent_ && direction == kStepNext) direction = kStepFirst;
    if (noCurrent_ && direction == kStepPrevious) direction = kStepLast;
    // Step into a scratch buffer so that the record stays as it was at the end.
    std::vector<uint8_t> buf(record_->length());
    status_ = cursor_->step(key_, toStepDir(direction), buf.data());
    // Unlike a failed search, running off the end keeps the current position.
    if (status_ == isam::kNotFound) return 0;
    if (!status_.ok()) fail(FILE_STEP, 0);
    std::memcpy(record_->buffer(), buf.data(), buf.size());
    record_->dropVariableText();
    noteFound(true);
    return 1;
}

int KeyedFileObj::stepSet(int direction) {
    MK_TRACE("KeyedFileObj::stepSet.1");
    return stepSet(builder_->data(), builder_->length(), direction);
}

int KeyedFileObj::stepSet(const void* prefix, size_t prefixLen, int direction) {
    MK_TRACE("KeyedFileObj::stepSet.2");
    setContext();
    const int setNo = activeSetNumber();
    bool& started = slotStarted_[activeSlot_];
    // A slot that has not been started yet also begins with first or last, even when a current
    // record exists.
    if ((noCurrent_ || !started) && direction == kStepNext) direction = kStepFirst;
    if ((noCurrent_ || !started) && direction == kStepPrevious) direction = kStepLast;
    std::vector<uint8_t> buf(record_->length());
    if (direction == kStepFirst || direction == kStepLast) {
        ++engineCalls().setStarts;
        std::string tprefix;
        transform(prefix, prefixLen, &tprefix);
        // The prefix given to the engine never exceeds the transformed key length.
        const size_t len = std::min(prefixLen, tprefix.size());
        status_ = direction == kStepFirst
                      ? cursor_->setFirst(setNo, key_, tprefix.data(), len, buf.data())
                      : cursor_->setLast(setNo, key_, tprefix.data(), len, buf.data());
        started = true;
    } else {
        ++engineCalls().setSteps;
        status_ = direction == kStepNext ? cursor_->setNext(setNo, buf.data())
                                         : cursor_->setPrev(setNo, buf.data());
    }
    if (status_ == isam::kNotFound) return 0;
    // An engine kBadArgument is reported as a set error naming the set number.
    if (status_ == isam::kBadArgument) fail(FILE_SETS, 0, "setNo:" + std::to_string(setNo));
    if (!status_.ok()) fail(FILE_STEP, 0);
    std::memcpy(record_->buffer(), buf.data(), buf.size());
    record_->dropVariableText();
    noteFound(true);
    return 1;
}

void KeyedFileObj::positionSet(size_t prefixLen) {
    MK_TRACE("KeyedFileObj::positionSet");
    setContext();
    const int setNo = activeSetNumber();
    ++engineCalls().setPositions;
    // A prefixLen of 0 means everything appended to the builder so far.
    if (prefixLen == 0) prefixLen = builder_->length();
    std::string tprefix;
    transform(builder_->data(), prefixLen, &tprefix);
    status_ =
        cursor_->positionSet(setNo, key_, tprefix.data(), std::min(prefixLen, tprefix.size()));
    if (!status_.ok()) fail(FILE_SETS, 0, "setNo:" + std::to_string(setNo));
    // Marking the slot started makes the next stepSet continue from this position instead of
    // starting again.
    slotStarted_[activeSlot_] = true;
}

int KeyedFileObj::readRecord(uint64_t offset, KeyedRecObj* rec) {
    MK_TRACE("KeyedFileObj::readRecord");
    setContext();
    // An offset of 0 reads the current record without moving the cursor.
    if (offset != 0) {
        status_ = cursor_->positionAt(offset);
        if (!status_.ok()) fail(FILE_READ, 1, "offset:" + std::to_string(offset));
    }
    ++engineCalls().reads;
    KeyedRecObj& target = rec ? *rec : *record_;
    status_ = cursor_->readCurrent(target.buffer());
    // When there is no record, 0 is returned and the position is left as it was.
    if (status_ == isam::kNoRecord || status_ == isam::kNoCurrentRecord) return 0;
    if (!status_.ok()) fail(FILE_READ, 2);
    target.dropVariableText();
    noteFound(true);
    return 1;
}

int KeyedFileObj::addRecord() {
    MK_TRACE("KeyedFileObj::addRecord");
    return addDefault(false);
}

int KeyedFileObj::addRecordKeepSeqNo() {
    MK_TRACE("KeyedFileObj::addRecordKeepSeqNo");
    return addDefault(true);
}

int KeyedFileObj::addDefault(bool keepSeqNo) {
    setContext();
    ++engineCalls().adds;
    KeyedRecObj& rec = *record_;
    const size_t fixed = rec.length();
    // The engine numbers the record itself unless the buffer's number is to
    // be kept; a kept 0 is refused by the engine like any bad number.
    const uint32_t seqNo = rec.seqNo();
    auto add = [&](uint8_t* whole, size_t len) {
        return keepSeqNo ? cursor_->addWithSerial(whole, len, seqNo) : cursor_->add(whole, len);
    };
    if (def_.variableTextLength() == 0) {
        status_ = add(rec.buffer(), fixed);
    } else {
        // Fixed part followed by the text set on the record.
        std::vector<uint8_t>& var = rec.variableBuffer();
        // variableRecordLength counts the fixed part too. For example, fixed 27 and a variable
        // length of 127 give 100 bytes of text, taken from offset 27 of the variable buffer.
        const size_t textLen =
            rec.variableRecordLength() > fixed ? rec.variableRecordLength() - fixed : 0;
        std::vector<uint8_t> whole(fixed + textLen);
        std::memcpy(whole.data(), rec.buffer(), fixed);
        if (textLen) std::memcpy(whole.data() + fixed, var.data() + fixed, textLen);
        status_ = add(whole.data(), whole.size());
        // Copying the prefix back puts the sequence number the engine wrote into the record's own
        // buffer.
        if (status_.ok()) std::memcpy(rec.buffer(), whole.data(), kSystemPrefixLength);
    }
    // A duplicate key is returned as 0 for the caller to handle, not raised as an error.
    if (status_ == isam::kDuplicateKey) return 0;
    if (!status_.ok()) fail(FILE_ADD, 0);
    noteFound(true);
    return 1;
}

void KeyedFileObj::lockDataRecord(uint64_t offset) {
    status_ = cursor_->lockRecord(offset);
    if (!status_.ok()) fail(FILE_LOCK_ERR, 0);
}

void KeyedFileObj::unlockDataRecord(uint64_t offset) {
    status_ = cursor_->unlockRecord(offset);
    // Unlocking a record whose lock is not held is accepted.
    if (!status_.ok() && status_ != isam::kLockNotHeld) fail(FILE_LOCK_ERR, 0);
}

int KeyedFileObj::updateRecord(uint64_t offset, KeyedRecObj* rec) {
    MK_TRACE("KeyedFileObj::updateRecord.1");
    setContext();
    if (offset != 0) {
        status_ = cursor_->positionAt(offset);
        if (!status_.ok()) fail(FILE_READ, 0, "offset:" + std::to_string(offset));
    }
    ++engineCalls().rewrites;
    KeyedRecObj& source = rec ? *rec : *record_;
    const size_t fixed = source.length();
    std::vector<uint8_t> whole(source.buffer(), source.buffer() + fixed);
    if (def_.variableTextLength() != 0) {
        // Keep the stored text unless the record carries one of its own.
        if (source.variableRecordLength() == 0) getVariableField(source);
        const size_t len = source.variableRecordLength();
        // Only the text after the fixed part is appended, because the fixed part comes from the
        // record buffer.
        if (len > fixed)
            whole.insert(whole.end(), source.variableBuffer().begin() + fixed,
                         source.variableBuffer().begin() + len);
    }
    // The record is locked at its offset for the rewrite.
    const uint64_t at = cursor_->offset();
    lockDataRecord(at);
    status_ = cursor_->rewrite(whole.data(), whole.size());
    if (!status_.ok()) fail(FILE_WRITE, 0);
    unlockDataRecord(at);
    // When the rewrite leaves the cursor at another offset, that offset is unlocked as well.
    if (cursor_->offset() != at) unlockDataRecord(cursor_->offset());
    noteFound(true);
    return 1;
}

int64_t KeyedFileObj::recordCount() {
    MK_TRACE("KeyedFileObj::recordCount");
    setContext();
    ++engineCalls().counts;
    int64_t n = 0;
    status_ = cursor_->countRecords(&n);
    if (!status_.ok()) fail(FILE_COUNT, 0);
    return n;
}

int64_t KeyedFileObj::recordCount(const void* lowKey, const void* highKey) {
    MK_TRACE("KeyedFileObj::recordCount");
    setContext();
    // Both keys are read over the full length of the current key in record layout.
    const size_t len = def_.key(key_).length();
    std::string tlow, thigh;
    transform(lowKey, len, &tlow);
    transform(highKey, len, &thigh);
    ++engineCalls().counts;
    int64_t n = 0;
    status_ = cursor_->countKeys(key_, tlow.data(), thigh.data(), &n);
    if (!status_.ok()) fail(FILE_COUNT, 0);
    return n;
}

uint64_t KeyedFileObj::getCurrOffset() {
    setContext();
    return cursor_->offset();
}

void KeyedFileObj::getVariableField(KeyedRecObj& rec) {
    MK_TRACE("KeyedFileObj::getVariableField");
    setContext();
    std::vector<uint8_t>& buf = rec.variableBuffer();
    size_t len = 0;
    status_ = cursor_->currentLength(&len);
    if (status_.ok()) {
        // For example, a current length of 150 and a fixed part of 27 give 178 zeroed bytes.
        // readVariable then sets len to the length it read.
        buf.assign(len + 1 + rec.length(), 0);
        status_ = cursor_->readVariable(buf.data(), buf.size(), &len);
    }
    if (status_ == isam::kNoRecord || status_ == isam::kNoCurrentRecord) {
        buf.clear();
        // With no current record, the text is cleared and its length set to 0, so nothing stale is
        // kept.
        rec.setVariableRecordLength(0);
        return;
    }
    if (!status_.ok()) fail(FILE_READ, 0);
    rec.setVariableRecordLength(len);
}

}  // namespace data
