#pragma once
// Native threads and the recursive lock, the only place the library touches the
// system's thread interface. A port to another system replaces this header's
// implementation and the types below.

#include <pthread.h>

namespace ostrel::platform {

// One native thread. Empty until started; a started thread must be joined or
// detached exactly once (both leave the handle empty again).
class NativeThread {
public:
    using Entry = void (*)(void* argument);

    NativeThread() = default;
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    // Starts entry(argument) on a new thread with the default stack size. Returns
    // false, leaving the handle empty, when the system refuses to create it. The
    // entry begins only after start has stored the handle and is done with this
    // object, so the entry may delete the object that holds it (and detach the
    // handle from its own thread) at once; start touches nothing of it after
    // the entry may have begun.
    bool start(Entry entry, void* argument);
    // Waits without a time limit until the thread has ended. Returns at once for
    // an empty handle and when called from the thread itself (which would never end).
    void join();
    // Lets the thread run on unobserved; its resources go back when it ends. The
    // thread itself may call it.
    void detach();

    bool empty() const { return !hasThread_; }
    bool isCurrentThread() const;

private:
    pthread_t thread_{};
    bool hasThread_ = false;
};

// A lock that the thread holding it may take again (each lock needs its unlock).
// Not shared across processes.
class RecursiveMutex {
public:
    RecursiveMutex();
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock();
    void unlock();
    bool tryLock();

private:
    pthread_mutex_t mutex_;
};

}  // namespace ostrel::platform
