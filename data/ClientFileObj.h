// The client file m7client: the master list the rebuild walks in client-id
// order. Opening it also opens the note file m7note and the secondary client
// file m7secclt, so that all three exist whenever the client file is open.
#pragma once

#include <cstdint>
#include <memory>

#include "data/FileDefObject.h"
#include "data/KeyedFileObj.h"
#include "data/KeyedRecObj.h"

namespace data {

class NoteFileObj;
class SecClntFileObj;

inline constexpr const char* kClientFileName = "m7client";

class ClientRecObj : public KeyedRecObj {
  public:
    explicit ClientRecObj(KeyedFileObj* owner = nullptr);
    static FileDefObject& fileDef();
};

// Keys: 1 CASE_ID; 2 ALPHA_SEARCH + CASE_ID; 3 PRIM_ATTY + CASE_ID;
// 4 SEC_ATTY + CASE_ID; 5 ORIG_ATTY + CASE_ID; all unique.
class ClientFileObj : public KeyedFileObj {
  public:
    explicit ClientFileObj(uint32_t flags = 0);
    ~ClientFileObj() override;

    ClientRecObj& record() { return static_cast<ClientRecObj&>(defaultRecord()); }
    NoteFileObj& noteFile() { return *notes_; }
    SecClntFileObj& secClntFile() { return *secClients_; }

    // A restricted client (SENSITIVE_CASE) is valid only while the
    // sensitive-case bypass is on (start-up turns it on).
    bool isValidRecord() override;

  private:
    std::unique_ptr<NoteFileObj> notes_;
    std::unique_ptr<SecClntFileObj> secClients_;
};

}  // namespace data
