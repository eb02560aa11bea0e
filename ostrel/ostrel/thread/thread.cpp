#include <ostrel/thread/thread.h>

#include <ostrel/core/random.h>

#include <cstdio>
#include <exception>
#include <new>

namespace ostrel {

namespace {
// The state of the Thread whose callback this thread runs, while it runs it.
// Lets join recognise a call from the thread itself.
thread_local const void* runningState = nullptr;
}  // namespace

Thread::Thread(Callback callback, BoundTag) : state_(std::make_shared<State>()) {
    state_->callback = std::move(callback);
}

Thread::Thread(void (*function)()) : state_(std::make_shared<State>()) {
    state_->function = function;
    state_->callFunction = true;
}

Thread::~Thread() {
    // A finished thread is reaped; a running one is let go: it holds its own
    // reference to the state, so nothing it reads goes away with this object.
    // Run by the callback, this is the running case: the handle was stored
    // before the callback began, and the thread detaches itself.
    if (state_->running.load(std::memory_order_acquire))
        handle_.detach();
    else
        handle_.join();
}

bool Thread::start() {
    if (state_->running.load(std::memory_order_acquire)) {
        std::fputs("Thread.start: the thread is still running\n", stderr);
        return false;
    }
    handle_.join();
    state_->running.store(true, std::memory_order_release);
    auto* reference = new (std::nothrow) std::shared_ptr<State>(state_);
    if (!reference || !handle_.start(&Thread::threadEntry, reference)) {
        delete reference;
        state_->running.store(false, std::memory_order_release);
        std::fputs("Thread.start: the system could not create a thread\n", stderr);
        return false;
    }
    // The callback may have deleted this object already: nothing of it is read.
    return true;
}

void Thread::join() {
    if (runningState == state_.get()) return;
    handle_.join();
}

bool Thread::isRunning() const {
    return state_->running.load(std::memory_order_acquire);
}

void Thread::terminate() {
    std::fputs("Thread.terminate: forced termination is not supported; the thread runs on\n", stderr);
}

void Thread::threadEntry(void* raw) {
    auto* reference = static_cast<std::shared_ptr<State>*>(raw);
    const std::shared_ptr<State> state = std::move(*reference);
    delete reference;

    runningState = state.get();
    random::seedThreadGenerator();
    try {
        if (state->callFunction) {
            if (state->function) state->function();
        } else if (state->callback) {
            state->callback();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Thread: uncaught exception: %s\n", e.what());
    } catch (...) {
        std::fputs("Thread: uncaught exception of unknown type\n", stderr);
    }
    runningState = nullptr;
    state->running.store(false, std::memory_order_release);
}

int Mutex::lock() {
    mutex_.lock();
    return 0;
}

int Mutex::unlock() {
    mutex_.unlock();
    return 0;
}

}  // namespace ostrel
