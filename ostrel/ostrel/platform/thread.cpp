#include <ostrel/platform/thread.h>

#include <ostrel/platform/crash.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace ostrel::platform {

namespace {

// What the new thread needs to begin, shared by the creating thread and the new
// one. The new thread waits at the gate until start has stored the handle: the
// entry may delete the object that holds the NativeThread at once (a job that
// owns its thread and deletes itself when done), so every write to it must be
// done before the entry runs. Each side lets go of the record once; the last
// frees it.
struct StartRecord {
    NativeThread::Entry entry;
    void* argument;
    std::atomic<std::uint32_t> open{0};
    std::atomic<std::uint32_t> holders{2};
};

void letGo(StartRecord* record) {
    if (record->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
}

void* trampoline(void* raw) {
    auto* record = static_cast<StartRecord*>(raw);
    record->open.wait(0, std::memory_order_acquire);
    const NativeThread::Entry entry = record->entry;
    void* const argument = record->argument;
    letGo(record);
    prepareThreadForFatalFaults();
    entry(argument);
    return nullptr;
}

}  // namespace

bool NativeThread::start(Entry entry, void* argument) {
    if (hasThread_) return false;
    auto* record = new (std::nothrow) StartRecord{entry, argument};
    if (!record) return false;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, trampoline, record) != 0) {
        delete record;
        return false;
    }
    thread_ = thread;
    hasThread_ = true;
    // From here on the entry may run and delete this object: nothing of it is
    // touched again.
    record->open.store(1, std::memory_order_release);
    record->open.notify_one();
    letGo(record);
    return true;
}

void NativeThread::join() {
    if (!hasThread_ || isCurrentThread()) return;
    pthread_join(thread_, nullptr);
    hasThread_ = false;
}

void NativeThread::detach() {
    if (!hasThread_) return;
    pthread_detach(thread_);
    hasThread_ = false;
}

bool NativeThread::isCurrentThread() const {
    return hasThread_ && pthread_equal(thread_, pthread_self()) != 0;
}

RecursiveMutex::RecursiveMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

RecursiveMutex::~RecursiveMutex() {
    pthread_mutex_destroy(&mutex_);
}

void RecursiveMutex::lock() {
    pthread_mutex_lock(&mutex_);
}

void RecursiveMutex::unlock() {
    pthread_mutex_unlock(&mutex_);
}

bool RecursiveMutex::tryLock() {
    return pthread_mutex_trylock(&mutex_) == 0;
}

}  // namespace ostrel::platform
