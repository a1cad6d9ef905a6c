// The access object of one keyed data file (NAME.dat with its index
// NAME.idx). Several objects may open one file; each keeps its own position
// (an engine cursor), current key, key builder and saved sets.
//
// Failures of the engine go to the error handler with the file name and do
// not return. Operations that can find nothing return 0 (and 1 on success).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/FileDefObject.h"
#include "data/KeyBuilder.h"
#include "data/KeyedRecObj.h"
#include "isam/isam.h"

namespace data {

// Step directions of every stepping operation.
inline constexpr int kStepFirst = 0;
inline constexpr int kStepLast = 1;
inline constexpr int kStepNext = 2;
inline constexpr int kStepPrevious = 3;

// Search modes.
inline constexpr int kSearchEqual = 0;
inline constexpr int kSearchGreaterEqual = 1;

// Open flag: records carry variable text after the fixed part.
inline constexpr uint32_t kOpenVariableLength = 0x200;
// Open flag: for reading only (a missing file is still created first); any
// change fails and the file on disk is left exactly as it was. The mode of
// the first object that opens a file holds for every later one.
inline constexpr uint32_t kOpenReadOnly = 0x400;

class KeyedFileObj {
  public:
    // Opens (creating when missing) the file `name` of type `def` with a
    // plain KeyedRecObj as default record; for tools that handle any type.
    KeyedFileObj(FileDefObject& def, const std::string& name, uint32_t flags);
    virtual ~KeyedFileObj() noexcept(false);
    KeyedFileObj(const KeyedFileObj&) = delete;
    KeyedFileObj& operator=(const KeyedFileObj&) = delete;

    // Marks "no current record": the next step Next is First.
    virtual void resetPosition();
    // Access check of the current record; every record passes here.
    virtual bool isValidRecord() { return true; }

    // Makes key k current for searches, counts and steps; returns the
    // previous key number.
    int selectKey(int k);
    int currentKey() const { return key_; }

    // Makes saved-set slot n (0-9) active, taking a set number on first use.
    void changeSet(int n);

    // searchRecord.1: searches with the key builder's contents.
    int searchRecord(int mode, KeyedRecObj* rec = nullptr);
    // searchRecord.2: key in record layout (keyLen bytes, rest taken as NUL).
    int searchRecord(const void* key, size_t keyLen, int mode, KeyedRecObj* rec = nullptr);
    // Equal search on key 0; the current key is kept.
    int readSeqNo(uint32_t seqNo, KeyedRecObj* rec = nullptr);
    // _SEQUENCE_NO of the default record.
    uint32_t getCurrSeqNo() const;

    // Steps on the current key (no current record: Next = First,
    // Previous = Last). 1 with the record in the default record, 0 at the end.
    int stepRecord(int direction);
    // stepSet.1: the set prefix is the key builder's contents.
    int stepSet(int direction);
    // stepSet.2: records whose current key starts with the prefix.
    int stepSet(const void* prefix, size_t prefixLen, int direction);
    // Makes the current record the active set's position (prefixLen 0 = the
    // key builder's length).
    void positionSet(size_t prefixLen = 0);

    // Reads the current record (after positioning at offset when non-zero).
    // 0 when there is no record there.
    int readRecord(uint64_t offset = 0, KeyedRecObj* rec = nullptr);
    // Adds the default record; 0 when a unique key already exists.
    int addRecord();
    // Adds the default record keeping the _SEQUENCE_NO in its buffer instead
    // of taking the file's next number; 0 when that number or another unique
    // key already exists. A number out of range (0) fails like any failed add.
    // Later adds get numbers above every number kept.
    int addRecordKeepSeqNo();
    // updateRecord.1: rewrites the current record (after positioning at
    // offset when non-zero) from rec or the default record, under a record lock.
    int updateRecord(uint64_t offset = 0, KeyedRecObj* rec = nullptr);

    // Records in the file.
    int64_t recordCount();
    // Entries of the current key between two keys in record layout.
    int64_t recordCount(const void* lowKey, const void* highKey);
    uint64_t getCurrOffset();

    // Loads the whole current variable record into rec's variable buffer.
    void getVariableField(KeyedRecObj& rec);

    KeyBuilder& keyBuilder() { return *builder_; }
    KeyedRecObj& defaultRecord() { return *record_; }
    const KeyedRecObj& defaultRecord() const { return *record_; }
    const FileDefObject& fileDef() const { return def_; }
    const std::string& fileName() const { return name_; }
    uint32_t openFlags() const { return flags_; }
    bool hasCurrentRecord() const { return !noCurrent_; }
    // False when openFile had to create the file.
    bool fileExisted() const { return exists_; }
    // The status of this object's last engine call (what a raised error reports).
    const isam::Status& lastStatus() const { return status_; }

  protected:
    // For the billing file classes: they install their record, then open.
    explicit KeyedFileObj(FileDefObject& def);
    void setDefaultRecord(std::unique_ptr<KeyedRecObj> rec);
    void openFile(const std::string& name, uint32_t flags);

  private:
    void createFile();
    void setContext();
    // Adds the default record, keeping its _SEQUENCE_NO or taking the next.
    int addDefault(bool keepSeqNo);
    void lockDataRecord(uint64_t offset);
    void unlockDataRecord(uint64_t offset);
    // Raises code at location for this file with the status of the last
    // engine call (does not return).
    [[noreturn]] void fail(int code, int16_t location, const std::string& info = "");
    // Normalises text segments of a key of the current key and transforms it.
    void transform(const void* key, size_t keyLen, std::string* out);
    int activeSetNumber();
    void noteFound(bool found);

    FileDefObject& def_;
    std::string name_;
    uint32_t flags_ = 0;
    int key_ = 0;
    bool noCurrent_ = true;
    bool exists_ = false;
    bool open_ = false;
    int setSlots_[10] = {};      // 0 or a set number 1-100
    bool slotStarted_[10] = {};  // the set has a saved position
    int activeSlot_ = 0;
    uint64_t offset_ = 0;
    std::unique_ptr<isam::Cursor> cursor_;
    std::unique_ptr<KeyedRecObj> record_;
    std::unique_ptr<KeyBuilder> builder_;
    isam::Status status_;
};

}  // namespace data
