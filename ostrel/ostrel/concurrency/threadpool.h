#pragma once
// ThreadPool: a fixed set of worker threads that run the tasks submitted to the
// pool's queue. When the queue is full, submit runs the task on the calling
// thread at once. Destroying the pool lets every worker finish the task in hand,
// joins it and drops the tasks still queued.
//
// An idle worker sleeps until a task is submitted or the pool shuts down; it
// does not occupy a processor.
//
// A task may delete what it runs for (its context), submit more tasks, and
// delete its pool. The pool's destructor then runs on the task's own worker,
// which cannot wait for itself: the other workers finish their tasks and are
// joined, the pending tasks are dropped, and the task's worker is let go, its
// thread ending once the task returns. Such a task touches nothing of the pool
// afterwards, and nobody else deletes the pool. A task never deletes a worker
// (the pool owns them) and never waits for its own pool's tasksDone(), which
// stays false while the task runs.

#include <ostrel/concurrency/taskqueue.h>
#include <ostrel/container/array.h>
#include <ostrel/thread/thread.h>

#include <atomic>
#include <cstdint>

namespace ostrel {

class WorkerThread : public Thread {
public:
    // Not started: the pool starts it once constructed.
    explicit WorkerThread(ThreadPool& pool);

    // True while the worker runs a task.
    virtual bool busy() const;
    // Takes and runs the pool's tasks until the pool stops running.
    virtual void body();

private:
    friend class ThreadPool;

    ThreadPool& pool_;
    std::atomic<bool> busy_{false};
};

class ThreadPool {
public:
    // A pool of `workers` started worker threads (none for 0).
    explicit ThreadPool(std::uint32_t workers);
    virtual ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues a task of state Task::stateRun with the callback, or runs it here
    // and now when 64 tasks are pending. Returns the task.
    virtual Task submit(TaskCallback callback);
    virtual Task submit(void (*function)());
    // The newest pending task (of state Task::stateNone when none is pending).
    virtual Task takeTask();
    virtual bool running() const;
    // False while a task is pending or a worker runs one. Once it is true, the
    // effects of every task that has run are visible to the caller.
    virtual bool tasksDone();

private:
    friend class WorkerThread;

    // Takes a task and, when there is one, marks the worker busy in the same
    // step under the queue's lock, so tasksDone never misses a task in transit.
    Task takeTaskFor(WorkerThread& worker);
    // Blocks until the wake-up count differs from `seen`.
    void waitForWork(std::uint32_t seen);
    void wakeWorkers(bool all);
    // Clears the running flag, then joins and deletes every worker.
    void shutDown();

    Array<WorkerThread*> workers_;
    TaskQueue queue_;
    std::atomic<bool> running_{true};
    // Bumped after each queued task and at shutdown; idle workers wait on it.
    std::atomic<std::uint32_t> wakeups_{0};
    Mutex mutex_;
};

}  // namespace ostrel
