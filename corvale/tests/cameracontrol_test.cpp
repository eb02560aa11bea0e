// Camera control components driven by synthetic SDL input through the event
// manager, checked against the transforms they should write.

#include <corvale/controller/cameracontrol.h>
#include <corvale/core/input.h>
#include <corvale/graphics/entitycomponent.h>

#include <ostrel/math/quaternion.h>
#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <utility>

#include "support/event_fixture.h"
#include "support/math_expect.h"

using namespace corvale;
using ostrel::Matrix4x4f;
using ostrel::Quaternionf;
using ostrel::Vector3f;
using ostrel::Vector4f;
namespace tf = ostrel::transformation;
using corvale::testsupport::axisRotation;
using corvale::testsupport::expectNear;
using corvale::testsupport::trsMatrix;

namespace {

// The positions and directions the controllers compute go through a few more
// steps than a matrix product.
constexpr float vectorTolerance = 1e-4f;

// Deletes every entity made under root before the base teardown runs, so none of them outlives
// what that teardown releases.
class CameraControlTest : public testsupport::EventManagerFixture {
protected:
    void TearDown() override {
        root.clearOwnedObjects();
        EventManagerFixture::TearDown();
    }
    Entity* entity(Vector3f position = Vector3f(0.0f, 0.0f, 0.0f)) {
        // Owned by root, so the fixture's teardown deletes it.
        auto* e = new Entity(&root);
        e->position = position;
        // Brings the matrices in line with the given position before the first update reads them.
        e->updateTransformation();
        return e;
    }
    // One update: the event manager takes the queued input, then the entity updates.
    void frame(Entity* e) {
        // The event manager goes first, so the input queued since the last update reaches the
        // handlers before the entity's components update. The delta is one 60 Hz step and elapsed
        // is 0.
        manager->update();
        e->update(Time{1.0 / 60.0, 0.0});
    }

    // Owner of every entity a test makes. It has no parent.
    ostrel::Owner root{nullptr};
};

}  // namespace

// ---------------------------------------------------------------- PositionSync

TEST_F(CameraControlTest, PositionSyncFollowsTheChosenAxes) {
    const struct {
        // The written position is the follower's own position plus factor × the target's position,
        // per axis. For example, y is 2 + 0.5 × 7 = 5.5 in the third case. Without a target, the
        // own position stays.
        Vector3f factor;
        bool withTarget;
        Vector3f expected;
    } cases[] = {
        {Vector3f(1.0f, 0.0f, 1.0f), true, Vector3f(5.0f, 2.0f, 9.0f)},
        {Vector3f(1.0f, 1.0f, 1.0f), true, Vector3f(5.0f, 9.0f, 9.0f)},
        {Vector3f(0.0f, 0.5f, 0.0f), true, Vector3f(0.0f, 5.5f, 0.0f)},
        {Vector3f(1.0f, 1.0f, 1.0f), false, Vector3f(0.0f, 2.0f, 0.0f)},
    };
    // Made once and shared by every case, since each case only reads it.
    Entity* target = entity(Vector3f(5.0f, 7.0f, 9.0f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Entity* parent = entity(Vector3f(100.0f, 0.0f, 0.0f));
        Entity* follower = entity(Vector3f(0.0f, 2.0f, 0.0f));
        // The parent at x = 100 does not show in the absolute matrix, which matches the local one.
        follower->setParent(parent);  // treated as a root all the same
        follower->rotation = axisRotation(1, 30.0f);
        follower->scale = Vector3f(2.0f, 2.0f, 2.0f);
        auto* sync = new PositionSync(nullptr, follower, c.withTarget ? target : nullptr);
        EXPECT_TRUE(sync->active);
        sync->factor = c.factor;
        frame(follower);
        // The expected matrix keeps the follower's own rotation and scale, so only the translation
        // comes from the sync.
        const Matrix4x4f expected = trsMatrix(c.expected, follower->rotation, follower->scale);
        expectNear(follower->transformation, expected);
        expectNear(follower->absoluteTransformation, expected);
        expectNear(follower->invAbsoluteTransformation, expected.inverse());
        // The entity's own position is not changed.
        EXPECT_EQ(follower->position, Vector3f(0.0f, 2.0f, 0.0f));
    }
}

// ---------------------------------------------------------------- first person

TEST_F(CameraControlTest, FirstPersonTurnsWithTheRelativeMouse) {
    Entity* camera = entity(Vector3f(1.0f, 2.0f, 3.0f));
    auto* view = new FirstPersonViewComponent(manager.get(), camera);
    EXPECT_TRUE(view->active);
    fake.pushMouseMotion(410, 280, 10, -20);
    frame(camera);
    // Yaw and pitch are each -0.2 degrees per pixel of motion: dx 10 gives -2 and dy -20 gives +4.
    EXPECT_FLOAT_EQ(view->yaw, -2.0f);
    EXPECT_FLOAT_EQ(view->pitch, 4.0f);
    // Yaw about Y, then pitch about X, then a roll of 0 about Z.
    const Quaternionf q = axisRotation(1, -2.0f) * axisRotation(0, 4.0f) * axisRotation(2, 0.0f);
    expectNear(camera->transformation, trsMatrix(camera->position, q));
    expectNear(camera->absoluteTransformation, camera->transformation);
    // The view looks along +Z turned by the whole rotation. flatDirection uses the yaw alone.
    expectNear(view->direction, q.rotate(Vector3f(0.0f, 0.0f, 1.0f)), vectorTolerance);
    expectNear(view->flatDirection, axisRotation(1, -2.0f).rotate(Vector3f(0.0f, 0.0f, 1.0f)),
               vectorTolerance);
    // up stays at y = 1 even with a 4° pitch, where a pitched up vector would have y = cos 4° ≈
    // 0.998.
    EXPECT_NEAR(view->up.y, 1.0f, 1e-6f);
    // No motion in the next update: the view stays.
    frame(camera);
    EXPECT_FLOAT_EQ(view->yaw, -2.0f);
}

TEST_F(CameraControlTest, FirstPersonPitchStaysWithinItsLimits) {
    Entity* camera = entity();
    auto* view = new FirstPersonViewComponent(manager.get(), camera);
    // A fixed seed, so the same motions come each run. Deltas of ±2000 px are up to ±400° a step,
    // far beyond the limits.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> delta(-2000, 2000);
    for (int i = 0; i < 200; ++i) {
        fake.pushMouseMotion(0, 0, delta(random), delta(random));
        frame(camera);
        ASSERT_GE(view->pitch, -60.0f);
        ASSERT_LE(view->pitch, 60.0f);
    }
    // dy = -100000 asks for +20000° of pitch, and the result is held at exactly 60.
    fake.pushMouseMotion(0, 0, 0, -100000);
    frame(camera);
    EXPECT_EQ(view->pitch, 60.0f);
}

TEST_F(CameraControlTest, FirstPersonAxesTurnAboveTheirThreshold) {
    manager->inputManager().addBindings("vertical", "va(kb_26, kb_22)");
    manager->inputManager().addBindings("horizontal", "va(kb_7, kb_4)");
    Entity* camera = entity();
    auto* view = new FirstPersonViewComponent(manager.get(), camera);
    // Both keys stay held, since no key-up follows, so their axes are active in the later update
    // too.
    fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_W);
    fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    frame(camera);
    // One update of W and A turns pitch by -2 and yaw by +2 degrees.
    EXPECT_FLOAT_EQ(view->pitch, -2.0f);
    EXPECT_FLOAT_EQ(view->yaw, 2.0f);
    // The axes turn the view; they do not move it.
    EXPECT_EQ(camera->position, Vector3f(0.0f, 0.0f, 0.0f));
    view->axisThreshold = 1.5f;
    // The keys are still held, but their axes no longer pass the threshold of 1.5, so nothing
    // turns.
    frame(camera);
    EXPECT_FLOAT_EQ(view->pitch, -2.0f);
    EXPECT_FLOAT_EQ(view->yaw, 2.0f);
}

TEST_F(CameraControlTest, FirstPersonIgnoresTheMouseWithoutFocusOrMouseLook) {
    Entity* camera = entity();
    auto* view = new FirstPersonViewComponent(manager.get(), camera);
    fake.pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    fake.pushMouseMotion(0, 0, 50, 50);
    frame(camera);
    // While focus is lost, the 50-pixel motion leaves yaw at 0.
    EXPECT_FALSE(view->windowFocused);
    EXPECT_EQ(view->yaw, 0.0f);
    fake.pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    fake.pushMouseMotion(0, 0, 5, 0);
    frame(camera);
    EXPECT_TRUE(view->windowFocused);
    // Once focus is back, dx 5 × -0.2 gives yaw -1.
    EXPECT_FLOAT_EQ(view->yaw, -1.0f);

    view->setMouseLook(false);
    // Switching mouse look off centres the mouse in the 800 × 600 window.
    EXPECT_EQ(manager->mouseX, 400);
    EXPECT_EQ(manager->mouseY, 300);
    fake.pushMouseMotion(0, 0, 5, 0);
    frame(camera);
    // With mouse look off, the motion leaves yaw where it was.
    EXPECT_FLOAT_EQ(view->yaw, -1.0f);
}

TEST_F(CameraControlTest, FirstPersonWithoutRelativeMouseTurnsByTheMovementFromTheCentre) {
    Entity* camera = entity();
    auto* view = new FirstPersonViewComponent(manager.get(), camera);
    view->setRelativeMouse(false);
    // With the relative mouse off, the turn comes from the pointer's distance to this recorded
    // centre.
    view->resetView();  // centres the mouse and records it
    fake.pushMouseMotion(420, 290, 0, 0);
    frame(camera);
    // 420 − 400 = 20 px gives yaw -4 and 290 − 300 = -10 px gives pitch +2, both at -0.2 degrees
    // per pixel.
    EXPECT_FLOAT_EQ(view->yaw, -4.0f);
    EXPECT_FLOAT_EQ(view->pitch, 2.0f);
    // Centred again, so the next update starts from there.
    EXPECT_EQ(manager->mouseX, 400);
    // The pointer is back at the centre, so this update turns nothing.
    frame(camera);
    EXPECT_FLOAT_EQ(view->yaw, -4.0f);
    view->resetView();
    EXPECT_EQ(view->yaw, 0.0f);
    EXPECT_EQ(view->pitch, 0.0f);
}

TEST_F(CameraControlTest, FirstPersonMovesAlongItsView) {
    Entity* camera = entity();
    auto* view = new FirstPersonViewComponent(manager.get(), camera);
    view->yaw = 90.0f;  // turned left: the view looks down -X
    // One update first, so the vectors the moves follow match the yaw of 90.
    frame(camera);
    view->moveForward(2.0f);
    expectNear(camera->position, Vector3f(-2.0f, 0.0f, 0.0f), vectorTolerance);
    view->moveBack(0.5f);
    expectNear(camera->position, Vector3f(-1.5f, 0.0f, 0.0f), vectorTolerance);
    view->strafeRight(1.0f);
    // Strafing right from a view down -X moves toward -Z.
    expectNear(camera->position, Vector3f(-1.5f, 0.0f, -1.0f), vectorTolerance);
    view->strafeLeft(3.0f);
    expectNear(camera->position, Vector3f(-1.5f, 0.0f, 2.0f), vectorTolerance);
}

// ---------------------------------------------------------------- freeview

namespace {

// The view-space position of a world point.
Vector3f viewOf(const Matrix4x4f& view, Vector3f p) {
    // In view space the camera looks down -Z, so a point it aims at from distance d lands at (0,
    // 0, -d).
    return view.transformPoint(p);
}

}  // namespace

TEST_F(CameraControlTest, FreeviewLooksAtTheNegatedTargetFromItsDistance) {
    Entity* camera = entity();
    auto* free = new FreeviewComponent(manager.get(), camera);
    EXPECT_EQ(free->distance, 20.0f);
    EXPECT_EQ(free->angles, Vector3f(45.0f, 45.0f, 0.0f));
    free->setTarget(Vector3f(-1.0f, 0.0f, 2.0f));
    frame(camera);
    // The orbited point is the negated target: setTarget(-1, 0, 2) aims at (1, 0, -2).
    expectNear(viewOf(free->viewMatrix, Vector3f(1.0f, 0.0f, -2.0f)), Vector3f(0.0f, 0.0f, -20.0f),
               vectorTolerance);
    // The entity's matrix is the camera matrix, and its inverse absolute matrix is the view
    // matrix.
    expectNear(camera->transformation, free->cameraMatrix);
    expectNear(camera->invAbsoluteTransformation, free->viewMatrix);
    EXPECT_NEAR((free->position() - Vector3f(1.0f, 0.0f, -2.0f)).length(), 20.0f, 1e-4f);

    // An entity as target, once or followed: the camera aims at the entity itself.
    Entity* thing = entity(Vector3f(3.0f, 1.0f, -4.0f));
    // An entity target is used as it stands, without negation.
    free->setTargetEntity(thing);
    frame(camera);
    expectNear(viewOf(free->viewMatrix, thing->position), Vector3f(0.0f, 0.0f, -20.0f), vectorTolerance);
    thing->position = Vector3f(-6.0f, 0.0f, 0.0f);
    thing->updateTransformation();
    // Setting the field makes the camera follow the entity, so each update aims at where it has
    // moved.
    free->targetEntity = thing;
    frame(camera);
    expectNear(viewOf(free->viewMatrix, thing->position), Vector3f(0.0f, 0.0f, -20.0f), vectorTolerance);
}

TEST_F(CameraControlTest, FreeviewSmoothingHalvesTheGapEveryUpdate) {
    Entity* camera = entity();
    auto* free = new FreeviewComponent(manager.get(), camera);
    // A smoothing of 0.5 moves each current value half of its remaining gap on each update.
    free->targetSmoothing = free->angleSmoothing = free->distanceSmoothing = 0.5f;
    free->setTargetOnly(Vector3f(8.0f, 0.0f, 0.0f));
    free->setTargetRotation(45.0f, 45.0f + 16.0f, 0.0f);
    // zoom(5) takes the distance from 20 to 15 and returns the new value.
    EXPECT_EQ(free->zoom(5.0f), 15.0f);
    float gap = 1.0f;
    for (int i = 0; i < 4; ++i) {
        frame(camera);
        gap *= 0.5f;
        EXPECT_NEAR(free->currentTarget.x, 8.0f * (1.0f - gap), 1e-5f);
        EXPECT_NEAR(free->currentAngles.y, 45.0f + 16.0f * (1.0f - gap), 1e-4f);
        // After four updates the gap is 1/16: x = 7.5, angle y = 60 and distance 15.3125.
        EXPECT_NEAR(free->currentDistance, 15.0f + 5.0f * gap, 1e-5f);
    }
    // The previous matrix is the one written the update before.
    const Matrix4x4f before = free->cameraMatrix;
    frame(camera);
    // prevTransformation holds the camera matrix from the update before.
    expectNear(camera->prevTransformation, before);
}

TEST_F(CameraControlTest, FreeviewFollowsTheMouse) {
    Entity* camera = entity();
    auto* free = new FreeviewComponent(manager.get(), camera);
    // Gives the pointer a known start of (100, 100), so the drags below have known deltas.
    fake.pushMouseMotion(100, 100, 0, 0);
    frame(camera);

    // Left drag rotates (the press records where the drag starts).
    fake.pushMouseButton(true, SDL_BUTTON_LEFT, 100, 100);
    frame(camera);
    fake.pushMouseMotion(110, 105, 10, 5);
    frame(camera);
    // Left drag at one degree per pixel: dx 10 turns angle y from 45 to 55, and dy 5 turns angle x
    // from 45 to 50.
    expectNear(free->angles, Vector3f(50.0f, 55.0f, 0.0f), vectorTolerance);

    // Shift + left drag zooms by (dx + dy) × 0.2.
    fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    fake.pushMouseMotion(120, 115, 10, 10);
    frame(camera);
    // (10 + 10) × 0.2 = 4 brings the distance from 20 to 16.
    EXPECT_NEAR(free->distance, 16.0f, 1e-5f);
    fake.pushKey(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
    fake.pushMouseButton(false, SDL_BUTTON_LEFT, 120, 115);
    frame(camera);

    // Right drag pans along the view's own axes.
    const Vector3f up = free->up(), right = free->right();
    fake.pushMouseButton(true, SDL_BUTTON_RIGHT, 120, 115);
    fake.pushMouseMotion(130, 135, 10, 20);
    frame(camera);
    // 0.1 per pixel: dy 20 moves the target 2 down its up axis and dx 10 moves it 1 along its
    // right axis, from a target at the origin.
    expectNear(free->target, up * -2.0f + right * 1.0f, vectorTolerance);
    fake.pushMouseButton(false, SDL_BUTTON_RIGHT, 130, 135);

    // The wheel zooms; nothing while zoom is off.
    fake.pushMouseWheel(5);
    frame(camera);
    // Five wheel notches take the distance from 16 to 15.
    EXPECT_NEAR(free->distance, 15.0f, 1e-5f);
    free->zoomEnabled = false;
    fake.pushMouseWheel(5);
    frame(camera);
    EXPECT_NEAR(free->distance, 15.0f, 1e-5f);

    // Disabled, dragging does nothing.
    free->enabled = false;
    fake.pushMouseButton(true, SDL_BUTTON_LEFT, 130, 135);
    fake.pushMouseMotion(200, 200, 70, 65);
    frame(camera);
    // The angles are still the ones left by the first left drag.
    expectNear(free->angles, Vector3f(50.0f, 55.0f, 0.0f), vectorTolerance);
}

TEST_F(CameraControlTest, ScreenToGroundFindsThePointSeenAtAPixel) {
    Entity* camera = entity();
    auto* free = new FreeviewComponent(manager.get(), camera);
    free->setRotation(30.0f, 45.0f, 0.0f);
    free->setTarget(Vector3f(-1.0f, 0.0f, 2.0f));
    free->setDistance(10.0f);
    frame(camera);
    const int width = 800, height = 600;
    const float fov = 60.0f;
    // The centre of the window sees the orbited point.
    float x = 0.0f, z = 0.0f;
    // The centre pixel sees the orbited point, (1, -2), the negation of the target.
    ASSERT_TRUE(free->screenToGround(width / 2, height / 2, width, height, fov, x, z, false));
    EXPECT_NEAR(x, 1.0f, 1e-4f);
    EXPECT_NEAR(z, -2.0f, 1e-4f);

    // A ground point projected to a pixel comes back (within a pixel's width).
    const Matrix4x4f projection = tf::perspectiveMatrix(fov, float(width) / height, 0.1f, 100.0f);
    for (const Vector3f ground :
         {Vector3f(2.0f, 0.0f, -3.0f), Vector3f(-1.5f, 0.0f, 1.0f), Vector3f(3.0f, 0.0f, 2.0f)}) {
        SCOPED_TRACE(ground);
        const Vector4f clip =
            (projection * free->viewMatrix).transform(Vector4f(ground.x, 0.0f, ground.z, 1.0f));
        // Clip space to pixels: x runs from -1 → 0 to 1 → width, and y is flipped because pixel
        // rows count downward.
        const int px = static_cast<int>(std::lround((clip.x / clip.w + 1.0f) * 0.5f * width));
        const int py = static_cast<int>(std::lround((1.0f - clip.y / clip.w) * 0.5f * height));
        const ostrel::Vector2f found = free->screenToGround(px, py, width, height, fov, false);
        // 0.05 allows for rounding the projection to a whole pixel.
        EXPECT_NEAR(found.x, ground.x, 0.05f);
        EXPECT_NEAR(found.y, ground.z, 0.05f);
        const ostrel::Vector2f snapped = free->screenToGround(px, py, width, height, fov, true);
        // Snapping floors each coordinate of the unsnapped point.
        EXPECT_EQ(snapped.x, std::floor(found.x));
        EXPECT_EQ(snapped.y, std::floor(found.y));
    }

    // Looking 10 degrees down, the top row (30 degrees up) is above the
    // horizon and sees no ground: the outputs stay as they were.
    free->setRotation(10.0f, 0.0f, 0.0f);
    frame(camera);
    x = z = 7.0f;
    EXPECT_FALSE(free->screenToGround(width / 2, 0, width, height, fov, x, z, false));
    EXPECT_EQ(x, 7.0f);
    // The form that returns a vector gives NaN where no ground is seen.
    EXPECT_TRUE(std::isnan(free->screenToGround(width / 2, 0, width, height, fov, false).x));
}

// ---------------------------------------------------------------- deletion

namespace {

// Controllers whose input handlers run a call (once): the wheel for the
// freeview, a key for the first-person view.
class CallingFreeview : public FreeviewComponent {
public:
    using FreeviewComponent::FreeviewComponent;
    void onMouseWheel(int x, int y) override {
        FreeviewComponent::onMouseWheel(x, y);
        // std::exchange moves the call out and clears the member before running it. The call can
        // delete this object, so it must not run from inside the member, and the second event
        // finds nothing left to run.
        if (call) std::exchange(call, nullptr)();
    }
    std::function<void()> call;
};

class CallingFirstPerson : public FirstPersonViewComponent {
public:
    using FirstPersonViewComponent::FirstPersonViewComponent;
    // Does not run the base handler: a key only runs the call.
    void onKeyDown(int) override {
        if (call) std::exchange(call, nullptr)();
    }
    std::function<void()> call;
};

// Counts the updates of its entity that reach it.
class Counter : public EntityComponent {
public:
    // Made after the controller, so its count shows whether the entity's update went on past the
    // controller.
    explicit Counter(Entity* entity) : EntityComponent(nullptr, entity) {}
    void update(Time) override { ++updates; }
    int updates = 0;
};

}  // namespace

// A controller's target deleted between updates is read no more (the field
// becomes null); a controller whose input handler deletes it or its entity
// ends its update there, and the entity's update goes on with its next
// component (or ends, with the entity). Two input events reach the handler.
TEST_F(CameraControlTest, WhatATargetOrAHandlerDeletesIsReadNoMore) {
    enum class Kind { positionSync, freeview, firstPerson };
    enum class Victim { target, controller, entity };
    struct Case {
        const char* name;
        Kind kind;
        Victim victim;
    };
    const Case cases[] = {
        {"a position sync's target", Kind::positionSync, Victim::target},
        {"a freeview's target entity", Kind::freeview, Victim::target},
        {"a freeview deleted by its wheel handler", Kind::freeview, Victim::controller},
        {"a freeview's camera deleted by its wheel handler", Kind::freeview, Victim::entity},
        {"a first-person view deleted by its key handler", Kind::firstPerson, Victim::controller},
        {"a first-person camera deleted by its key handler", Kind::firstPerson, Victim::entity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity* camera = entity(Vector3f(1.0f, 2.0f, 3.0f));
        Entity* target = entity(Vector3f(5.0f, 0.0f, 0.0f));
        // Only the pointers that fit the case's kind are set; the target checks read sync and
        // free.
        EntityComponent* controller = nullptr;
        std::function<void()>* call = nullptr;
        PositionSync* sync = nullptr;
        FreeviewComponent* free = nullptr;
        switch (c.kind) {
            case Kind::positionSync:
                controller = sync = new PositionSync(nullptr, camera, target);
                break;
            case Kind::freeview: {
                auto* calling = new CallingFreeview(manager.get(), camera);
                calling->targetEntity = target;
                call = &calling->call;
                controller = free = calling;
                break;
            }
            case Kind::firstPerson: {
                auto* calling = new CallingFirstPerson(manager.get(), camera);
                call = &calling->call;
                controller = calling;
                break;
            }
        }
        auto* counter = new Counter(camera);
        frame(camera);
        // One update before any deletion sets the baseline.
        ASSERT_EQ(counter->updates, 1);
        switch (c.victim) {
            case Victim::target:
                root.deleteOwnedObject(target);
                break;
            case Victim::controller:
                *call = [&] { camera->deleteOwnedObject(controller); };
                break;
            case Victim::entity:
                *call = [&] { root.deleteOwnedObject(camera); };
                break;
        }
        // Two events reach the handler, but the call is cleared by the first, so the second has to
        // reach a handler without it.
        if (c.kind == Kind::freeview) {
            fake.pushMouseWheel(1);
            fake.pushMouseWheel(1);
        } else if (c.kind == Kind::firstPerson) {
            fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
            fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_B);
        }
        frame(camera);
        if (c.victim == Victim::entity) {
            // Root owned the camera and the target, so only the target is left.
            EXPECT_EQ(root.ownedObjects().size(), 1u) << "only the target is left";
            root.clearOwnedObjects();
            continue;
        }
        // The counter ran in both updates, so deleting the target or the controller did not cut
        // the entity's update short.
        EXPECT_EQ(counter->updates, 2);
        if (c.victim == Victim::target) {
            if (sync != nullptr) {
                EXPECT_EQ(sync->target, nullptr);
            }
            if (free != nullptr) {
                EXPECT_EQ(free->targetEntity, nullptr);
            }
            // Followed no more: the updates without it agree.
            const Matrix4x4f before = camera->transformation;
            frame(camera);
            // With the target gone, further updates leave the matrix where it was.
            expectNear(camera->transformation, before);
        } else {
            // Only the counter is left on the camera after the controller deleted itself.
            EXPECT_EQ(camera->components.length(), 1u);
        }
        root.clearOwnedObjects();
    }
}
