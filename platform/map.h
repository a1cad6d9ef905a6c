// A read-only view of a whole file in memory, for files a program only
// reads: a read from it is a copy, not a system call. A file that another
// program cuts short while it is mapped (one that ignores the directory
// lock) reads as short, as readAt would, and never ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace platform {

class FileMap {
  public:
    FileMap() = default;
    ~FileMap() { close(); }
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    // Maps the first size bytes of the file open in h for reading. False
    // when it cannot be mapped (empty, too large for the address space, no
    // mapping service); the caller then reads with readAt.
    bool open(Handle h, uint64_t size);
    void close();
    bool mapped() const { return base_ != nullptr; }
    uint64_t size() const { return size_; }

    // Copies n bytes at offset (which lie within size()) into buf, with
    // readAt's results: n, fewer when the file has been cut short beneath
    // the map, or -1 with lastError() set.
    int64_t read(uint64_t offset, void* buf, size_t n) const;

  private:
    const unsigned char* base_ = nullptr;
    uint64_t size_ = 0;
    // The system's mapping object, where it has one besides the view.
    [[maybe_unused]] void* mapping_ = nullptr;
};

}  // namespace platform
