#include <ostrel/concurrency/threadpool.h>

#include <ostrel/memory/memory.h>

#include <cstdio>
#include <exception>
#include <mutex>

namespace ostrel {

namespace {
// The worker whose body runs on this thread. A task that deletes its pool runs
// the pool's destructor here, and the destructor clears this when it deletes
// this thread's worker, so that the body returns without touching it again.
thread_local WorkerThread* currentWorker = nullptr;
}  // namespace

WorkerThread::WorkerThread(ThreadPool& pool) : Thread([this] { body(); }), pool_(pool) {}

bool WorkerThread::busy() const {
    return busy_.load(std::memory_order_acquire);
}

void WorkerThread::body() {
    currentWorker = this;
    for (;;) {
        // Read the wake-up count before the running flag and the queue: a task
        // queued or a shutdown begun after this read changes the count, so the
        // wait below cannot sleep through it.
        const std::uint32_t seen = pool_.wakeups_.load(std::memory_order_acquire);
        // The flag and the queue are read directly, not through the pool's
        // virtual operations: the pool may already be in its destructor.
        if (!pool_.running_.load(std::memory_order_acquire)) return;
        const Task task = pool_.takeTaskFor(*this);
        if (task.state == Task::stateNone) {
            pool_.waitForWork(seen);
            continue;
        }
        try {
            task.run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "WorkerThread: task raised an exception: %s\n", e.what());
        } catch (...) {
            std::fputs("WorkerThread: task raised an exception of unknown type\n", stderr);
        }
        // The task deleted the pool, and this worker with it.
        if (currentWorker == nullptr) return;
        busy_.store(false, std::memory_order_release);
    }
}

ThreadPool::ThreadPool(std::uint32_t workers) {
    try {
        workers_.reserve(workers);
        for (std::uint32_t i = 0; i < workers; ++i) {
            WorkerThread* worker = memory::New<WorkerThread>(*this);
            workers_.append(worker);
            worker->start();
        }
    } catch (...) {
        // No destructor runs for a pool that failed to construct: stop the
        // workers already started before they outlive it.
        shutDown();
        throw;
    }
}

ThreadPool::~ThreadPool() {
    shutDown();
}

void ThreadPool::shutDown() {
    {
        std::lock_guard lock(mutex_);
        running_.store(false, std::memory_order_release);
    }
    wakeWorkers(true);
    for (WorkerThread* worker : workers_) {
        // On a worker of this pool (a task deletes the pool), that worker cannot
        // wait for itself: its join returns at once and deleting it lets its
        // thread go, to end when the task returns.
        if (worker == currentWorker) currentWorker = nullptr;
        worker->join();
        memory::Delete(worker);
    }
    workers_.free();
}

Task ThreadPool::submit(TaskCallback callback) {
    const Task task{Task::stateRun, callback};
    if (queue_.enqueue(task))
        wakeWorkers(false);
    else
        task.run();
    return task;
}

Task ThreadPool::submit(void (*function)()) {
    return submit(TaskCallback::fromFunction(function));
}

Task ThreadPool::takeTask() {
    return queue_.dequeue();
}

bool ThreadPool::running() const {
    return running_.load(std::memory_order_acquire);
}

bool ThreadPool::tasksDone() {
    std::lock_guard lock(queue_.mutex_);
    if (queue_.count() > 0) return false;
    for (const WorkerThread* worker : workers_)
        if (worker->busy()) return false;
    return true;
}

Task ThreadPool::takeTaskFor(WorkerThread& worker) {
    std::lock_guard lock(queue_.mutex_);
    const Task task = queue_.dequeue();
    if (task.state != Task::stateNone) worker.busy_.store(true, std::memory_order_relaxed);
    return task;
}

void ThreadPool::waitForWork(std::uint32_t seen) {
    wakeups_.wait(seen, std::memory_order_acquire);
}

void ThreadPool::wakeWorkers(bool all) {
    wakeups_.fetch_add(1, std::memory_order_release);
    if (all)
        wakeups_.notify_all();
    else
        wakeups_.notify_one();
}

}  // namespace ostrel
