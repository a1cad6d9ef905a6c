// The fuzz input: one flag byte, the data file's length (u32 little-endian),
// the data file, then the index file. Flag bit 0 asks the target to reseal
// the checksums of the data header and of every index page, so that mutations
// reach the checks behind them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "isam/Codec.h"
#include "isam/PageCache.h"
#include "platform/file.h"

namespace isam::fuzz {

inline bool writeWhole(const std::string& path, const uint8_t* p, size_t n) {
    platform::Handle h =
        platform::openFile(path, platform::Access::ReadWrite, platform::Disposition::CreateAlways);
    if (h == platform::kInvalidHandle) return false;
    bool ok = n == 0 || platform::writeAt(h, 0, p, n) == static_cast<int64_t>(n);
    platform::closeFile(h);
    return ok;
}

inline std::string readWhole(const std::string& path) {
    platform::Handle h =
        platform::openFile(path, platform::Access::Read, platform::Disposition::OpenExisting);
    std::string out;
    if (h == platform::kInvalidHandle) return out;
    int64_t size = platform::fileSize(h);
    out.resize(static_cast<size_t>(size > 0 ? size : 0));
    platform::readAt(h, 0, out.data(), out.size());
    platform::closeFile(h);
    return out;
}

// Recomputes the data header's and the index pages' checksums in place.
inline void reseal(uint8_t* dat, size_t datLen, uint8_t* idx, size_t idxLen) {
    if (datLen >= 16) {
        uint32_t len = loadLe32(dat + 12);
        if (len >= 8 && len <= datLen) storeLe32(dat + len - 4, checksum32(dat, len - 4));
    }
    if (idxLen >= 28) {
        uint64_t fileId = loadLe64(idx + 20);
        uint32_t seed = static_cast<uint32_t>(fileId ^ (fileId >> 32));
        for (size_t p = 0; (p + 1) * kPageSize <= idxLen; ++p)
            sealPage(idx + p * kPageSize, seed, static_cast<uint32_t>(p));
    }
}

}  // namespace isam::fuzz
