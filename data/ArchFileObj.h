// The archive file m7arch of billed fee and cost lines, kept in the
// settings' ARCHIVE_PATH directory. Variable-length records: DESCRIPTION
// (at most 5000 bytes) follows the 111-byte fixed part.
#pragma once

#include <cstdint>
#include <string>

#include "data/FileDefObject.h"
#include "data/KeyedFileObj.h"
#include "data/KeyedRecObj.h"

namespace data {

inline constexpr const char* kArchFileName = "m7arch";

class ArchRecObj : public KeyedRecObj {
  public:
    explicit ArchRecObj(KeyedFileObj* owner = nullptr);
    static FileDefObject& fileDef();
};

// Keys (all with duplicates): 1 CASE_ID + REC_TYPE; 2 BILL_STMT_NUMBER +
// CASE_ID; 3 REC_TYPE + TIMEKEEPER + DATE; 4 CASE_ID + REC_TYPE + PHASE_TASK;
// 5 DATE; 6 STATEMENT_DATE.
class ArchFileObj : public KeyedFileObj {
  public:
    // Opens archivePath() + "m7arch"; kOpenVariableLength is added to flags.
    explicit ArchFileObj(uint32_t flags = 0);
    ArchRecObj& record() { return static_cast<ArchRecObj&>(defaultRecord()); }

    // The archive's file name for an archive path: the path followed by
    // m7arch, nothing inserted between them.
    static std::string archiveFileName(const std::string& archivePath);
};

}  // namespace data
