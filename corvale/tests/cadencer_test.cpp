/*
 * Tests two pieces of the core timing code by what they visibly do. The cadencer tests feed a
 * Recorder target synthetic pass times. They check that a pass gives at most one fixed-step
 * update, that a backlog is worked off one step per pass, how the per-second count is reported,
 * and how runFixedRateLoop pulls pass times until stopped. The timer table tests give TimerTable
 * FakeTimers' add and remove calls. FakeTimers keeps armed timers in a static map and runs a
 * callback on a separate thread, as SDL's timer thread would. The fixture's SetUp resets that
 * static state, and its post hook records each (id, code) pair in posted.
 */
#include <corvale/core/cadencer.h>
#include <corvale/core/timers.h>

#include "support/heap.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace corvale {
namespace {

// Keeps every Time handed to update, in order, so a test can count updates and read each one's
// delta and elapsed.
struct Recorder : Updateable {
    void update(Time t) override { updates.push_back(t); }
    std::vector<Time> updates;
};

TEST(CadencerTest, AtMostOneUpdatePerPassWithTheFixedStep) {
    // Worked counts at 60 Hz: ten late passes of 40 ms give ten updates, because only one step
    // runs per pass and the rest waits in the accumulator. 120 passes of 5 ms make 0.6 s, which is
    // 0.6 × 60 = 36 steps.
    const struct {
        const char* name;
        double frame;  // seconds per pass
        int passes;
        int updates;
    } cases[] = {
        {"on time", 1.0 / 60, 60, 60},
        {"late frames: one update each, the rest accumulates", 0.040, 10, 10},
        {"fast frames: one update every third or fourth pass", 0.005, 120, 36},
        {"no time", 0.0, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder target;
        Cadencer cadencer(&target, 60, nullptr);
        double elapsed = 0;
        for (int i = 0; i < c.passes; ++i) {
            const std::size_t before = target.updates.size();
            cadencer.update({c.frame, elapsed});
            // At most one update per pass, however much time the pass carried.
            ASSERT_LE(target.updates.size(), before + 1);
            elapsed += c.frame;
        }
        // A tolerance of one update, because summing frame lengths in floating point can end a
        // hair short of, or past, the last step.
        EXPECT_NEAR(double(target.updates.size()), c.updates, 1.0);
        // Every update gets the fixed step as its delta, never the frame's own length.
        for (const Time& t : target.updates) EXPECT_EQ(t.delta, 1.0 / 60);
    }
}

TEST(CadencerTest, StallIsWorkedOffOneUpdatePerPass) {
    Recorder target;
    // With an exact step, the accumulator and elapsed checks below can compare with EXPECT_EQ,
    // without a tolerance.
    Cadencer cadencer(&target, 64, nullptr);  // a step of 1/64 s, exact in binary
    cadencer.update({0.125, 0.0});            // a stall of eight steps: one update now
    EXPECT_EQ(target.updates.size(), 1u);
    // 8/64 carried in, one step of 1/64 used, so 7/64 waits.
    EXPECT_EQ(cadencer.accumulator(), 7.0 / 64);
    // Zero-length passes still work off one waiting step each, so seven passes bring the count to
    // eight.
    for (int i = 0; i < 7; ++i) cadencer.update({0.0, 0.125});
    EXPECT_EQ(target.updates.size(), 8u);
    // The backlog is empty, so a ninth empty pass runs nothing.
    cadencer.update({0.0, 0.125});
    EXPECT_EQ(target.updates.size(), 8u);
    EXPECT_EQ(target.updates[0].elapsed, 0.0);
    // Each update carries the elapsed value of the pass that ran it, not a time advanced step by
    // step.
    EXPECT_EQ(target.updates[7].elapsed, 0.125);
}

TEST(CadencerTest, MeasuresTheLastCompletedSecond) {
    Recorder target;
    Cadencer cadencer(&target, 60, nullptr);
    // 100 passes × 0.01 s complete one second, in which 60 steps of 1/60 ran.
    for (int i = 0; i < 100; ++i) cadencer.update({0.01, 0.0});  // one second
    EXPECT_EQ(cadencer.updatesPerSecond(), 60u);
    for (int i = 0; i < 50; ++i) cadencer.update({0.01, 0.0});
    EXPECT_EQ(cadencer.updatesPerSecond(), 60u);  // the running second does not count yet
    cadencer.setFrequency(20);
    EXPECT_EQ(cadencer.step(), 0.05);
    for (int i = 0; i < 50; ++i) cadencer.update({0.01, 0.0});
    // The second completed here has about 30 updates at 60 Hz plus about 10 at 20 Hz. The bounds
    // leave room for the carried accumulator and for rounding.
    EXPECT_GE(cadencer.updatesPerSecond(), 30u);  // half a second at each rate
    EXPECT_LE(cadencer.updatesPerSecond(), 41u);
}

TEST(CadencerTest, FrequencyZeroMeansTheDefaultRate) {
    Recorder target;
    Cadencer cadencer(&target, 0, nullptr);
    // A frequency of 0 gives the 60 Hz step, and one pass of that length gives exactly one update.
    EXPECT_EQ(cadencer.step(), 1.0 / 60);
    cadencer.update({1.0 / 60, 0.0});
    EXPECT_EQ(target.updates.size(), 1u);
}

TEST(CadencerTest, LoopFeedsMeasuredPassesUntilItIsStopped) {
    // An injected clock: pass times in milliseconds as the tick source would give them.
    const std::vector<double> passes = {0.010, 0.010, 0.020, 0.0, 0.050, 0.001, 0.001, 0.001};
    // Index of the next pass time; the tick lambda advances it on each call.
    std::size_t next = 0;
    // Sets stop on its third update, so the loop's predicate ends the loop before another pass.
    struct Target : Updateable {
        bool* stop = nullptr;
        std::vector<Time> updates;
        void update(Time t) override {
            updates.push_back(t);
            if (updates.size() == 3) *stop = true;  // like a quit event: ends after this pass
        }
    } target;
    bool stop = false;
    target.stop = &stop;
    Cadencer cadencer(&target, 60, nullptr);
    runFixedRateLoop(
        cadencer, [&] { return !stop && next < passes.size(); }, [&] { return passes[next++]; });
    // Updates in passes 2 (20 ms), 3 (40 ms) and 5 (90 ms): elapsed is the time before each.
    ASSERT_EQ(target.updates.size(), 3u);
    // Trace at a step of 1/60 ≈ 0.0167 s. The cumulative times are 0.010, 0.020, 0.040, 0.040 and
    // 0.090, which give updates in passes 2, 3 and 5, with the accumulator at 0.0033, 0.0067,
    // 0.0067 and 0.0567 along the way. Only five times were drawn, so the predicate was checked
    // before the sixth was asked for.
    EXPECT_EQ(next, 5u);
    EXPECT_DOUBLE_EQ(target.updates[0].elapsed, 0.010);
    EXPECT_DOUBLE_EQ(target.updates[1].elapsed, 0.020);
    EXPECT_DOUBLE_EQ(target.updates[2].elapsed, 0.040);
}

// --- timers, against a fake SDL timer service

struct FakeTimers {
    // What SDL would keep for an armed timer: its interval in milliseconds, its callback and the
    // callback's parameter.
    struct Armed {
        Uint32 interval;
        SDL_TimerCallback callback;
        void* param;
    };
    // Armed timers by id. The map is static, so it lives across tests and SetUp clears it.
    static inline std::map<SDL_TimerID, Armed> armed;
    // Ids start at 1, so the first timer in a test gets id 1 and 0 stays free to mean refusal.
    static inline SDL_TimerID nextId = 1;
    // While set, add refuses by returning 0, as SDL_AddTimer does on failure.
    static inline bool refuse = false;
    static SDL_TimerID SDLCALL add(Uint32 interval, SDL_TimerCallback callback, void* param) {
        if (refuse) return 0;
        armed[nextId] = {interval, callback, param};
        return nextId++;
    }
    // Reports SDL_TRUE only if the id was still armed.
    static SDL_bool SDLCALL remove(SDL_TimerID id) { return armed.erase(id) ? SDL_TRUE : SDL_FALSE; }
    // Runs the timer's callback as SDL's thread would; false when it stopped.
    static bool fire(SDL_TimerID id) {
        bool again = false;
        // The callback runs on another thread and is joined, so it runs off the test thread as
        // SDL's own timer thread would.
        std::thread([&] {
            // A copy of the entry, so the call keeps valid arguments even if it leads to this id
            // being erased from the map.
            const Armed a = armed.at(id);
            again = a.callback(a.interval, a.param) != 0;
        }).join();
        // A zero return ends an SDL timer, so the entry goes away as SDL would drop it.
        if (!again) armed.erase(id);
        return again;
    }
};

class TimerTableTest : public testsupport::LogCapture {
protected:
    // Resets FakeTimers' static state before each test, since it outlives a single test.
    void SetUp() override {
        LogCapture::SetUp();
        FakeTimers::armed.clear();
        FakeTimers::nextId = 1;
        FakeTimers::refuse = false;
    }
    // The post hook the tables get. self is the fixture passed alongside it.
    static void post(void* self, SDL_TimerID id, std::int32_t code) {
        static_cast<TimerTableTest*>(self)->posted.push_back({id, code});
    }
    std::vector<std::pair<SDL_TimerID, std::int32_t>> posted;
};

TEST_F(TimerTableTest, OneShotFiresOnceAndFreesItsRecord) {
    // A table of 4 records, given the fake add and remove calls and a post hook that records into
    // posted.
    TimerTable timers(4, {&FakeTimers::add, &FakeTimers::remove}, {this, &TimerTableTest::post});
    const SDL_TimerID id = timers.addTimer(0.25, 7, false);
    EXPECT_EQ(id, 1);
    // 0.25 s turns into a 250 ms SDL interval.
    EXPECT_EQ(FakeTimers::armed.at(id).interval, 250u);
    EXPECT_EQ(timers.timerCount(), 1u);
    EXPECT_FALSE(FakeTimers::fire(id));
    EXPECT_EQ(posted, (std::vector<std::pair<SDL_TimerID, std::int32_t>>{{1, 7}}));
    EXPECT_EQ(timers.timerCount(), 0u);
    // A second removal finds nothing and does not lower the count again.
    EXPECT_FALSE(timers.removeTimer(id));  // already gone: the count stays right
    EXPECT_EQ(timers.timerCount(), 0u);
    EXPECT_EQ(takeLog(), "[Info] Timer ID: 1\n");
}

TEST_F(TimerTableTest, ATimerTakesTheHighestFreeRecordAndFiresByItsIndex) {
    TimerTable timers(4, {&FakeTimers::add, &FakeTimers::remove}, {this, &TimerTableTest::post});
    const SDL_TimerID id = timers.addTimer(0.25, 7, false);
    // With 4 records, the timer took record 3. Index 2 is free and 4 is past the end, so neither
    // posts anything.
    EXPECT_FALSE(timers.onTimerFired(2));
    EXPECT_FALSE(timers.onTimerFired(4));
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(timers.onTimerFired(3));
    EXPECT_EQ(posted, (std::vector<std::pair<SDL_TimerID, std::int32_t>>{{id, 7}}));
    EXPECT_EQ(timers.timerCount(), 0u);
    // SDL's own callback of that timer comes afterwards and finds nothing to do.
    EXPECT_FALSE(FakeTimers::fire(id));
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(TimerTableTest, RepeatingTimerFiresUntilRemovedInOrder) {
    TimerTable timers(4, {&FakeTimers::add, &FakeTimers::remove}, {this, &TimerTableTest::post});
    // 0.0001 s is below a millisecond and is armed as 1 ms.
    const SDL_TimerID a = timers.addTimer(0.0001, 1, true);  // below a millisecond: 1 ms
    const SDL_TimerID b = timers.addTimer(1.0, 2, false);
    EXPECT_EQ(FakeTimers::armed.at(a).interval, 1u);
    EXPECT_TRUE(FakeTimers::fire(a));
    EXPECT_FALSE(FakeTimers::fire(b));
    EXPECT_TRUE(FakeTimers::fire(a));
    // Posts come in firing order, and the repeating timer posts on each firing.
    EXPECT_EQ(posted, (std::vector<std::pair<SDL_TimerID, std::int32_t>>{{a, 1}, {b, 2}, {a, 1}}));
    EXPECT_EQ(timers.timerCount(), 1u);
    EXPECT_TRUE(timers.removeTimer(a));
    EXPECT_EQ(timers.timerCount(), 0u);
    // Removing the last timer through the table also disarms it in the fake SDL map.
    EXPECT_TRUE(FakeTimers::armed.empty());
    // Id 0 is never a live timer, so removing it fails.
    EXPECT_FALSE(timers.removeTimer(0));
}

TEST_F(TimerTableTest, FullTableAndRefusedTimerGiveZero) {
    TimerTable timers(2, {&FakeTimers::add, &FakeTimers::remove}, {this, &TimerTableTest::post});
    EXPECT_NE(timers.addTimer(1, 0, true), 0);
    EXPECT_NE(timers.addTimer(1, 0, true), 0);
    takeLog();
    // Both records are taken, so a third add fails and logs the full-table error.
    EXPECT_EQ(timers.addTimer(1, 0, true), 0);
    EXPECT_EQ(takeLog(), "[Error] Maximum timers count reached\n");
    timers.removeTimer(1);
    FakeTimers::refuse = true;
    EXPECT_EQ(timers.addTimer(1, 0, true), 0);
    // The refused add changed nothing: only the one remaining timer is counted.
    EXPECT_EQ(timers.timerCount(), 1u);
    FakeTimers::refuse = false;
    EXPECT_NE(timers.addTimer(1, 0, true), 0);  // the refused timer left its record free
    // A capacity of 0 gives the table its default capacity.
    EXPECT_EQ(TimerTable(0, {}, {}).capacity(), TimerTable::defaultMaxTimers);
}

TEST_F(TimerTableTest, StopAllDisarmsEveryTimerAndSilencesLateCallbacks) {
    TimerTable timers(8, {&FakeTimers::add, &FakeTimers::remove}, {this, &TimerTableTest::post});
    const SDL_TimerID a = timers.addTimer(1, 1, true);
    timers.addTimer(1, 2, false);
    // Copied before stopAll, to play the callback SDL had already started for that timer.
    const auto late = FakeTimers::armed.at(a);
    timers.stopAll();
    EXPECT_TRUE(FakeTimers::armed.empty());
    EXPECT_EQ(timers.timerCount(), 0u);
    // A callback SDL had already started when the timer was removed.
    EXPECT_EQ(late.callback(late.interval, late.param), 0u);
    EXPECT_TRUE(posted.empty());
    // No timer starts while the table is stopped, and the refusal says why.
    takeLog();
    EXPECT_EQ(timers.addTimer(1, 3, false), 0);
    EXPECT_TRUE(FakeTimers::armed.empty());
    EXPECT_EQ(takeLog(), "[Error] Timer refused: timers are stopped until the main loop runs again\n");
    // reopen lifts the refusal that stopAll put in place.
    timers.reopen();
    EXPECT_NE(timers.addTimer(1, 3, false), 0);
    EXPECT_EQ(timers.timerCount(), 1u);
}

// SDL had already started the old timer's callback when it was removed, and the next
// timer took the same record before that callback got the lock.
TEST_F(TimerTableTest, LateCallbackOfARemovedTimerLeavesTheNextTimerOfItsRecordAlone) {
    // All four combinations of one-shot and repeating, for the removed timer and for the one that
    // reuses its record.
    for (const bool oldRepeats : {false, true}) {
        for (const bool nextRepeats : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "old repeats " << oldRepeats << ", next repeats " << nextRepeats);
            posted.clear();
            // One record, so the next timer has to take the record the removed timer held.
            TimerTable timers(1, {&FakeTimers::add, &FakeTimers::remove}, {this, &TimerTableTest::post});
            const SDL_TimerID old = timers.addTimer(1, 1, oldRepeats);
            const auto late = FakeTimers::armed.at(old);
            EXPECT_TRUE(timers.removeTimer(old));
            const SDL_TimerID next = timers.addTimer(1, 2, nextRepeats);
            ASSERT_NE(next, 0);
            Uint32 again = 1;
            // The stale callback runs on another thread. Its zero return stops it, it posts
            // nothing, and the new timer in the record is still counted.
            std::thread([&] { again = late.callback(late.interval, late.param); }).join();
            EXPECT_EQ(again, 0u);
            EXPECT_TRUE(posted.empty());
            EXPECT_EQ(timers.timerCount(), 1u);
            // The next timer is untouched: it fires with its own id and code.
            EXPECT_EQ(FakeTimers::fire(next), nextRepeats);
            EXPECT_EQ(posted, (std::vector<std::pair<SDL_TimerID, std::int32_t>>{{next, 2}}));
            EXPECT_EQ(timers.timerCount(), nextRepeats ? 1u : 0u);
            // Only a repeating timer is still there to remove; a one-shot one was freed when it
            // fired.
            EXPECT_EQ(timers.removeTimer(next), nextRepeats);
            // The record serves again once free.
            const SDL_TimerID third = timers.addTimer(1, 3, false);
            ASSERT_NE(third, 0);
            // Id, interval and record all work for the third timer, so the stale callback left no
            // lasting damage.
            EXPECT_FALSE(FakeTimers::fire(third));
            EXPECT_EQ(posted.back(), (std::pair<SDL_TimerID, std::int32_t>{third, 3}));
            EXPECT_EQ(timers.timerCount(), 0u);
        }
    }
}

// SDL's callback goes through the hook, which may fire the timer or keep it quiet;
// either way a one-shot timer's record is free afterwards and a repeating one runs on.
TEST_F(TimerTableTest, TheCallbackGoesThroughTheFiredHook) {
    // Gives the table both hooks. fired records each record index it is handed and, only when
    // forward is set, passes it on to onTimerFired, which posts.
    struct Hook {
        TimerTableTest* test = nullptr;
        TimerTable* table = nullptr;
        bool forward = false;
        std::vector<std::int64_t> indices;
        static void post(void* self, SDL_TimerID id, std::int32_t code) {
            TimerTableTest::post(static_cast<Hook*>(self)->test, id, code);
        }
        static void fired(void* self, std::int64_t index) {
            auto* hook = static_cast<Hook*>(self);
            hook->indices.push_back(index);
            if (hook->forward) hook->table->onTimerFired(index);
        }
    };
    for (const bool forward : {true, false}) {
        for (const bool repeat : {false, true}) {
            SCOPED_TRACE(testing::Message() << "forward " << forward << ", repeat " << repeat);
            posted.clear();
            Hook hook;
            hook.test = this;
            hook.forward = forward;
            // The hook's three members: self, post and fired.
            TimerTable timers(2, {&FakeTimers::add, &FakeTimers::remove}, {&hook, &Hook::post, &Hook::fired});
            hook.table = &timers;
            const SDL_TimerID id = timers.addTimer(1, 5, repeat);
            EXPECT_EQ(FakeTimers::fire(id), repeat);
            // With 2 records the timer took record 1, the highest, and SDL's callback handed that
            // index to the hook.
            EXPECT_EQ(hook.indices, std::vector<std::int64_t>{1});
            EXPECT_EQ(posted.size(), forward ? 1u : 0u);
            if (forward) {
                EXPECT_EQ(posted[0], (std::pair<SDL_TimerID, std::int32_t>{id, 5}));
            }
            // Whether or not the hook forwarded the firing, a one-shot timer's record is free and
            // a repeating one still counts.
            EXPECT_EQ(timers.timerCount(), repeat ? 1u : 0u);
            EXPECT_EQ(timers.removeTimer(id), repeat);
        }
    }
}

// Adding and removing timers that never fire, again and again, takes no memory:
// what SDL holds of a removed timer is not kept for a late callback.
TEST_F(TimerTableTest, ManyAddRemoveCyclesLeaveTheHeapAsItWas) {
    TimerTable timers(4, {&FakeTimers::add, &FakeTimers::remove}, {this, &TimerTableTest::post});
    const auto cycle = [&] {
        const SDL_TimerID a = timers.addTimer(1, 1, false);
        const SDL_TimerID b = timers.addTimer(1, 2, true);
        timers.removeTimer(b);
        timers.removeTimer(a);
        // Empties the captured log, so log text growing over the loop is not counted as heap use.
        takeLog();
    };
    // One cycle before the measurement, so one-time allocations made on first use are already in
    // the baseline.
    cycle();
    const std::size_t before = testsupport::heapInUse();
    for (int i = 0; i < 10000; ++i) cycle();
    EXPECT_EQ(testsupport::heapInUse(), before);
    EXPECT_TRUE(FakeTimers::armed.empty());
}

TEST_F(TimerTableTest, ALateCallbackAfterTheTableIsGoneDoesNothing) {
    // Zero-initialised, and filled inside the scope below while the table still exists.
    FakeTimers::Armed late{};
    {
        TimerTable timers(2, {&FakeTimers::add, &FakeTimers::remove}, {this, &TimerTableTest::post});
        late = FakeTimers::armed.at(timers.addTimer(1, 1, true));
    }
    // The table has been destroyed. Its callback still returns 0 and posts nothing.
    EXPECT_EQ(late.callback(late.interval, late.param), 0u);
    EXPECT_TRUE(posted.empty());
}

}  // namespace
}  // namespace corvale
