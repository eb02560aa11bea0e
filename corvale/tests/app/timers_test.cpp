// Timers on a real application: SDL's timer thread fires them through the
// application's onTimerFired, which a subclass may override.
#include <corvale/core/application.h>

#include "support/app_folders.h"
#include "../../../ostrel/tests/support/deadline.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvale {
namespace {

// The log line of a timer refused while the timers are stopped.
const std::string refusedLine = "[Error] Timer refused: timers are stopped until the main loop runs again\n";

class TimerApp : public Application {
public:
    TimerApp() : Application(320, 200, false, "timer test", {}, "corvale_timer_test") {}
    // The hook reads this object's members, and the test drives the updates
    // itself rather than through the main loop: no timer may fire once they go.
    ~TimerApp() override { stopTimers(); }

    void onTimerFired(std::int64_t index) override {
        indices.push_back(index);  // under the timer table's lock
        ++fired;
        if (forward) Application::onTimerFired(index);
    }
    void onTimer(std::int32_t id, std::int32_t code) override { timerEvents.push_back({id, code}); }

    // Updates until `done` says so.
    void updateUntil(const std::function<bool()>& done) {
        ::testsupport::waitUntil(done, [&] {
            events->updateTimer();
            update({1.0 / 60, 0.0});
        });
    }

    std::atomic<bool> forward{true};
    std::atomic<int> fired{0};
    std::vector<std::int64_t> indices;
    std::vector<std::pair<std::int32_t, std::int32_t>> timerEvents;
};

TEST(ApplicationTimerTest, TimersFireThroughAnOverriddenOnTimerFired) {
    testsupport::AppFolders folders{"corvale_timer_test"};
    testsupport::ScopedLogCapture log;
    TimerApp app;

    // The override hands the timer to the base, which posts its event.
    const SDL_TimerID id = app.addTimer(0.001, 42, false);
    ASSERT_NE(id, 0);
    app.updateUntil([&] { return !app.timerEvents.empty(); });
    EXPECT_EQ(app.fired, 1);
    EXPECT_EQ(app.timerEvents, (std::vector<std::pair<std::int32_t, std::int32_t>>{{id, 42}}));
    EXPECT_EQ(app.timerCount(), 0u);

    // The override keeps the next one quiet: no event, and its record is free.
    app.forward = false;
    ASSERT_NE(app.addTimer(0.001, 7, false), 0);
    app.updateUntil([&] { return app.fired == 2; });
    EXPECT_EQ(app.fired, 2);
    EXPECT_EQ(app.timerCount(), 0u);
    for (int i = 0; i < 3; ++i) app.update({1.0 / 60, 0.0});
    EXPECT_EQ(app.timerEvents.size(), 1u);
    // Both took the highest record, free again each time.
    EXPECT_EQ(app.indices, (std::vector<std::int64_t>(2, std::int64_t(app.maxTimersCount) - 1)));
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// An application whose hook records every firing in a member and that does
// nothing about its timers in its destructor: the main loop's end stops them,
// so none fires into the members its destructor takes down (the records first,
// then some other data of the application, which takes a while to go). Round
// after round, under AddressSanitizer.
class HookApp : public Application {
public:
    HookApp() : Application(320, 200, false, "timer hook test", {}, "corvale_timer_test") {}

    void onTimerFired(std::int64_t index) override {
        fired.push_back(index);
        Application::onTimerFired(index);
    }
    void onTimer(std::int32_t, std::int32_t) override {
        if (++timerEvents == 3) exit();
    }
    void onUpdate(Time) override {
        if (std::chrono::steady_clock::now() > deadline) exit();  // the timer never came
    }

    std::vector<std::string> names = std::vector<std::string>(20000, std::string(40, 'n'));
    std::vector<std::int64_t> fired;
    int timerEvents = 0;
    const std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + ::testsupport::generousWait;
};

TEST(ApplicationTimerTest, TheLoopsEndStopsTheTimersBeforeASubclassGoes) {
    testsupport::AppFolders folders{"corvale_timer_test"};
    testsupport::ScopedLogCapture log;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto* app = new HookApp();
        ASSERT_NE(app->addTimer(0.001, round, true), 0);
        app->run();
        EXPECT_GE(app->timerEvents, 3);
        EXPECT_GE(app->fired.size(), 3u);
        EXPECT_EQ(app->timerCount(), 0u);
        log.take();
        EXPECT_EQ(app->addTimer(0.001, round, true), 0) << "no timer starts once the loop has ended";
        EXPECT_EQ(log.take(), refusedLine);
        delete app;
        log.take();
    }
}

// Timers stopped in the middle of the loop: no timer starts until the next run,
// and each refusal is logged with its reason; the next run takes timers again.
TEST(ApplicationTimerTest, ATimerAddedAfterStopTimersIsRefusedWithAReason) {
    class StoppingApp : public Application {
    public:
        StoppingApp() : Application(320, 200, false, "timer stop test", {}, "corvale_timer_test") {}
        void onUpdate(Time) override {
            if (++updates > 1) return exit();
            if (stopFirst) stopTimers();
            ids.push_back(addTimer(0.001, 1, false));
            ids.push_back(addTimer(60, 2, true));
        }
        void runAgain() {
            events->running = true;
            updates = 0;
            ids.clear();
            stopFirst = false;
            run();
        }
        bool stopFirst = true;
        int updates = 0;
        std::vector<SDL_TimerID> ids;
    };
    testsupport::AppFolders folders{"corvale_timer_test"};
    testsupport::ScopedLogCapture log;
    StoppingApp app;
    log.take();
    app.run();
    EXPECT_EQ(app.ids, (std::vector<SDL_TimerID>{0, 0}));
    const std::string lines = log.take();
    int refusals = 0;
    for (std::size_t at = 0; (at = lines.find(refusedLine, at)) != std::string::npos; ++at) ++refusals;
    EXPECT_EQ(refusals, 2) << lines;
    EXPECT_EQ(lines.find("Timer ID"), std::string::npos) << lines;

    app.runAgain();
    ASSERT_EQ(app.ids.size(), 2u);
    EXPECT_GT(app.ids[0], 0);
    EXPECT_GT(app.ids[1], 0);
    EXPECT_EQ(log.take().find("refused"), std::string::npos);
    EXPECT_EQ(app.timerCount(), 0u);  // stopped again when the loop ended
}

}  // namespace
}  // namespace corvale
