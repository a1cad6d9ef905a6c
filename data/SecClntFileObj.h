// The secondary client file m7secclt: the users allowed to see a restricted
// client. USER_ID is stored scrambled by asciiToEncrypt over its 9 bytes.
#pragma once

#include <cstdint>

#include "data/FileDefObject.h"
#include "data/KeyedFileObj.h"
#include "data/KeyedRecObj.h"

namespace data {

inline constexpr const char* kSecClntFileName = "m7secclt";

class SecClntRecObj : public KeyedRecObj {
  public:
    explicit SecClntRecObj(KeyedFileObj* owner = nullptr);
    static FileDefObject& fileDef();
};

// Key 1: CASE_ID + USER_ID, unique.
class SecClntFileObj : public KeyedFileObj {
  public:
    explicit SecClntFileObj(uint32_t flags = 0);
    SecClntRecObj& record() { return static_cast<SecClntRecObj&>(defaultRecord()); }
};

}  // namespace data
