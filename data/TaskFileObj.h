// The task file vxitask.dat (flat, 124-byte records). The program uses only
// its lock file vxilock.dat, which serialises the creation of missing keyed
// files between processes.
#pragma once

#include "data/DataFileObj.h"
#include "data/FileDefObject.h"
#include "data/MainRecObj.h"

namespace data {

class TaskRecObj : public MainRecObj {
  public:
    TaskRecObj();
    static const FileDefObject& fileDef();
};

class TaskFileObj : public DataFileObj {
  public:
    static constexpr const char* kFileName = "vxitask.dat";
    explicit TaskFileObj(uint32_t flags = kFlatDefault);
    TaskRecObj& record() { return static_cast<TaskRecObj&>(defaultRecord()); }
};

}  // namespace data
