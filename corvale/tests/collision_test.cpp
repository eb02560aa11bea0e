// Sphere push-out against planes and boxes, the convex geometries' support
// points and bounds, and the spatial grid against a brute-force model.

#include <corvale/collision/collision.h>
#include <corvale/collision/geometry.h>
#include <corvale/collision/spatialgrid.h>
#include <corvale/graphics/world.h>

#include <ostrel/math/quaternion.h>
#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "support/logcapture.h"
#include "support/math_expect.h"

using namespace corvale;
using corvale::testsupport::expectNear;
using ostrel::Plane;
using ostrel::Vector2f;
using ostrel::Vector3f;
namespace tf = ostrel::transformation;

namespace {

// Builds a plane from a normal and `d`; the floor cases read it as the plane where normal · x + d
// = 0, so normal (0, 1, 0) with d = -2 is the floor y = 2.
Plane plane(Vector3f normal, float d) {
    Plane p;
    p.normal = normal;
    p.d = d;
    return p;
}

// A contact at the sphere's centre that lifts it by 1.
ostrel::Intersection liftingContact(const ostrel::Sphere& sphere) {
    // The contact sits at the sphere's centre, with depth 1 along +Y. A body at the origin
    // therefore ends at (0, 1, 0), and the upward normal makes the contact count as ground.
    ostrel::Intersection hit;
    hit.fact = true;
    hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
    hit.point = sphere.center;
    hit.penetrationDepth = 1.0f;
    return hit;
}

// A collider that counts its updates and always reports a contact.
class CountingCollider final : public StaticCollider {
public:
    bool active() const override { return active_; }
    void setActive(bool a) override { active_ = a; }
    ostrel::Intersection collideSphere(const ostrel::Sphere& sphere) override {
        ++tests;
        return liftingContact(sphere);
    }
    void update(Time) override { ++updates; }
    // Public, so a test can start the collider inactive by writing the field directly.
    bool active_ = true;
    int updates = 0;
    int tests = 0;
};

// The fixture gives each test a collision world, a body entity and a dynamic sphere on that body.
// `root` owns all of them, so `clearOwnedObjects` on `root` deletes them together.
class CollisionTest : public testsupport::LogCapture {
public:
    void SetUp() override {
        LogCapture::SetUp();
        // The world is made before the sphere because the sphere's constructor is handed the world
        // pointer.
        world = new CollisionWorld(&root);
        body = new Entity(&root);
        sphere = new DynamicCollider(nullptr, body, world);
    }
    // An active plane collider in the world.
    PlaneCollider* addPlane(Vector3f normal, float d) {
        // `setActive(true)` is needed: the inactive-collider test shows that a new plane collider
        // starts inactive, and an inactive one would never be tested.
        auto* collider = new PlaneCollider(plane(normal, d), &root);
        collider->setActive(true);
        world->addCollider(collider);
        return collider;
    }
    // A box entity at a place, turned about an axis, scaled, with its collider in the world.
    BoxCollider* addBox(Vector3f extent, Vector3f position, int axis = 1, float degrees = 0.0f,
                        Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f)) {
        // `rotationQuaternion` takes an axis index (0 = X, 1 = Y, 2 = Z) and an angle in radians.
        // The degrees are converted first.
        auto* e = new Entity(&root);
        e->position = position;
        e->rotation = ostrel::quaternion::rotationQuaternion(axis, ostrel::utils::degToRad(degrees));
        e->scale = scale;
        // Runs before the collider is made, so the entity's transformation already holds this pose
        // when the box collider is created.
        e->updateTransformation();
        auto* collider = new BoxCollider(nullptr, e, extent);
        world->addCollider(collider);
        return collider;
    }
    // One 60 Hz frame. Updating the body runs its dynamic collider once, which queries the world
    // and moves the body.
    void step() { body->update(Time{1.0 / 60.0, 0.0}); }

protected:
    ostrel::Owner root{nullptr};
    CollisionWorld* world = nullptr;
    Entity* body = nullptr;
    DynamicCollider* sphere = nullptr;
};

// A scene builder, the sphere's start and radius, and its expected end. The contact normal and
// point are checked only when `onGround` is expected, since they are not compared otherwise.
struct ContactCase {
    const char* name;
    std::function<void(CollisionTest&)> scene;
    Vector3f start;
    float radius;
    Vector3f end;
    bool onGround;
    Vector3f contactNormal;
    Vector3f contactPoint;
};

}  // namespace

TEST_F(CollisionTest, PushesTheSphereOutOfEachShape) {
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // Worked cases. A floor at y = 0 and a sphere of radius 1 at y = 0.5 overlap by 0.5, so the
    // sphere rises to y = 1; the recorded point (0, -0.5, 0) is the start centre minus the radius
    // along the normal. At a box's edge (corner at (1, 1)), a centre at (1.5, 1.5) lies 0.7071
    // from it and is pushed out along the diagonal to 1.7071. That normal's Y of 0.707, like the
    // 45° slope, falls short of the 0.8 the slope case names, so neither counts as ground.
    const ContactCase cases[] = {
        {"resting 0.5 into a floor", [](CollisionTest& t) { t.addPlane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f); },
         Vector3f(0.0f, 0.5f, 0.0f), 1.0f, Vector3f(0.0f, 1.0f, 0.0f), true, up, Vector3f(0.0f, -0.5f, 0.0f)},
        {"a raised floor y = 2", [](CollisionTest& t) { t.addPlane(Vector3f(0.0f, 1.0f, 0.0f), -2.0f); },
         Vector3f(3.0f, 2.25f, 0.0f), 0.5f, Vector3f(3.0f, 2.5f, 0.0f), true, up,
         Vector3f(3.0f, 1.75f, 0.0f)},
        {"a wall is no ground", [](CollisionTest& t) { t.addPlane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f); },
         Vector3f(0.25f, 3.0f, 0.0f), 1.0f, Vector3f(1.0f, 3.0f, 0.0f), false, up,
         Vector3f(0.0f, 0.0f, 0.0f)},
        {"a 45 degree slope is no ground at 0.8",
         [](CollisionTest& t) { t.addPlane(Vector3f(0.0f, 1.0f, 1.0f).normalized(), 0.0f); },
         Vector3f(0.0f, 0.0f, 0.0f), 1.0f, Vector3f(0.0f, 0.70710677f, 0.70710677f), false, up,
         Vector3f(0.0f, 0.0f, 0.0f)},
        {"out of reach", [](CollisionTest& t) { t.addPlane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f); },
         Vector3f(0.0f, 1.5f, 0.0f), 1.0f, Vector3f(0.0f, 1.5f, 0.0f), false, up, Vector3f(0.0f, 0.0f, 0.0f)},
        {"on top of a box",
         [](CollisionTest& t) { t.addBox(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f)); },
         Vector3f(0.5f, 1.5f, 0.0f), 1.0f, Vector3f(0.5f, 2.0f, 0.0f), true, up, Vector3f(0.5f, 1.0f, 0.0f)},
        {"against a box's edge",
         [](CollisionTest& t) { t.addBox(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f)); },
         Vector3f(1.5f, 1.5f, 0.0f), 1.0f, Vector3f(1.70710677f, 1.70710677f, 0.0f), false, up,
         Vector3f(0.0f, 0.0f, 0.0f)},
        {"a box turned 90 degrees about Y",
         [](CollisionTest& t) { t.addBox(Vector3f(2.0f, 1.0f, 0.5f), Vector3f(0.0f, 0.0f, 0.0f), 1, 90.0f); },
         Vector3f(0.0f, 0.0f, 2.5f), 1.0f, Vector3f(0.0f, 0.0f, 3.0f), false, up, Vector3f(0.0f, 0.0f, 0.0f)},
        {"a box turned 45 degrees about Z, on its corner",
         [](CollisionTest& t) { t.addBox(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), 2, 45.0f); },
         Vector3f(0.0f, 1.9142135f, 0.0f), 1.0f, Vector3f(0.0f, 2.4142135f, 0.0f), true, up,
         Vector3f(0.0f, 1.4142135f, 0.0f)},
        {"a box scaled by its entity",
         [](CollisionTest& t) {
             // The entity scale (2, 1, 1) stretches the unit box to reach x = 2, so a sphere of
             // radius 1 at x = 2.5 overlaps by 0.5 and ends at x = 3.
             t.addBox(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), 1, 0.0f,
                      Vector3f(2.0f, 1.0f, 1.0f));
         },
         Vector3f(2.5f, 0.0f, 0.0f), 1.0f, Vector3f(3.0f, 0.0f, 0.0f), false, up, Vector3f(0.0f, 0.0f, 0.0f)},
        {"centre inside a box leaves by the nearest face",
         [](CollisionTest& t) { t.addBox(Vector3f(2.0f, 1.0f, 2.0f), Vector3f(0.0f, 0.0f, 0.0f)); },
         Vector3f(0.5f, 0.8f, 0.0f), 0.5f, Vector3f(0.5f, 1.5f, 0.0f), true, up, Vector3f(0.5f, 1.0f, 0.0f)},
        {"centre inside a turned box",
         [](CollisionTest& t) { t.addBox(Vector3f(2.0f, 1.0f, 2.0f), Vector3f(5.0f, 0.0f, 0.0f), 0, 90.0f); },
         Vector3f(5.0f, 0.0f, -0.75f), 0.5f, Vector3f(5.0f, 0.0f, -1.5f), false, up,
         Vector3f(0.0f, 0.0f, 0.0f)},
        {"floor then wall, one after the other",
         [](CollisionTest& t) {
             // Both planes are tested in one update. The floor lifts (0.5, 0.5) to y = 1, then the
             // wall pushes x to 1, and the ground contact stays the floor's.
             t.addPlane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
             t.addPlane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f);
         },
         Vector3f(0.5f, 0.5f, 0.0f), 1.0f, Vector3f(1.0f, 1.0f, 0.0f), true, up, Vector3f(0.5f, -0.5f, 0.0f)},
        {"only the first ground contact is recorded",
         [](CollisionTest& t) {
             // The plane lifts the centre from 0.25 to 1.0 (contact point y = -0.75). The box's
             // top at y = 0.5 then still overlaps by 0.5 and lifts it to 1.5, yet the recorded
             // contact stays the plane's.
             t.addPlane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
             t.addBox(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, -0.5f, 0.0f));
         },
         Vector3f(0.0f, 0.25f, 0.0f), 1.0f, Vector3f(0.0f, 1.5f, 0.0f), true, up,
         Vector3f(0.0f, -0.75f, 0.0f)},
    };
    // In the box cases, the turned box about Y swaps its X and Z extents, so the Z face sits at 2
    // and 2.5 ends at 3. The 45° box about Z has its top corner at √2 = 1.4142, so 1.9142 overlaps
    // by 0.5. Inside the (2, 1, 2) box, y = 0.8 is 0.2 from the top face, the nearest one, so the
    // centre leaves upward to 1 + 0.5. Turned 90° about X, that box's Z half-extent becomes 1, so
    // z = -0.75 exits at -1 - 0.5.
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's `SetUp` ran once for the test. Tearing down, deleting everything `root`
        // owns and setting up again gives each case a fresh world, body and sphere, with no
        // colliders left from the case before.
        TearDown();
        root.clearOwnedObjects();
        SetUp();
        c.scene(*this);
        // The radius and start are written after the scene is built and before the single step, so
        // the step sees exactly this case's values.
        sphere->radius = c.radius;
        body->position = c.start;
        step();
        expectNear(body->position, c.end);
        EXPECT_EQ(sphere->onGround, c.onGround);
        if (c.onGround) {
            expectNear(sphere->contactNormal, c.contactNormal);
            expectNear(sphere->contactPoint, c.contactPoint);
        }
        // The entity's matrices follow the corrected position in the same update.
        expectNear(tf::translation(body->absoluteTransformation), c.end);
    }
}

// After a grounded step, a step with the body far above the floor must report no ground. This
// shows `onGround` is recomputed each update, not kept from the last contact.
TEST_F(CollisionTest, GroundIsClearedAtEveryUpdate) {
    addPlane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
    body->position = Vector3f(0.0f, 0.5f, 0.0f);
    step();
    ASSERT_TRUE(sphere->onGround);
    body->position = Vector3f(0.0f, 4.0f, 0.0f);
    step();
    EXPECT_FALSE(sphere->onGround);
}

TEST_F(CollisionTest, InactiveCollidersAreNeitherUpdatedNorTested) {
    // Stack objects, not owned by `root`. The world only holds their pointers, and they outlive
    // the step.
    CountingCollider off;
    off.active_ = false;
    CountingCollider on;
    world->addCollider(&off);
    world->addCollider(&on);
    body->position = Vector3f(0.0f, 0.0f, 0.0f);
    step();
    EXPECT_EQ(off.updates, 0);
    EXPECT_EQ(off.tests, 0);
    EXPECT_EQ(on.updates, 1);
    EXPECT_EQ(on.tests, 1);
    // Only the active collider was tested, and its lifting contact raised the body from the origin
    // by 1.
    expectNear(body->position, Vector3f(0.0f, 1.0f, 0.0f));

    // A new plane collider starts inactive.
    PlaneCollider fresh(plane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f), nullptr);
    EXPECT_FALSE(fresh.active());
}

// Moving the entity while its box collider is inactive leaves the collider's box where it was: no
// push at x = 10. Once reactivated, the next update copies the entity's place, and the sphere at
// (10, 1.5) is lifted to y = 2 by the box's top face at y = 1.
TEST_F(CollisionTest, ABoxFollowsItsEntityOnlyWhileActive) {
    BoxCollider* box = addBox(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f));
    box->entity->position = Vector3f(10.0f, 0.0f, 0.0f);
    // Refreshes the entity's matrices, so only the collider's activity decides whether the box
    // moves.
    box->entity->updateTransformation();
    box->setActive(false);
    body->position = Vector3f(10.0f, 1.5f, 0.0f);
    step();
    expectNear(tf::translation(box->box.transformation), Vector3f(0.0f, 0.0f, 0.0f));
    expectNear(body->position, Vector3f(10.0f, 1.5f, 0.0f));
    box->setActive(true);
    step();
    expectNear(tf::translation(box->box.transformation), Vector3f(10.0f, 0.0f, 0.0f));
    expectNear(body->position, Vector3f(10.0f, 2.0f, 0.0f));
}

TEST_F(CollisionTest, NothingWithoutAnEntityOrWorld) {
    CountingCollider pushing;  // would lift the sphere and count as ground
    world->addCollider(&pushing);
    // Without a world no collider is asked, but the update still clears
    // onGround and places the entity.
    sphere->world = nullptr;
    // Preset to true, so that a false value afterwards proves the update cleared it.
    sphere->onGround = true;
    body->position = Vector3f(1.0f, 2.0f, 3.0f);
    step();
    EXPECT_FALSE(sphere->onGround);
    // The world-less update neither moved the body nor consulted `pushing`, whose contact would
    // have lifted it.
    expectNear(body->position, Vector3f(1.0f, 2.0f, 3.0f));
    expectNear(tf::translation(body->absoluteTransformation), Vector3f(1.0f, 2.0f, 3.0f));
    // Without an entity the update does nothing at all.
    sphere->world = world;
    // With no entity the update returns before touching anything: `onGround` keeps its preset
    // true, and `pushing` counts no update or test over the whole test.
    sphere->entity = nullptr;
    sphere->onGround = true;
    sphere->update(Time{});
    EXPECT_TRUE(sphere->onGround);
    EXPECT_EQ(pushing.updates + pushing.tests, 0);
    // Restores the entity pointer so the sphere is left as the fixture built it.
    sphere->entity = body;
}

namespace {

// Runs a call (once) from its update or from the sphere test, then reports a
// contact that lifts the sphere by 1.
class CallingCollider final : public ostrel::Owner, public StaticCollider {
public:
    // Also an `Owner`, so `root` can own and delete it like the other scene objects.
    explicit CallingCollider(ostrel::Owner* owner) : ostrel::Owner(owner) {}
    bool active() const override { return true; }
    void setActive(bool) override {}
    ostrel::Intersection collideSphere(const ostrel::Sphere& sphere) override {
        // `std::exchange` empties the stored callback before it runs, so each callback fires at
        // most once, and a second query or update does nothing extra.
        if (onTest) std::exchange(onTest, nullptr)();
        return liftingContact(sphere);
    }
    void update(Time) override {
        if (onUpdate) std::exchange(onUpdate, nullptr)();
    }
    std::function<void()> onUpdate;
    std::function<void()> onTest;
};

}  // namespace

// What a collider's calls delete, updated the way a game updates it: a body of
// a world with a dynamic collider, the world walked to update every entity,
// a bystander after it. The collision world has two colliders; the first one
// deletes. Whatever went is read no more, the bystander is updated, and a
// collision world that went leaves the dynamic collider's `world` null.
TEST(CollisionDeletion, WhatACollidersCallDeletesIsReadNoMore) {
    // The three objects a collider's call may delete, each tried both from `update` and from
    // `collideSphere`.
    enum class Victim { body, dynamicCollider, collisionWorld };
    struct Case {
        const char* name;
        Victim victim;
        bool fromTest;  // from collideSphere, else from update
    };
    const Case cases[] = {
        {"a kill zone's update removes the body", Victim::body, false},
        {"a pickup removes the body that touches it", Victim::body, true},
        {"a collider's update deletes the dynamic collider alone", Victim::dynamicCollider, false},
        {"a contact deletes the dynamic collider alone", Victim::dynamicCollider, true},
        {"a collider's update deletes the collision world", Victim::collisionWorld, false},
        {"a contact deletes the collision world", Victim::collisionWorld, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh `root` per case. Leaving the loop body destroys it along with whatever it still
        // owns.
        ostrel::Owner root(nullptr);
        auto* world = new World(&root);
        auto* colliders = new CollisionWorld(&root);
        Entity* body = world->addEntity();
        body->position = Vector3f(0.0f, 5.0f, 0.0f);
        // The dynamic collider belongs to `body`: the dynamic-collider case deletes it with
        // `body->deleteOwnedObject`, after which the body has no components.
        auto* dynamic = new DynamicCollider(nullptr, body, colliders);
        Entity* bystander = world->addEntity();
        bystander->position = Vector3f(3.0f, 0.0f, 0.0f);
        auto* first = new CallingCollider(&root);
        auto* second = new CallingCollider(&root);
        colliders->addCollider(first);
        colliders->addCollider(second);
        bool secondReached = false;
        // Set only if the second collider's update runs. It must stay false, showing nothing after
        // the deleting call reached the second collider.
        second->onUpdate = [&] { secondReached = true; };
        std::function<void()> remove = [&] {
            switch (c.victim) {
                case Victim::body:
                    world->deleteOwnedObject(body);
                    break;
                case Victim::dynamicCollider:
                    body->deleteOwnedObject(dynamic);
                    break;
                case Victim::collisionWorld:
                    root.deleteOwnedObject(colliders);
                    break;
            }
        };
        (c.fromTest ? first->onTest : first->onUpdate) = std::move(remove);
        // Walks every entity of the world and updates it, as a game frame would. The body comes
        // first and the bystander after it.
        world->forEach([](Entity& e) {
            e.update(Time{1.0 / 60.0, 0.0});
            return 0;
        });
        // The bystander got its transformation even though an earlier entity's update deleted
        // something. This shows the walk carried on.
        expectNear(tf::translation(bystander->absoluteTransformation), Vector3f(3.0f, 0.0f, 0.0f));
        EXPECT_FALSE(secondReached);
        switch (c.victim) {
            case Victim::body:
                // Only the bystander is left.
                EXPECT_EQ(world->length(), 1u);
                break;
            case Victim::dynamicCollider:
                // The body stays where it was.
                EXPECT_EQ(body->components.length(), 0u);
                expectNear(body->position, Vector3f(0.0f, 5.0f, 0.0f));
                break;
            case Victim::collisionWorld:
                // The first contact (when made) counts; the update ends the walk and places the body.
                EXPECT_EQ(dynamic->world, nullptr);
                expectNear(tf::translation(body->absoluteTransformation),
                           Vector3f(0.0f, c.fromTest ? 6.0f : 5.0f, 0.0f));
                // A later update with the world null asks no collider and clears `onGround`.
                body->update(Time{1.0 / 60.0, 0.0});
                EXPECT_FALSE(dynamic->onGround);
                break;
        }
    }
}

// A collision world deleted between updates, while a dynamic collider names
// it: the collider's world is null and its updates read nothing of it; a world
// written into the field is followed from the next update on.
TEST(CollisionDeletion, ACollisionWorldDeletedBetweenUpdatesLeavesItsCollidersWorldNull) {
    ostrel::Owner root(nullptr);
    auto* colliders = new CollisionWorld(&root);
    auto* body = new Entity(&root);
    auto* dynamic = new DynamicCollider(nullptr, body, colliders);
    // Deleting the collision world through its owner nulls the field in the dynamic collider that
    // names it.
    root.deleteOwnedObject(colliders);
    EXPECT_EQ(dynamic->world, nullptr);
    body->position = Vector3f(0.0f, 0.5f, 0.0f);
    body->update(Time{1.0 / 60.0, 0.0});
    // With no world, the update leaves the body inside where the floor would be, at y = 0.5.
    expectNear(body->position, Vector3f(0.0f, 0.5f, 0.0f));

    // Written into the field: followed from the next update on.
    auto* again = new CollisionWorld(&root);
    auto* floor = new PlaneCollider(plane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f), &root);
    floor->setActive(true);
    again->addCollider(floor);
    // A world assigned to the field is used from the next update on. The floor lifts the body from
    // y = 0.5 to y = 1.
    dynamic->world = again;
    body->update(Time{1.0 / 60.0, 0.0});
    expectNear(body->position, Vector3f(0.0f, 1.0f, 0.0f));
    root.deleteOwnedObject(again);
    EXPECT_EQ(dynamic->world, nullptr);
}

// ---------------------------------------------------------------- geometries

namespace {

// A direction, which need not be unit length, and the support point expected for it.
struct SupportCase {
    const char* name;
    Vector3f direction;
    Vector3f expected;
};

struct GeometryFixture {
    // Members, so no owner: nothing may delete them but the fixture.
    GeomSphere sphere{2.0f, nullptr};
    // Half-extents 1, 2, 3; a support point takes each one with the sign of the direction's
    // component.
    GeomBox box{Vector3f(1.0f, 2.0f, 3.0f), nullptr};
    // From the expected points: height 4 along Y (from -2 to 2) and radius 1.
    GeomCylinder cylinder{4.0f, 1.0f, nullptr};
    // From the expected points: base radius 1 at z = -1, apex at z = 1.
    GeomCone cone{1.0f, 2.0f, nullptr};
    // The radii along X, Y and Z.
    GeomEllipsoid ellipsoid{Vector3f(1.0f, 2.0f, 3.0f), nullptr};
    // From the expected points: radius 0.5 about a Y segment from -3 to 1, so it spans y from -3.5
    // to 1.5.
    GeomCapsule capsule{0.5f, -3.0f, 1.0f, nullptr};
    GeomTriangle triangle{Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f),
                          nullptr};
    // Each of the seven geometries, for the checks that hold for every shape.
    std::vector<Geometry*> all() {
        return {&sphere, &box, &cylinder, &cone, &ellipsoid, &capsule, &triangle};
    }
};

// A fixed seed makes the directions the same on every run. Normally distributed components give
// directions spread evenly over the sphere. The six axis directions add zero components, where the
// shapes' sign-following support points hit their edge cases.
std::vector<Vector3f> sampleDirections() {
    std::vector<Vector3f> directions;
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    for (int i = 0; i < 150; ++i) directions.emplace_back(normal(random), normal(random), normal(random));
    for (int a = 0; a < 3; ++a) {
        Vector3f axis(0.0f, 0.0f, 0.0f);
        axis[a] = 1.0f;
        directions.push_back(axis);
        directions.push_back(-axis);
    }
    return directions;
}

}  // namespace

// Worked cases: the sphere along (0, 3, 4)/5 gives 2 · (0, 0.6, 0.8). The box corner for (1, -1,
// 0.5) takes the half-extents with signs (+, -, +). For the triangle along (1, 1, 0), vertices a
// and b both project to 1, and b is returned. Along (-1, -1, 0), c at the origin projects to 0,
// which beats a's and b's -1.
TEST(Geometry, SupportPointsOfEachShape) {
    GeometryFixture g;
    const struct {
        Geometry* geometry;
        SupportCase c;
    } cases[] = {
        {&g.sphere, {"sphere", Vector3f(0.0f, 3.0f, 4.0f), Vector3f(0.0f, 1.2f, 1.6f)}},
        {&g.box, {"box corner", Vector3f(1.0f, -1.0f, 0.5f), Vector3f(1.0f, -2.0f, 3.0f)}},
        {&g.box,
         {"box face centre on a zero component", Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f)}},
        {&g.cylinder, {"cylinder rim", Vector3f(3.0f, 1.0f, 4.0f), Vector3f(0.6f, 2.0f, 0.8f)}},
        {&g.cylinder, {"cylinder along its axis", Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f)}},
        {&g.cone, {"cone apex", Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, 1.0f)}},
        {&g.cone, {"cone base rim", Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, -1.0f)}},
        {&g.cone, {"cone base centre", Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, -1.0f)}},
        {&g.ellipsoid, {"ellipsoid along an axis", Vector3f(0.0f, 0.0f, 2.0f), Vector3f(0.0f, 0.0f, 3.0f)}},
        // The farthest point along (1, 1, 0) of x² + y²/4 = 1 is (1, 4)/√5, not the radii times (1, 1)/√2.
        {&g.ellipsoid,
         {"ellipsoid off the axes", Vector3f(1.0f, 1.0f, 0.0f), Vector3f(0.4472136f, 1.7888544f, 0.0f)}},
        {&g.capsule, {"capsule top", Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 1.5f, 0.0f)}},
        {&g.capsule, {"capsule bottom side", Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.5f, -3.0f, 0.0f)}},
        {&g.triangle,
         {"triangle: a tie of a and b gives b", Vector3f(1.0f, 1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)}},
        {&g.triangle,
         {"triangle: c when it is better", Vector3f(-1.0f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)}},
        {&g.triangle, {"triangle: a", Vector3f(2.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.c.name);
        expectNear(entry.geometry->supportPoint(entry.c.direction), entry.c.expected);
    }
}

// Two checks for every shape: no sampled support point goes farther along d than the one returned
// for d, within 1e-4, and every support point, moved to the shape's position, lies inside the
// bounding box computed for that position.
TEST(Geometry, SupportPointsAreExtremeAndInsideTheBoundingBox) {
    GeometryFixture g;
    const std::vector<Vector3f> directions = sampleDirections();
    for (Geometry* geometry : g.all()) {
        SCOPED_TRACE(geometry->type);
        const Vector3f position(1.0f, -2.0f, 3.0f);
        const ostrel::AABB box = geometry->boundingBox(position);
        for (const Vector3f& d : directions) {
            const Vector3f s = geometry->supportPoint(d);
            // No other support point (each one lies on the surface) goes farther along d.
            for (const Vector3f& e : directions) {
                ASSERT_GE(ostrel::vector::dot(s, d) + 1e-4f,
                          ostrel::vector::dot(geometry->supportPoint(e), d));
            }
            // Support points are relative to the shape's centre, so the position is added before
            // comparing with the positioned box.
            const Vector3f p = s + position;
            for (int i = 0; i < 3; ++i) {
                ASSERT_GE(p[i], box.pmin[i] - 1e-5f) << "axis " << i;
                ASSERT_LE(p[i], box.pmax[i] + 1e-5f) << "axis " << i;
            }
        }
    }
}

// Most boxes are cubes of the shape's farthest-point distance. For the box that is |(1, 2, 3)| =
// √14; for the cylinder it is the rim distance √(2² + 1²) = 0.5 · √20; for the cone it is the
// base-rim distance √(1 + 1) = 0.5 · √8. The ellipsoid keeps its radii.
TEST(Geometry, BoundingBoxesAtAPosition) {
    GeometryFixture g;
    const Vector3f p(1.0f, 2.0f, 3.0f);
    const float boxRadius = std::sqrt(14.0f);
    const float tall = 0.5f * std::sqrt(16.0f + 4.0f);
    const float cone = 0.5f * std::sqrt(4.0f + 4.0f);
    const struct {
        Geometry* geometry;
        Vector3f center;
        Vector3f halfSize;
    } cases[] = {
        {&g.sphere, p, Vector3f(2.0f, 2.0f, 2.0f)},
        {&g.box, p, Vector3f(boxRadius, boxRadius, boxRadius)},
        {&g.cylinder, p, Vector3f(tall, tall, tall)},
        {&g.cone, p, Vector3f(cone, cone, cone)},
        {&g.ellipsoid, p, Vector3f(1.0f, 2.0f, 3.0f)},
        {&g.capsule, p, Vector3f(0.5f, 3.5f, 0.5f)},
        {&g.triangle, p + Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.geometry->type);
        const ostrel::AABB box = c.geometry->boundingBox(p);
        expectNear(box.center, c.center);
        expectNear(box.halfSize, c.halfSize);
    }
}

TEST(Geometry, ShapesPlaceTheirGeometryInTheWorld) {
    GeometryFixture g;
    // Turned 90 degrees about Z (x goes to y) and moved to (5, 0, 0); written out
    // so that the zero elements are exact (a box's support point follows signs).
    const ostrel::Matrix4x4f m(0.0f, -1.0f, 0.0f, 5.0f,  //
                               1.0f, 0.0f, 0.0f, 0.0f,   //
                               0.0f, 0.0f, 1.0f, 0.0f,   //
                               0.0f, 0.0f, 0.0f, 1.0f);
    // Half-extents (2, 1, 1). After the turn, the long axis lies along world Y.
    GeomBox box(Vector3f(2.0f, 1.0f, 1.0f), nullptr);
    CollisionShape shape(&box, m, nullptr);
    expectNear(shape.position(), Vector3f(5.0f, 0.0f, 0.0f));
    // The box's long axis now lies along world Y.
    expectNear(shape.supportPointGlobal(Vector3f(1.0f, 0.0f, 0.0f)), Vector3f(6.0f, 0.0f, 0.0f));
    expectNear(shape.supportPointGlobal(Vector3f(0.0f, 1.0f, 0.0f)), Vector3f(5.0f, 2.0f, 0.0f));
    // World (1, 1, 1) is local (1, -1, 1), giving the local corner (2, -1, 1). The matrix sends
    // that to (5 + 1, 2, 1).
    expectNear(shape.supportPointGlobal(Vector3f(1.0f, 1.0f, 1.0f)), Vector3f(6.0f, 2.0f, 1.0f));
    const ostrel::Sphere bounds = shape.boundingSphere();
    expectNear(bounds.center, Vector3f(5.0f, 0.0f, 0.0f));
    // √6 is the distance from the centre to a corner of half-extents (2, 1, 1); the expected
    // radius multiplies it by √3.
    EXPECT_NEAR(bounds.radius, std::sqrt(3.0f) * std::sqrt(6.0f), 1e-5f);
}

// ---------------------------------------------------------------- spatial grid

class SpatialGridTest : public testsupport::LogCapture {
protected:
    // Owns each grid made in a test.
    ostrel::Owner root{nullptr};
};

TEST_F(SpatialGridTest, OneItemFillsItsCellsAndTheRingAround) {
    // Rectangles are given by two corners (x0, y0, x1, y1); this one is the segment from (0, 0) to
    // (1, 0).
    const GridRect items[] = {{0.0f, 0.0f, 1.0f, 0.0f}};
    SpatialGrid grid(&root);
    grid.items = items;
    grid.cellSize = 1.0f;
    grid.build();
    // The bounds are widened by one cell on every side: x from 0..1 to -1..2, and y from 0..0 to
    // -1..1. That gives 3 columns and 2 rows of size 1.
    EXPECT_EQ(grid.minX, -1.0f);
    EXPECT_EQ(grid.minY, -1.0f);
    EXPECT_EQ(grid.maxX, 2.0f);
    EXPECT_EQ(grid.maxY, 1.0f);
    ASSERT_EQ(grid.columns, 3);
    ASSERT_EQ(grid.rows, 2);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) EXPECT_EQ(grid.cellItemCount(column, row), 1u);
    // Indices outside the grid, on either side, count nothing rather than reading past the cells.
    EXPECT_EQ(grid.cellItemCount(3, 0), 0u);
    EXPECT_EQ(grid.cellItemCount(-1, 0), 0u);
    EXPECT_EQ(grid.itemCountAt(Vector2f(0.5f, 0.5f)), 1u);
    EXPECT_EQ(grid.itemCountAt(Vector2f(-1.5f, 0.0f)), 0u);
    // A NaN coordinate falls in no cell and yields 0.
    EXPECT_EQ(grid.itemCountAt(Vector2f(std::nanf(""), 0.0f)), 0u);
}

// The grid is checked against brute force over random items and query points. An item within one
// cell of the point on both axes must be listed, and an item two or more cells away on either axis
// must not be. Items in between may go either way.
TEST_F(SpatialGridTest, CellsListEveryNearItemAndNoFarOne) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::uniform_real_distribution<float> size(0.0f, 6.0f);
    std::vector<GridRect> items;
    for (int i = 0; i < 300; ++i) {
        const float x = coordinate(random);
        const float y = coordinate(random);
        // Corners in either order.
        if (i % 2 == 0)
            items.push_back({x, y, x + size(random), y + size(random)});
        else
            items.push_back({x + size(random), y, x, y - size(random)});
    }
    SpatialGrid grid(&root);
    grid.items = items;
    grid.cellSize = 2.5f;
    grid.build();
    const float cell = grid.cellSize;
    // The distance from a point to a rectangle, per axis.
    const auto gap = [](float p, float a, float b) {
        // Ordering the corners with `fmin`/`fmax` lets one formula serve both corner orders. The
        // gap is 0 when the point lies inside the rectangle's span on that axis.
        const float lo = std::fmin(a, b), hi = std::fmax(a, b);
        return p < lo ? lo - p : (p > hi ? p - hi : 0.0f);
    };
    for (int i = 0; i < 2000; ++i) {
        const Vector2f p(coordinate(random), coordinate(random));
        const auto listed = grid.itemsAt(p);
        // The set drops repeats, so a size mismatch means an item was listed twice for this point.
        const std::set<std::uint32_t> inCell(listed.begin(), listed.end());
        ASSERT_EQ(inCell.size(), listed.size()) << "an item listed twice";
        // The count query must agree with the list query for every point.
        EXPECT_EQ(grid.itemCountAt(p), listed.size());
        for (std::uint32_t k = 0; k < items.size(); ++k) {
            const float gx = gap(p.x, items[k].x0, items[k].x1);
            const float gy = gap(p.y, items[k].y0, items[k].y1);
            if (gx <= cell && gy <= cell) {
                ASSERT_TRUE(inCell.count(k)) << "item " << k << " within one cell of the point is missing";
            }
            if (gx >= 2.0f * cell || gy >= 2.0f * cell) {
                ASSERT_FALSE(inCell.count(k)) << "item " << k << " two cells away is listed";
            }
        }
    }
}

TEST_F(SpatialGridTest, RefusesGridsItCannotBuild) {
    // The second item spans about 2e30 in X, far more cells of size 1 than a grid can hold.
    const GridRect items[] = {{0.0f, 0.0f, 10.0f, 10.0f}, {-1e30f, 0.0f, 1e30f, 1.0f}};
    // So far out that a cell of size 1 is below the coordinates' precision:
    // the widened bounds round back onto the item and span no cell at all.
    const GridRect farOut[] = {{1e8f, 1e8f, 1e8f, 1e8f}};
    const struct {
        const char* name;
        std::span<const GridRect> items;
        float cellSize;
        bool logged;
    } cases[] = {
        {"no items", {}, 1.0f, false},
        {"cell size 0", std::span(items, 1), 0.0f, true},
        {"negative cell size", std::span(items, 1), -2.0f, true},
        {"NaN cell size", std::span(items, 1), std::nanf(""), true},
        {"infinite cell size", std::span(items, 1), INFINITY, true},
        {"too many cells", std::span(items, 2), 1.0f, true},
        {"cell size below the coordinates' precision", farOut, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpatialGrid grid(&root);
        // A grid built before is dropped by the failed build.
        const GridRect one[] = {{0.0f, 0.0f, 1.0f, 1.0f}};
        grid.items = one;
        grid.build();
        ASSERT_GT(grid.columns, 0);
        grid.items = c.items;
        grid.cellSize = c.cellSize;
        // Discards what the log holds so far, so the check below sees only the failing build's
        // output.
        takeLog();
        grid.build();
        // After any refused build the grid is empty, and queries find nothing.
        EXPECT_EQ(grid.columns, 0);
        EXPECT_EQ(grid.rows, 0);
        EXPECT_TRUE(grid.cells.empty());
        EXPECT_EQ(grid.itemCountAt(Vector2f(0.5f, 0.5f)), 0u);
        EXPECT_EQ(takeLog().find("SpatialGrid.build") != std::string::npos, c.logged);
    }
}
