#pragma once
// Thread: runs one callback on a new thread, with start, join, isRunning and
// terminate. The running thread keeps its own copy of the callback (captures
// and all) and of the running flag, so deleting a Thread whose thread still
// runs never leaves that thread reading freed memory; such a thread runs on
// unobserved.
//
// Who may delete a Thread, and when:
// - Its owner, on another thread, at any time: a finished thread is reaped; a
//   running one is let go (detached) and runs on to its end, when its resources
//   go back. What the callback reaches through its captures must outlive the run.
// - Its own callback, at any moment, even before start() has returned on the
//   creating thread: start() writes nothing to the object once the callback
//   may run, and the thread is let go, never leaked. The callback runs on to
//   its end; it only must not touch the deleted object again. A job that owns
//   its thread and ends by deleting itself is written so:
//       struct Job {
//           ostrel::Thread thread{[this] { run(); delete this; }};
//           void run();
//       };
//       (new Job)->thread.start();
//   Once started, such a Thread belongs to its callback: no other thread calls
//   anything of it, join and isRunning included, not even start()'s caller after
//   start() has returned. Wait for such work by what it reports (a count, a
//   message), not through the Thread.
// From its own callback, join() returns at once, isRunning() is true and a
// second start() is refused.

#include <ostrel/platform/thread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ostrel {

class Thread {
public:
    using Callback = std::function<void()>;

    // A callback bound to its context (any function object without arguments).
    template <class F>
    requires std::is_invocable_v<F&>
    explicit Thread(F&& callback) : Thread(Callback(std::forward<F>(callback)), BoundTag{}) {}
    // A plain function without arguments.
    explicit Thread(void (*function)());
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the callback on a new thread. A thread of an earlier start that has
    // ended is reaped first. Refused (false) while the earlier thread still runs,
    // so two threads never run one callback at once, and when the system cannot
    // create a thread (isRunning then stays false and join returns at once).
    // After a true result it touches nothing of the object, which the callback
    // may already have deleted.
    virtual bool start();
    // Waits without a time limit until the thread has ended; returns at once when
    // nothing was started or when called from the thread itself.
    virtual void join();
    // True from a successful start until the callback has returned. Safe to call
    // from any thread; a false result makes everything the callback wrote visible.
    virtual bool isRunning() const;
    // Forced termination leaves locks held and memory half-written, so it is not
    // offered: the call reports that and returns. Threads end by returning.
    virtual void terminate();

    // Calls the plain function or the bound callback; the body of every thread.
    // Seeds the thread's random generator first, and catches and reports anything
    // the callback throws, so that no exception leaves a thread.
    static void threadEntry(void* state);

private:
    struct BoundTag {};
    Thread(Callback callback, BoundTag);

    struct State {
        Callback callback;
        void (*function)() = nullptr;
        bool callFunction = false;
        std::atomic<bool> running{false};
    };

    std::shared_ptr<State> state_;
    platform::NativeThread handle_;
};

// The library's lock, recursive for the thread that holds it. Every operation
// returns 0. The lock exists from construction to destruction; init and destroy
// are kept for callers that pair them explicitly.
class Mutex {
public:
    int init() { return 0; }
    int lock();
    int unlock();
    int destroy() { return 0; }

private:
    platform::RecursiveMutex mutex_;
};

}  // namespace ostrel
