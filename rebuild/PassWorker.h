// A thread that runs one task at a time for the thread that owns it: the
// owner hands a task over, goes on with work of its own, then waits for the
// task to finish. Whatever the task throws is thrown again in the owner when
// it waits, so that failures still reach the one error handler there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace rebuild {

class PassWorker {
  public:
    PassWorker();
    // Waits for a task that is running, then ends the thread.
    ~PassWorker();
    PassWorker(const PassWorker&) = delete;
    PassWorker& operator=(const PassWorker&) = delete;

    // Starts task; the previous one must have been waited for.
    void start(std::function<void()> task);
    // Waits at most ms milliseconds for the task to finish; true when it
    // has (or none was started). Throws what the task threw.
    bool waitFor(uint32_t ms);

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;  // the task handed over and not yet done
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace rebuild
