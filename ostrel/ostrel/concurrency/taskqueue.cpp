/*
 * Each queue operation holds the mutex. dequeue takes from the back of the fixed Array, so the
 * newest task leaves first.
 */
#include <ostrel/concurrency/taskqueue.h>

#include <mutex>

namespace ostrel {

namespace {

void callPlainFunction(void* context) {
    // The context is the plain function pointer that fromFunction stored.
    reinterpret_cast<void (*)()>(context)();
}

}  // namespace

TaskCallback TaskCallback::fromFunction(void (*function)()) {
    // A null function gives the empty callback, which does nothing when run.
    if (function == nullptr) return {};
    return {&callPlainFunction, reinterpret_cast<void*>(function)};
}

std::uint32_t TaskQueue::count() {
    std::lock_guard lock(mutex_);
    return tasks_.length();
}

bool TaskQueue::enqueue(const Task& task) {
    std::lock_guard lock(mutex_);
    if (tasks_.length() >= maxPending) return false;
    tasks_.append(task);
    return true;
}

Task TaskQueue::dequeue() {
    std::lock_guard lock(mutex_);
    if (tasks_.length() == 0) return Task{};
    const Task task = tasks_[tasks_.length() - 1];
    tasks_.removeBack(1);
    return task;
}

}  // namespace ostrel
