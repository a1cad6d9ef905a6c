#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/fault.h"
#include "platform/map.h"
#include "platform/system.h"

namespace platform {
namespace {

// A page of a mapped file that has been cut short raises SIGBUS when it is
// touched. A copy from a map runs under a guard of its thread: the handler
// jumps back out of the copy, which then reports a short read. A SIGBUS
// elsewhere gets the action it had before.
thread_local sigjmp_buf* volatile t_guard = nullptr;
struct sigaction g_before;

void onBusError(int signal, siginfo_t* info, void* context) {
    if (t_guard != nullptr) siglongjmp(*t_guard, 1);
    sigaction(SIGBUS, &g_before, nullptr);
    // Returning runs the faulting access again, now under the old action.
    (void)signal;
    (void)info;
    (void)context;
}

void installGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = &onBusError;
        // Not blocked while handled: the jump out does not restore the mask.
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGBUS, &sa, &g_before);
    });
}

// The widest view a process maps at once: a 32-bit process keeps most of
// its address space for everything else.
constexpr uint64_t kMaxMapped = sizeof(void*) >= 8 ? (uint64_t{1} << 40) : (uint64_t{1} << 28);

}  // namespace

bool FileMap::open(Handle h, uint64_t size) {
    close();
    if (size == 0 || size > kMaxMapped) return false;
    void* p = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, h, 0);
    if (p == MAP_FAILED) return false;
    installGuard();
    base_ = static_cast<const unsigned char*>(p);
    size_ = size;
    return true;
}

void FileMap::close() {
    if (base_ != nullptr) ::munmap(const_cast<unsigned char*>(base_), static_cast<size_t>(size_));
    base_ = nullptr;
    size_ = 0;
}

int64_t FileMap::read(uint64_t offset, void* buf, size_t n) const {
    if (fault::shouldFail(fault::Op::Read)) return -1;
    sigjmp_buf here;
    if (sigsetjmp(here, 0) != 0) {
        t_guard = nullptr;
        return 0;  // the file ends before these bytes now
    }
    // The fences keep the copy between setting and clearing the guard: the
    // compiler sees no reader of the guard in between but the handler.
    t_guard = &here;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(buf, base_ + offset, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = nullptr;
    return static_cast<int64_t>(n);
}

}  // namespace platform
