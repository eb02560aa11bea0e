#pragma once
// A count of pieces of work still to end, which a test waits for without polling.
// Share it through a shared_ptr with every piece that counts down: the last
// count may come from a thread that still runs after the test stopped waiting,
// and the count must outlive it. Header only, so that the engine's tests can
// use it too.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace testsupport {

class Countdown {
public:
    explicit Countdown(std::int64_t count) : left_(count) {}

    void countDown() {
        std::lock_guard lock(mutex_);
        if (--left_ == 0) reachedZero_.notify_all();
    }
    // True once the count has reached 0; false when `limit` passed before it did,
    // so that a fault fails the test instead of hanging it.
    bool wait(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return reachedZero_.wait_for(lock, limit, [this] { return left_ <= 0; });
    }
    std::int64_t left() {
        std::lock_guard lock(mutex_);
        return left_;
    }

private:
    std::mutex mutex_;
    std::condition_variable reachedZero_;
    std::int64_t left_;
};

}  // namespace testsupport
