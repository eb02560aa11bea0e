#include <ostrel/concurrency/taskqueue.h>
#include <ostrel/concurrency/threadpool.h>

#include "support/countdown.h"
#include "support/deadline.h"

#include <gtest/gtest.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// Every wait is bounded, so a fault fails the test instead of hanging it.
constexpr auto kWait = testsupport::generousWait;

bool eventually(const std::function<bool()>& condition) {
    return testsupport::waitUntil(condition, [] { std::this_thread::yield(); });
}

// A task that reports when it has started and then waits for the test to open it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::promise<void> entered;
    std::future<void> hasEntered = entered.get_future();
    std::atomic<bool> finished{false};

    void operator()() {
        entered.set_value();
        opened.wait_for(kWait);
        finished = true;
    }
    bool waitEntered() { return hasEntered.wait_for(kWait) == std::future_status::ready; }
};

// A task that records its mark in a shared log and the thread it ran on.
struct Marker {
    Marker() = default;
    Marker(int m, std::vector<int>* l) : mark(m), log(l) {}

    int mark = 0;
    std::vector<int>* log = nullptr;
    std::thread::id ranOn;
    void operator()() {
        ranOn = std::this_thread::get_id();
        log->push_back(mark);
    }
};

std::atomic<int> plainCalls{0};
void plainFunction() {
    plainCalls.fetch_add(1);
}

Task taskOf(TaskCallback callback) {
    return Task{Task::stateRun, callback};
}

}  // namespace

TEST(TaskQueue, HandsOutTheNewestTaskFirstAndNothingWhenEmpty) {
    TaskQueue queue;
    std::vector<int> log;
    Marker a{1, &log}, b{2, &log}, c{3, &log};
    for (Marker* m : {&a, &b, &c}) ASSERT_TRUE(queue.enqueue(taskOf(TaskCallback::bind(*m))));
    EXPECT_EQ(queue.count(), 3u);

    for (int i = 0; i < 3; ++i) {
        const Task task = queue.dequeue();
        EXPECT_EQ(task.state, Task::stateRun);
        task.run();
    }
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));

    const Task none = queue.dequeue();
    EXPECT_EQ(none.state, Task::stateNone);
    EXPECT_TRUE(none.callback.empty());
    none.run();  // does nothing
    EXPECT_EQ(queue.count(), 0u);
}

TEST(TaskQueue, RefusesTheTaskBeyondSixtyFourAndKeepsTheOthers) {
    TaskQueue queue;
    std::vector<Marker> markers(65);
    std::vector<int> log;
    for (int i = 0; i < 65; ++i) {
        markers[i] = Marker{i, &log};
        EXPECT_EQ(queue.enqueue(taskOf(TaskCallback::bind(markers[i]))), i < 64) << "task " << i;
    }
    EXPECT_EQ(queue.count(), 64u);
    // Room again after one is taken.
    queue.dequeue().run();
    EXPECT_TRUE(queue.enqueue(taskOf(TaskCallback::bind(markers[64]))));
    while (queue.count() > 0) queue.dequeue().run();
    ASSERT_EQ(log.size(), 65u);
    EXPECT_EQ(log.front(), 63);
    EXPECT_EQ(log[1], 64);
    EXPECT_EQ(log.back(), 0);
}

TEST(TaskCallback, BindsObjectsMethodsAndPlainFunctions) {
    struct Counter {
        int value = 0;
        void bump() { value += 10; }
    } counter;
    TaskCallback::bind<&Counter::bump>(counter)();
    EXPECT_EQ(counter.value, 10);

    plainCalls = 0;
    const TaskCallback plain = TaskCallback::fromFunction(&plainFunction);
    EXPECT_FALSE(plain.empty());
    plain();
    EXPECT_EQ(plainCalls.load(), 1);
    EXPECT_TRUE(TaskCallback::fromFunction(nullptr).empty());
}

TEST(ThreadPool, RunsTheSixtyFifthTaskOnTheCallerWhileTheWorkerIsBlocked) {
    Gate gate;
    std::vector<int> log;
    std::vector<Marker> markers(65);
    {
        ThreadPool pool(1);
        pool.submit(TaskCallback::bind(gate));
        ASSERT_TRUE(gate.waitEntered());
        // The queue is empty but the worker is busy.
        EXPECT_FALSE(pool.tasksDone());

        for (int i = 0; i < 64; ++i) {
            markers[i] = Marker{i, &log};
            pool.submit(TaskCallback::bind(markers[i]));
        }
        EXPECT_TRUE(log.empty());
        markers[64] = Marker{64, &log};
        const Task inline_ = pool.submit(TaskCallback::bind(markers[64]));
        EXPECT_EQ(inline_.state, Task::stateRun);
        ASSERT_EQ(log, std::vector<int>{64});
        EXPECT_EQ(markers[64].ranOn, std::this_thread::get_id());
        EXPECT_FALSE(pool.tasksDone());

        gate.open.set_value();
        ASSERT_TRUE(eventually([&] { return pool.tasksDone(); }));
    }
    // One worker takes the newest task first.
    ASSERT_EQ(log.size(), 65u);
    for (int i = 1; i < 65; ++i) EXPECT_EQ(log[i], 64 - i);
    EXPECT_NE(markers[0].ranOn, std::this_thread::get_id());
}

TEST(ThreadPool, TasksDoneIsNeverTrueBeforeASubmittedTaskHasRun) {
    // Each round's task is either pending or in a busy worker's hands until it
    // has run; tasksDone must never report the gap between the two.
    ThreadPool pool(2);
    constexpr int kRounds = 300;
    std::vector<int> values(kRounds, 0);
    struct Writer {
        int* slot;
        int value;
        void operator()() { *slot = value; }
    };
    std::vector<Writer> writers(kRounds);
    for (int i = 0; i < kRounds; ++i) {
        writers[i] = Writer{&values[i], i + 1};
        pool.submit(TaskCallback::bind(writers[i]));
        ASSERT_TRUE(eventually([&] { return pool.tasksDone(); }));
        ASSERT_EQ(values[i], i + 1) << "round " << i;
    }
}

TEST(ThreadPool, EveryTaskRunsExactlyOnceUnderLoad) {
    // Several submitters, more tasks than the queue holds: some run inline, the
    // rest on the workers; none is lost or run twice.
    constexpr int kSubmitters = 3;
    constexpr int kPerSubmitter = 400;
    std::vector<std::atomic<int>> runs(kSubmitters * kPerSubmitter);
    struct Counter {
        std::atomic<int>* slot;
        void operator()() { slot->fetch_add(1, std::memory_order_relaxed); }
    };
    std::vector<Counter> counters(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) counters[i] = Counter{&runs[i]};

    ThreadPool pool(2);
    std::vector<std::thread> submitters;
    for (int s = 0; s < kSubmitters; ++s)
        submitters.emplace_back([&, s] {
            for (int i = 0; i < kPerSubmitter; ++i)
                pool.submit(TaskCallback::bind(counters[s * kPerSubmitter + i]));
        });
    for (auto& t : submitters) t.join();
    ASSERT_TRUE(eventually([&] { return pool.tasksDone(); }));
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << "task " << i;
}

TEST(ThreadPool, PlainFunctionsAndEmptyCallbacksAreTasksToo) {
    plainCalls = 0;
    ThreadPool pool(1);
    const Task task = pool.submit(&plainFunction);
    EXPECT_EQ(task.state, Task::stateRun);
    pool.submit(TaskCallback{});
    ASSERT_TRUE(eventually([&] { return pool.tasksDone(); }));
    EXPECT_EQ(plainCalls.load(), 1);
}

TEST(ThreadPool, AWorkerOutlivesATaskThatThrows) {
    ThreadPool pool(1);
    struct Thrower {
        void operator()() { throw std::runtime_error("task failed"); }
    } thrower;
    std::atomic<bool> ranAfter{false};
    struct Setter {
        std::atomic<bool>* flag;
        void operator()() { *flag = true; }
    } setter{&ranAfter};

    pool.submit(TaskCallback::bind(thrower));
    ASSERT_TRUE(eventually([&] { return pool.tasksDone(); }));
    pool.submit(TaskCallback::bind(setter));
    ASSERT_TRUE(eventually([&] { return pool.tasksDone(); }));
    EXPECT_TRUE(ranAfter.load());
}

TEST(ThreadPool, WithoutWorkersTasksWaitAndAreDroppedAtDestruction) {
    std::vector<int> log;
    Marker marker{1, &log};
    {
        ThreadPool pool(0);
        EXPECT_TRUE(pool.running());
        EXPECT_TRUE(pool.tasksDone());
        pool.submit(TaskCallback::bind(marker));
        EXPECT_FALSE(pool.tasksDone());
        // takeTask hands out the pending task like a worker would get it.
        const Task taken = pool.takeTask();
        EXPECT_EQ(taken.state, Task::stateRun);
        EXPECT_TRUE(pool.tasksDone());
        EXPECT_EQ(pool.takeTask().state, Task::stateNone);
        pool.submit(TaskCallback::bind(marker));
        pool.submit(TaskCallback::bind(marker));
    }
    EXPECT_TRUE(log.empty());
}

TEST(ThreadPool, DestructionWaitsForTheTaskInHand) {
    Gate gate;
    auto pool = std::make_unique<ThreadPool>(2);
    pool->submit(TaskCallback::bind(gate));
    ASSERT_TRUE(gate.waitEntered());
    std::thread opener([&] { gate.open.set_value(); });
    pool.reset();
    EXPECT_TRUE(gate.finished.load());
    opener.join();
}

// What the kernel says a thread is doing: "futex wait without a time limit",
// or the line of /proc/self/task/<tid>/syscall that says otherwise.
struct ThreadState {
    bool waitsWithoutLimit = false;
    std::string line;
};

ThreadState stateOf(pid_t thread) {
    ThreadState state;
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    std::getline(in, state.line);
    // "<number> <arg1> ... <arg6> <sp> <pc>", or "running" while it runs.
    std::istringstream fields(state.line);
    long number = -1;
    unsigned long address = 0, operation = 0, value = 0, timeout = 1;
    if (!(fields >> number >> std::hex >> address >> operation >> value >> timeout)) return state;
    const unsigned long command = operation & FUTEX_CMD_MASK;
    state.waitsWithoutLimit = number == SYS_futex &&
                              (command == FUTEX_WAIT || command == FUTEX_WAIT_BITSET) && timeout == 0;
    return state;
}

TEST(ThreadPool, IdleWorkersShutDownPromptly) {
    // Idle workers block with no time limit, which the kernel shows for each of
    // them: a futex wait without a timeout, not a sleep, a timed wait or a spin.
    // Nothing but a wake-up can end such a wait, so a destruction that ends at
    // all ends through the shutdown's wake-up, and the bounded wait for it turns
    // a missed one into a failure. A pool that polls its flag (wakes every few
    // seconds, however short the period) never shows the state and fails, on
    // any machine and under any load.
    ASSERT_TRUE(std::ifstream("/proc/self/task/" + std::to_string(::gettid()) + "/syscall").good())
        << "this system does not show what a thread waits on";
    for (const std::uint32_t workers : {1u, 2u, 4u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        auto pool = std::make_unique<ThreadPool>(workers);

        // One task per worker, each held until all have started, so that each
        // names a different worker's thread.
        struct Namer {
            std::vector<pid_t>* threads;
            std::mutex* mutex;
            std::shared_ptr<testsupport::Countdown> started;
            std::shared_future<void> go;
            void operator()() {
                {
                    std::lock_guard lock(*mutex);
                    threads->push_back(::gettid());
                }
                started->countDown();
                go.wait_for(kWait);
            }
        };
        std::vector<pid_t> threads;
        std::mutex mutex;
        std::promise<void> go;
        auto started = std::make_shared<testsupport::Countdown>(workers);
        std::vector<Namer> namers(workers, Namer{&threads, &mutex, started, go.get_future().share()});
        for (Namer& namer : namers) pool->submit(TaskCallback::bind(namer));
        ASSERT_TRUE(started->wait(kWait)) << started->left() << " workers have not taken a task";
        go.set_value();
        ASSERT_TRUE(eventually([&] { return pool->tasksDone(); }));

        std::string notAsleep;
        const bool asleep = testsupport::waitUntil([&] {
            for (const pid_t thread : threads) {
                const ThreadState state = stateOf(thread);
                if (!state.waitsWithoutLimit) {
                    notAsleep = "thread " + std::to_string(thread) + ": " + state.line;
                    return false;
                }
            }
            return true;
        });
        ASSERT_TRUE(asleep) << "an idle worker does not wait without a time limit (" << notAsleep << ")";

        auto destroyed = std::make_shared<testsupport::Countdown>(1);
        std::thread destroyer([pool = pool.release(), destroyed] {
            delete pool;
            destroyed->countDown();
        });
        const bool ended = destroyed->wait(kWait);
        EXPECT_TRUE(ended) << "the workers are still asleep";
        // A destructor that never returns holds the pool's workers: leave it.
        if (ended)
            destroyer.join();
        else
            destroyer.detach();
    }
}

// A task may delete what it runs for, submit more work, or delete its pool. The
// pool's destructor then runs on one of the pool's own workers, which cannot
// wait for itself: that worker is let go and returns without touching the pool
// again (the sanitizers see any late touch). The counts go down after each
// delete, so when the test has waited for them everything is gone.
TEST(ThreadPool, ATaskMayDeleteItsJobOrItsPoolAndSubmitMore) {
    using testsupport::Countdown;
    {
        SCOPED_TRACE("jobs that delete themselves, half of them after submitting another");
        constexpr int kJobs = 2000;
        struct Job {
            ThreadPool& pool;
            std::shared_ptr<Countdown> done;
            bool submitsMore;
            void submit() { pool.submit(TaskCallback::bind<&Job::run>(*this)); }
            void run() {
                if (submitsMore) (new Job{pool, done, false})->submit();
                const std::shared_ptr<Countdown> left = done;
                delete this;
                left->countDown();
            }
        };
        ThreadPool pool(3);
        auto done = std::make_shared<Countdown>(kJobs + kJobs / 2);
        for (int i = 0; i < kJobs; ++i) (new Job{pool, done, i % 2 == 0})->submit();
        ASSERT_TRUE(done->wait(kWait)) << done->left() << " jobs have not run";
    }
    // A task that deletes its pool, on a worker or (0 workers, full queue) on the
    // thread that submits it.
    struct Ender {
        ThreadPool* pool;
        std::shared_ptr<Countdown> done;
        void run() {
            const std::shared_ptr<Countdown> left = done;
            ThreadPool* doomed = pool;
            delete this;
            delete doomed;
            left->countDown();
        }
    };
    for (const std::uint32_t workers : {0u, 1u, 2u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const int rounds = workers == 0 ? 5 : 150;
        auto done = std::make_shared<Countdown>(rounds);
        for (int i = 0; i < rounds; ++i) {
            auto* pool = new ThreadPool(workers);
            if (workers == 0)
                for (std::uint32_t t = 0; t < TaskQueue::maxPending; ++t) pool->submit(TaskCallback{});
            pool->submit(TaskCallback::bind<&Ender::run>(*new Ender{pool, done}));
        }
        ASSERT_TRUE(done->wait(kWait)) << done->left() << " pools are left";
    }
}
