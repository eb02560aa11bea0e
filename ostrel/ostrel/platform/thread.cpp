#include <ostrel/platform/thread.h>

#include <ostrel/platform/crash.h>

#include <new>

namespace ostrel::platform {

namespace {

struct StartRecord {
    NativeThread::Entry entry;
    void* argument;
};

void* trampoline(void* raw) {
    StartRecord record = *static_cast<StartRecord*>(raw);
    delete static_cast<StartRecord*>(raw);
    prepareThreadForFatalFaults();
    record.entry(record.argument);
    return nullptr;
}

}  // namespace

bool NativeThread::start(Entry entry, void* argument) {
    if (hasThread_) return false;
    auto* record = new (std::nothrow) StartRecord{entry, argument};
    if (!record) return false;
    if (pthread_create(&thread_, nullptr, trampoline, record) != 0) {
        delete record;
        return false;
    }
    hasThread_ = true;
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
