#include <windows.h>

#include <cstring>

#include "platform/fault.h"
#include "platform/map.h"
#include "platform/system.h"

namespace platform {
namespace {

// The widest view a process maps at once: a 32-bit process keeps most of
// its address space for everything else.
constexpr uint64_t kMaxMapped = sizeof(void*) >= 8 ? (uint64_t{1} << 40) : (uint64_t{1} << 28);

}  // namespace

bool FileMap::open(Handle h, uint64_t size) {
    close();
    if (size == 0 || size > kMaxMapped) return false;
    HANDLE mapping =
        CreateFileMappingW(LongToHandle(h), nullptr, PAGE_READONLY, static_cast<DWORD>(size >> 32),
                           static_cast<DWORD>(size), nullptr);
    if (mapping == nullptr) return false;
    void* p = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    if (p == nullptr) {
        CloseHandle(mapping);
        return false;
    }
    mapping_ = mapping;
    base_ = static_cast<const unsigned char*>(p);
    size_ = size;
    return true;
}

void FileMap::close() {
    if (base_ != nullptr) UnmapViewOfFile(base_);
    if (mapping_ != nullptr) CloseHandle(static_cast<HANDLE>(mapping_));
    base_ = nullptr;
    mapping_ = nullptr;
    size_ = 0;
}

// Windows refuses to cut a file short while a view of it is mapped, so a
// copy from the view needs no guard.
int64_t FileMap::read(uint64_t offset, void* buf, size_t n) const {
    if (fault::shouldFail(fault::Op::Read)) return -1;
    std::memcpy(buf, base_ + offset, n);
    return static_cast<int64_t>(n);
}

}  // namespace platform
