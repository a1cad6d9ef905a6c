// The loop behind positioned reads and writes on every system: a system call
// may move fewer bytes than asked, so the rest is asked for again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::detail {

// Moves n bytes between buf and the file at offset in as many calls of
// step(fileOffset, pointer, count) as it takes. step returns the bytes it
// moved, 0 when no more can be moved (the end of the file, for a read), or
// -1 after recording a failure with setLastError. Returns the bytes moved,
// or -1.
template <typename Byte, typename Step>
int64_t transferAll(uint64_t offset, Byte* buf, size_t n, Step step) {
    size_t done = 0;
    while (done < n) {
        const int64_t moved = step(offset + done, buf + done, n - done);
        if (moved < 0) return -1;
        if (moved == 0) break;
        done += static_cast<size_t>(moved);
    }
    return static_cast<int64_t>(done);
}

}  // namespace platform::detail
