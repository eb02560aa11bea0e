#include <ostrel/thread/thread.h>

#include "support/countdown.h"
#include "support/deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// Every wait in these tests is bounded, so a fault fails the test instead of hanging it.
constexpr auto kWait = testsupport::generousWait;

// A gate the test opens to let a blocked callback return.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::promise<void> entered;
    std::future<void> hasEntered = entered.get_future();

    Thread::Callback blocker() {
        return [this] {
            entered.set_value();
            opened.wait_for(kWait);
        };
    }
};

std::atomic<int> plainCalls{0};
void plainFunction() {
    plainCalls.fetch_add(1);
}

}  // namespace

TEST(Thread, RunsTheBoundCallbackWithItsContext) {
    struct Context {
        int value = 0;
        void work() { value = 42; }
    } context;
    Thread thread([&context] { context.work(); });
    ASSERT_TRUE(thread.start());
    thread.join();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(context.value, 42);
}

TEST(Thread, RunsAPlainFunction) {
    plainCalls = 0;
    Thread thread(&plainFunction);
    ASSERT_TRUE(thread.start());
    thread.join();
    EXPECT_EQ(plainCalls.load(), 1);
}

TEST(Thread, IsRunningWhileTheCallbackBlocksAndNotAfterItReturns) {
    Gate gate;
    Thread thread(gate.blocker());
    EXPECT_FALSE(thread.isRunning());
    ASSERT_TRUE(thread.start());
    ASSERT_EQ(gate.hasEntered.wait_for(kWait), std::future_status::ready);
    EXPECT_TRUE(thread.isRunning());
    gate.open.set_value();
    thread.join();
    EXPECT_FALSE(thread.isRunning());
}

TEST(Thread, PollingIsRunningHandsOverWhatTheThreadWrote) {
    // The loader's handover: the main thread polls isRunning and only then reads
    // the results (no join). Under ThreadSanitizer a missing ordering shows here.
    int result = 0;
    Thread thread([&result] { result = 7; });
    ASSERT_TRUE(thread.start());
    testsupport::waitUntil([&] { return !thread.isRunning(); });
    ASSERT_FALSE(thread.isRunning());
    EXPECT_EQ(result, 7);
}

TEST(Thread, StartingAgainWhileRunningIsRefused) {
    Gate gate;
    std::atomic<int> calls{0};
    Thread thread([&] {
        calls.fetch_add(1);
        gate.entered.set_value();
        gate.opened.wait_for(kWait);
    });
    ASSERT_TRUE(thread.start());
    ASSERT_EQ(gate.hasEntered.wait_for(kWait), std::future_status::ready);
    EXPECT_FALSE(thread.start());
    gate.open.set_value();
    thread.join();
    EXPECT_EQ(calls.load(), 1);
}

TEST(Thread, StartsAgainAfterTheEarlierRunEnded) {
    std::atomic<int> calls{0};
    Thread thread([&] { calls.fetch_add(1); });
    ASSERT_TRUE(thread.start());
    thread.join();
    ASSERT_TRUE(thread.start());
    thread.join();
    EXPECT_EQ(calls.load(), 2);
}

TEST(Thread, DeletingWhileRunningLetsTheThreadFinishSafely) {
    auto gate = std::make_shared<Gate>();
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> result = done->get_future();
    auto thread = std::make_unique<Thread>([gate, done] {
        gate->entered.set_value();
        gate->opened.wait_for(kWait);
        done->set_value(5);
    });
    ASSERT_TRUE(thread->start());
    ASSERT_EQ(gate->hasEntered.wait_for(kWait), std::future_status::ready);
    thread.reset();
    gate->open.set_value();
    ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(result.get(), 5);
}

TEST(Thread, NeverStartedJoinsAtOnceAndIsNotRunning) {
    Thread thread([] {});
    thread.join();
    EXPECT_FALSE(thread.isRunning());
}

TEST(Thread, AnExceptionInTheCallbackEndsOnlyThatThread) {
    Thread throwing([] { throw std::runtime_error("loader failed"); });
    Thread throwingOther([] { throw 3; });
    ASSERT_TRUE(throwing.start());
    ASSERT_TRUE(throwingOther.start());
    throwing.join();
    throwingOther.join();
    EXPECT_FALSE(throwing.isRunning());
    EXPECT_FALSE(throwingOther.isRunning());
}

TEST(Thread, TerminateLeavesTheThreadToReturn) {
    Gate gate;
    Thread thread(gate.blocker());
    ASSERT_TRUE(thread.start());
    ASSERT_EQ(gate.hasEntered.wait_for(kWait), std::future_status::ready);
    thread.terminate();
    EXPECT_TRUE(thread.isRunning());
    gate.open.set_value();
    thread.join();
    EXPECT_FALSE(thread.isRunning());
}

TEST(Thread, JoinFromInsideTheCallbackReturns) {
    std::atomic<Thread*> self{nullptr};
    std::promise<void> ready;
    std::shared_future<void> go = ready.get_future().share();
    Thread thread([&] {
        go.wait_for(kWait);
        self.load()->join();
    });
    self = &thread;
    ASSERT_TRUE(thread.start());
    ready.set_value();
    // The callback's own join must not wait for itself; this join ends the run.
    testsupport::waitUntil([&] { return !thread.isRunning(); });
    EXPECT_FALSE(thread.isRunning());
    thread.join();
}

TEST(Thread, JoinAtOnceFromInsideTheCallbackReturns) {
    // The callback joins itself before start() has even returned: its own join
    // must neither wait nor race with start() finishing on the creating thread.
    for (int round = 0; round < 20; ++round) {
        Thread* self = nullptr;
        std::promise<void> joined;
        std::future<void> hasJoined = joined.get_future();
        Thread thread([&self, &joined] {
            self->join();
            joined.set_value();
        });
        self = &thread;
        ASSERT_TRUE(thread.start());
        ASSERT_EQ(hasJoined.wait_for(kWait), std::future_status::ready);
        thread.join();
        EXPECT_FALSE(thread.isRunning());
    }
}

// A callback may delete its own Thread at any moment, even before start() has
// returned on the creating thread: the creating thread touches nothing of the
// object once the callback may run, and the thread is let go, never leaked.
// Over a thousand starts, so that many callbacks get there first; the
// sanitizers see a late write into the freed object, a race on its handle, or a
// thread that nobody joined or detached. The count goes down after each delete,
// so when the test has waited for it every Thread is gone.
TEST(Thread, ACallbackMayDeleteItsThreadAtAnyMoment) {
    using testsupport::Countdown;
    enum class Before { nothing, joiningItself, startingAgain };
    // What the callback saw of its Thread that it should not have.
    static std::atomic<int> wrong{0};
    // The fire-and-forget job: an object that owns its thread and deletes itself
    // when its work is done.
    struct Job {
        explicit Job(std::shared_ptr<Countdown> done)
            : thread([this, done] {
                  run();
                  delete this;
                  done->countDown();
              }) {}
        void run() { work = 1; }
        int work = 0;
        Thread thread;
    };
    // A Thread that deletes itself, after using itself from its own callback.
    struct SelfDeleting : Thread {
        SelfDeleting(std::shared_ptr<Countdown> done, Before before)
            : Thread([this, done, before] {
                  if (before == Before::joiningItself) join();  // returns at once
                  if (before == Before::startingAgain && (start() || !isRunning())) wrong.fetch_add(1);
                  delete this;
                  done->countDown();
              }) {}
    };
    struct Case {
        const char* name;
        int starts;
        bool job;
        Before before;
    };
    const Case cases[] = {
        {"a job that deletes itself", 600, true, Before::nothing},
        {"a Thread deleted at once", 600, false, Before::nothing},
        {"a Thread that joins itself first", 50, false, Before::joiningItself},
        // Each refusal is logged: a few are enough.
        {"a Thread refused a second start first", 20, false, Before::startingAgain},
    };
    wrong = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto done = std::make_shared<Countdown>(c.starts);
        for (int i = 0; i < c.starts; ++i) {
            if (c.job)
                ASSERT_TRUE((new Job(done))->thread.start());
            else
                ASSERT_TRUE((new SelfDeleting(done, c.before))->start());
        }
        ASSERT_TRUE(done->wait(kWait)) << done->left() << " callbacks have not deleted their Thread";
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Mutex, IsRecursiveAndExcludesOtherThreads) {
    Mutex mutex;
    EXPECT_EQ(mutex.init(), 0);
    EXPECT_EQ(mutex.lock(), 0);
    EXPECT_EQ(mutex.lock(), 0);  // the holder may take it again
    EXPECT_EQ(mutex.unlock(), 0);
    EXPECT_EQ(mutex.unlock(), 0);

    long counter = 0;
    auto body = [&] {
        for (int i = 0; i < 20000; ++i) {
            mutex.lock();
            mutex.lock();
            ++counter;
            mutex.unlock();
            mutex.unlock();
        }
    };
    Thread a(body);
    Thread b(body);
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(mutex.destroy(), 0);
}

TEST(Mutex, HeldLockIsNotAvailableToAnotherThread) {
    platform::RecursiveMutex mutex;
    mutex.lock();
    bool otherGotIt = true;
    Thread other([&] {
        otherGotIt = mutex.tryLock();
        if (otherGotIt) mutex.unlock();
    });
    ASSERT_TRUE(other.start());
    other.join();
    EXPECT_FALSE(otherGotIt);
    mutex.unlock();
}
