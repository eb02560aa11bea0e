/*
 * Checks the easing curves bit for bit at six inputs, then checks tweens driven only through
 * Entity::update with a fixed time step. A tween made on an entity writes its value on each update
 * and lands exactly on its end value. It calls onLoop after each run that another run follows and
 * onComplete once at the end. The next tween made on that entity reuses the finished record.
 * Callbacks run while the entity walks its tweens, and tweens they create start counting on the
 * following update.
 */
#include <corvale/graphics/tween.h>

#include <corvale/graphics/entity.h>

#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace corvale;
using ostrel::Vector3f;

namespace {

// Each table row gives one curve's value at these six inputs, in this order.
constexpr std::array<float, 6> easingPoints = {0.0f, 0.25f, 0.5f, 0.7f, 0.8f, 1.0f};

// Expected values worked out separately in single-precision arithmetic (each
// operation rounded to float, the double steps of the in-out and bounce curves
// in double), from the curve definitions.
struct EasingCase {
    Easing easing;
    std::array<float, 6> values;
} const easingCases[] = {
    {Easing::linear,
     {0x0p+0f, 0x1.000000p-2f, 0x1.000000p-1f, 0x1.666666p-1f, 0x1.99999ap-1f, 0x1.000000p+0f}},
    {Easing::easeInQuad,
     {0x0p+0f, 0x1.000000p-4f, 0x1.000000p-2f, 0x1.f5c28ep-2f, 0x1.47ae16p-1f, 0x1.000000p+0f}},
    {Easing::easeOutQuad,
     {0x0p+0f, 0x1.c00000p-2f, 0x1.800000p-1f, 0x1.d1eb84p-1f, 0x1.eb8520p-1f, 0x1.000000p+0f}},
    {Easing::easeInOutQuad,
     {0x0p+0f, 0x1.000000p-3f, 0x1.000000p-1f, 0x1.a3d70ap-1f, 0x1.d70a3ep-1f, 0x1.000000p+0f}},
    {Easing::easeInBack,
     {-0x0p+0f, -0x1.06b410p-4f, -0x1.673580p-4f, 0x1.7c62dcp-4f, 0x1.2d4234p-2f, 0x1.000000p+0f}},
    {Easing::easeOutBack,
     {0x0p+0f, 0x1.a28386p-1f, 0x1.167358p+0f, 0x1.1487f6p+0f, 0x1.0be430p+0f, 0x1.000000p+0f}},
    {Easing::easeInOutBack,
     {-0x0p+0f, -0x1.984c00p-4f, 0x1.000000p-1f, 0x1.142e6ep+0f, 0x1.17b1bap+0f, 0x1.000000p+0f}},
    {Easing::easeOutBounce,
     {0x0p+0f, 0x1.e40000p-2f, 0x1.880000p-1f, 0x1.dc7ae0p-1f, 0x1.e147aep-1f, 0x1.000000p+0f}},
    // Values outside the list are linear.
    {static_cast<Easing>(8), {0x0p+0f, 0x1p-2f, 0x1p-1f, 0x1.666666p-1f, 0x1.99999ap-1f, 0x1p+0f}},
    {static_cast<Easing>(-1), {0x0p+0f, 0x1p-2f, 0x1p-1f, 0x1.666666p-1f, 0x1.99999ap-1f, 0x1p+0f}},
};

TEST(Easing, CurvesAtKeyPointsToTheBit) {
    for (const EasingCase& c : easingCases) {
        for (std::size_t i = 0; i < easingPoints.size(); ++i) {
            // These are exact float comparisons, so any difference in evaluation order or
            // precision fails.
            EXPECT_EQ(ease(c.easing, easingPoints[i]), c.values[i])
                << "curve " << static_cast<int>(c.easing) << " at " << easingPoints[i];
        }
    }
    // The back curve overshoots: about 1.08 at 0.7.
    EXPECT_NEAR(ease(Easing::easeOutBack, 0.7f), 1.0802f, 1e-4f);
}

class TweenTest : public ::testing::Test {
protected:
    // Owns the test entity: the entity made with New is released with it.
    ostrel::Owner owner_{nullptr};
    Entity* entity = ostrel::memory::New<Entity>(&owner_);

    struct Counts {
        int loops = 0;
        int completions = 0;
    } counts;

    void count(Tween* tween) {
        // Binds the fixture's counters as the tween's loop and completion callbacks.
        tween->onLoop = TweenCallback::bind<&TweenTest::onLoop>(this);
        tween->onComplete = TweenCallback::bind<&TweenTest::onComplete>(this);
    }
    void onLoop(Tween*) { ++counts.loops; }
    void onComplete(Tween*) { ++counts.completions; }

    void step(double dt, int times = 1) {
        // Each call is one entity update with dt and a zero second time field. Tweens advance only
        // through these updates.
        for (int i = 0; i < times; ++i) entity->update({dt, 0.0});
    }
};

}  // namespace

TEST_F(TweenTest, ReachesTheEndValueExactlyOnTheLastStep) {
    Tween* t = entity->tweenPosition(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, -20.0f, 5.0f), 1.0,
                                     Easing::easeInOutQuad);
    count(t);
    EXPECT_EQ(t->valueKind, 1);
    EXPECT_EQ(t->type, TweenType::position);
    // 59 steps of 1/60 leave the tween just short of its one-second end, so it is still active and
    // still off target.
    step(1.0 / 60.0, 59);
    EXPECT_NE(entity->position, Vector3f(10.0f, -20.0f, 5.0f));
    EXPECT_TRUE(t->active);
    step(1.0 / 60.0);
    EXPECT_EQ(entity->position, Vector3f(10.0f, -20.0f, 5.0f));
    // Element 12 holds the x translation, so the absolute transform was refreshed in the same
    // update.
    EXPECT_EQ(entity->absoluteTransformation[12], 10.0f);
    EXPECT_FALSE(t->active);
    EXPECT_FALSE(t->playing);
    EXPECT_EQ(counts.completions, 1);
    EXPECT_EQ(counts.loops, 0);
    // A finished tween no longer writes: the moved position survives the next update, and no
    // second completion fires.
    entity->position = Vector3f(1.0f, 1.0f, 1.0f);
    step(1.0 / 60.0);
    EXPECT_EQ(entity->position, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(counts.completions, 1);
}

TEST_F(TweenTest, LoopsAndCallbacks) {
    // With loops 3, twelve quarter steps end three runs, giving two onLoop calls and one
    // completion, while eleven steps leave the third run open. With loops 0 the tween repeats:
    // forty quarter steps are ten runs, each followed by onLoop.
    struct Case {
        std::int32_t loops;
        int steps;  // of a quarter second, for a one-second tween
        int expectedLoops, expectedCompletions;
        bool activeAfter;
    } cases[] = {
        {1, 4, 0, 1, false},
        {3, 12, 2, 1, false},
        {3, 11, 2, 0, true},
        {0, 40, 10, 0, true},  // until stopped
    };
    for (const Case& c : cases) {
        counts = {};
        Tween* t = entity->tweenOpacity(0.0f, 1.0f, 1.0, Easing::linear);
        t->loops = c.loops;
        count(t);
        step(0.25, c.steps);
        EXPECT_EQ(counts.loops, c.expectedLoops) << c.loops << " loops, " << c.steps << " steps";
        EXPECT_EQ(counts.completions, c.expectedCompletions) << c.loops << " loops, " << c.steps << " steps";
        EXPECT_EQ(t->active, c.activeAfter);
        // Stops this tween so it no longer drives opacity during the next case.
        t->active = false;
    }
}

TEST_F(TweenTest, EachRunStartsFromTheStartValue) {
    Tween* t = entity->tweenOpacity(0.0f, 1.0f, 1.0, Easing::linear);
    t->loops = 3;
    step(0.5);
    EXPECT_EQ(entity->opacity, 0.5f);
    step(0.75);  // the run ends at 1; the excess is dropped
    EXPECT_EQ(entity->opacity, 1.0f);
    // The run's time restarts at 0 instead of carrying the extra 0.25, so the next quarter step
    // gives 0.25.
    EXPECT_EQ(t->time, 0.0);
    EXPECT_EQ(t->loopsDone, 1);
    step(0.25);
    EXPECT_EQ(entity->opacity, 0.25f);
}

TEST_F(TweenTest, PausedTweenKeepsItsTime) {
    Tween* t =
        entity->tweenScale(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(3.0f, 3.0f, 3.0f), 1.0, Easing::linear);
    step(0.25);
    t->playing = false;
    step(0.25, 4);
    // Scale runs linearly from 1 to 3: a quarter second gives 1.5, and the four paused steps add
    // nothing.
    EXPECT_EQ(entity->scale, Vector3f(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(t->time, 0.25);
    t->playing = true;
    step(0.25);
    EXPECT_EQ(entity->scale, Vector3f(2.0f, 2.0f, 2.0f));
}

TEST_F(TweenTest, RotationInterpolatesEulerAngles) {
    entity->tweenRotation(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 180.0f, 90.0f), 1.0, Easing::linear);
    step(0.5);
    // A separate entity's setRotation builds the expected rotation from half the angles. All four
    // components must match exactly.
    Entity reference(nullptr);
    reference.setRotation(0.0f, 90.0f, 45.0f);
    EXPECT_EQ(entity->rotation.x, reference.rotation.x);
    EXPECT_EQ(entity->rotation.y, reference.rotation.y);
    EXPECT_EQ(entity->rotation.z, reference.rotation.z);
    EXPECT_EQ(entity->rotation.w, reference.rotation.w);
}

TEST_F(TweenTest, ZeroDurationAndFades) {
    // A zero-length tween completes on its first update with its end value.
    entity->fadeOut(0.0, Easing::linear);
    step(1.0 / 60.0);
    EXPECT_EQ(entity->opacity, 0.0f);
    entity->fadeIn(1.0, Easing::easeOutQuad);
    step(0.5);
    // easeOutQuad at half time gives 1 − 0.5² = 0.75.
    EXPECT_EQ(entity->opacity, 0.75f);
    // Both fades ran on the same record: the finished one was reused.
    EXPECT_EQ(entity->tweens.length(), 1u);
}

namespace {

// A chain of delayed calls: each timer, when it fires, schedules the next on
// the same entity (and so reuses its own, just finished, record).
struct Chain {
    Entity* timer;
    std::vector<int> fired;
    int remaining;

    static void fire(void* context, Tween* tween) {
        auto* chain = static_cast<Chain*>(context);
        chain->fired.push_back(static_cast<int>(chain->fired.size()));
        // Schedules the next call from inside the completion, while the entity is still walking
        // its tweens.
        if (--chain->remaining > 0) chain->schedule(0.5);
        EXPECT_TRUE(tween->entity == chain->timer);
    }

    void schedule(double delay) {
        // newTween may hand back a finished record, so it is reset to a blank Tween before its
        // fields are set.
        Tween* t = timer->newTween();
        *t = Tween{};
        t->active = true;
        t->playing = true;
        t->entity = timer;
        t->duration = delay;
        // The start and end values are equal, so the tween changes nothing and only waits out its
        // duration.
        t->from = t->to = {0.0f, 0.0f, 0.0f, 0.0f};
        // The chain itself is the callback's context.
        t->onComplete = TweenCallback(&Chain::fire, this);
    }
};

}  // namespace

TEST_F(TweenTest, DelayedCallsChainWithoutLosingAStep) {
    Chain chain{entity, {}, 3};
    chain.schedule(0.5);
    step(0.25, 2);
    EXPECT_EQ(chain.fired, std::vector<int>{0});
    // The next call was scheduled by the callback and starts counting with the next update.
    step(0.25);
    EXPECT_EQ(chain.fired.size(), 1u);
    // Two quarter steps after scheduling, the second call fires: its full half second counts from
    // the update after it was made.
    step(0.25);
    EXPECT_EQ(chain.fired.size(), 2u);
    step(0.25, 10);
    EXPECT_EQ(chain.fired, (std::vector<int>{0, 1, 2}));
    // All three calls ran on one record.
    EXPECT_EQ(entity->tweens.length(), 1u);
}

TEST_F(TweenTest, ACallbackMayStartMoreTweensOnItsEntity) {
    // Several new records are made while the list is walked; the pointer the
    // walk holds stays valid and the new tweens start with the next update.
    struct Starter {
        static void start(void* context, Tween*) {
            auto* e = static_cast<Entity*>(context);
            for (int i = 0; i < 20; ++i) e->tweenOpacity(0.0f, 1.0f, 1.0, Easing::linear);
        }
    };
    Tween* t =
        entity->tweenPosition(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 0.5, Easing::linear);
    t->onComplete = TweenCallback(&Starter::start, entity);
    step(0.5);
    // Twenty records for twenty new tweens, so the finished position record is not kept beside
    // them.
    EXPECT_EQ(entity->tweens.length(), 20u);
    // The new tweens have not run yet, so opacity is still 1.
    EXPECT_EQ(entity->opacity, 1.0f);
    step(0.5);
    // Each new tween moves opacity from 0 to 1 over a second, so half a second gives 0.5.
    EXPECT_EQ(entity->opacity, 0.5f);
}

TEST(Tween, InactiveOrEntitylessRecordsDoNothing) {
    Tween blank;
    blank.update(1.0);
    // An inactive record does not advance.
    EXPECT_EQ(blank.time, 0.0);
    blank.active = true;
    blank.update(1.0);
    // An active record with no entity does not advance either.
    EXPECT_EQ(blank.time, 0.0);
}
