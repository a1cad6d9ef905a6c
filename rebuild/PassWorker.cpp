/*
 * Runs handed-over tasks on one thread. start stores the task and sets busy_; loop takes it, runs
 * it with the mutex released, and clears busy_; waitFor blocks up to a timeout for that and
 * rethrows any failure the task left. All state is shared under mutex_ and signalled through
 * changed_.
 */
#include "rebuild/PassWorker.h"

#include <chrono>
#include <utility>

namespace rebuild {

PassWorker::PassWorker() : thread_([this] { loop(); }) {}

PassWorker::~PassWorker() {
    {
        std::unique_lock lock(mutex_);
        // A task already handed over still runs to its end before the thread is told to stop.
        changed_.wait(lock, [this] { return !busy_; });
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PassWorker::start(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        task_ = std::move(task);
        busy_ = true;
    }
    changed_.notify_all();
}

bool PassWorker::waitFor(uint32_t ms) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !busy_; }))
        return false;
    // exchange clears the stored failure, so it is thrown only once.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return true;
}

void PassWorker::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stop_; });
        if (!busy_) return;  // stopped with nothing to do
        std::function<void()> task = std::move(task_);
        // The lock is released while the task runs, so the owner can call waitFor meanwhile.
        lock.unlock();
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            // Carried over to the owner, which throws it again in waitFor.
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace rebuild
