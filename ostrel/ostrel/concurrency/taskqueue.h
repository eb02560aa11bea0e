#pragma once
// Task: one callback to run on some thread. TaskQueue: a bounded, locked store of
// pending tasks (at most 64); the newest task comes out first.
//
// A task's callback is a plain {function, context} record, so tasks copy byte
// for byte and live in an Array. Whatever the context points to must outlive
// every copy of the task that may still run.

#include <ostrel/container/array.h>
#include <ostrel/thread/thread.h>

#include <cstdint>

namespace ostrel {

class ThreadPool;

// A function bound to its context. The empty callback (no function, no context)
// does nothing when called.
struct TaskCallback {
    void (*function)(void* context) = nullptr;
    void* context = nullptr;

    bool empty() const { return function == nullptr && context == nullptr; }
    void operator()() const {
        if (function) function(context);
    }

    // Calls object() when run; the object is referred to, not copied.
    template <class F>
    static TaskCallback bind(F& object) {
        return {[](void* c) { (*static_cast<F*>(c))(); }, &object};
    }
    // Calls (object.*Method)() when run.
    template <auto Method, class C>
    static TaskCallback bind(C& object) {
        return {[](void* c) { (static_cast<C*>(c)->*Method)(); }, &object};
    }
    // Wraps a plain function without arguments.
    static TaskCallback fromFunction(void (*function)());
};

struct Task {
    static constexpr std::int32_t stateRun = 0;   // a task to run
    static constexpr std::int32_t stateNone = 1;  // no task (what an empty queue hands out)

    std::int32_t state = stateNone;
    TaskCallback callback;

    void run() const { callback(); }
};

class TaskQueue {
public:
    static constexpr std::uint32_t maxPending = 64;

    TaskQueue() = default;
    // Pending tasks are dropped without running.
    virtual ~TaskQueue() = default;
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    virtual std::uint32_t count();
    // Keeps a copy of the task; false, keeping nothing, when 64 tasks are pending.
    virtual bool enqueue(const Task& task);
    // The task appended last, removed from the queue; a task of state stateNone
    // with an empty callback when the queue is empty.
    virtual Task dequeue();

private:
    // The pool takes a task and marks its worker busy under this lock, so that a
    // task is always either pending or in a busy worker's hands.
    friend class ThreadPool;

    Array<Task, 64> tasks_;
    Mutex mutex_;
};

}  // namespace ostrel
