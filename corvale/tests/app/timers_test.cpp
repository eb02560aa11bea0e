// Timers on a real application: SDL's timer thread fires them through the
// application's onTimerFired, which a subclass may override.
#include <corvale/core/application.h>

#include "support/app_folders.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace corvale {
namespace {

class TimerApp : public Application {
public:
    TimerApp() : Application(320, 200, false, "timer test", {}, "corvale_timer_test") {}
    // The hook reads this object's members: no timer fires once they start to go.
    ~TimerApp() override { releaseOwnedObjects(); }

    void onTimerFired(std::int64_t index) override {
        indices.push_back(index);  // under the timer table's lock
        ++fired;
        if (forward) Application::onTimerFired(index);
    }
    void onTimer(std::int32_t id, std::int32_t code) override { timerEvents.push_back({id, code}); }

    // Updates until `done` says so, for five seconds at most.
    void updateUntil(const std::function<bool()>& done) {
        const std::uint64_t until = sdl.SDL_GetTicks64() + 5000;
        while (!done() && sdl.SDL_GetTicks64() < until) {
            events->updateTimer();
            update({1.0 / 60, 0.0});
        }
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
