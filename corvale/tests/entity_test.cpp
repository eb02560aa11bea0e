/*
 * Tests Entity: its parent and child links, the local and world matrices and their previous-frame
 * copies, movement and scale helpers, bounding boxes, update order with tweens and components, and
 * event dispatch to components. Each EntityTest entity is made through ostrel::memory::New with
 * owner_ as its owner, and deletion always goes through deleteOwnedObject, so unlinking on delete
 * is tested as well. EntityEventsTest gets an event manager from its fixture, queues KeyDown
 * events on it and calls Entity::processEvents. Handlers there may delete their component, the
 * next component or the whole entity while the frame's events are still being handed out.
 */
#include <corvale/graphics/entity.h>

#include <corvale/graphics/entitycomponent.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/mesh.h>
#include <corvale/graphics/world.h>

#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>
#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "support/event_fixture.h"
#include "support/math_expect.h"
#include "support/logcapture.h"

using namespace corvale;
using ostrel::Matrix4x4f;
using ostrel::Quaternionf;
using ostrel::Vector3f;
namespace tf = ostrel::transformation;
using corvale::testsupport::axisRotation;
using corvale::testsupport::expectNear;
using corvale::testsupport::trsMatrix;

namespace {

// Derives from LogCapture so that takeLog can read the errors Entity writes, as RefusesCycles
// does.
class EntityTest : public corvale::testsupport::LogCapture {
protected:
    // Every entity made here is owned by owner_, which the tests then use to delete them.
    Entity* make() { return ostrel::memory::New<Entity>(&owner_); }
    ostrel::Owner owner_{nullptr};
};

}  // namespace

TEST_F(EntityTest, StartsAtTheDocumentedValues) {
    Entity* e = make();
    EXPECT_EQ(e->layer, 1);
    EXPECT_TRUE(e->visible);
    EXPECT_TRUE(e->castShadow);
    EXPECT_EQ(e->opacity, 1.0f);
    EXPECT_EQ(e->position, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(e->scale, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(e->boxSize, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(e->worldBoundingBox.center, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(e->worldBoundingBox.halfSize, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(e->absoluteTransformation.elements, Matrix4x4f::identity().elements);
    EXPECT_EQ(e->world, nullptr);
    EXPECT_EQ(e->shader(), nullptr);
}

TEST_F(EntityTest, HierarchyKeepsBothSidesInStep) {
    Entity* a = make();
    Entity* b = make();
    Entity* c = make();
    // Copies the children into a std::vector so that checks can compare whole lists with
    // std::vector equality.
    auto childrenOf = [](Entity* e) { return std::vector<Entity*>(e->children.begin(), e->children.end()); };

    a->addChild(c);
    EXPECT_EQ(c->parent, a);
    // Moving to another parent takes it off the first one's list.
    c->setParent(b);
    EXPECT_EQ(c->parent, b);
    EXPECT_TRUE(childrenOf(a).empty());
    EXPECT_EQ(childrenOf(b), std::vector<Entity*>{c});

    // Not a child of a: false, and the parent link goes, on both sides.
    EXPECT_FALSE(a->removeChild(c));
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_TRUE(childrenOf(b).empty());

    b->addChild(c);
    // Returns true when c really was b's child, and the link is cleared as before.
    EXPECT_TRUE(b->removeChild(c));
    EXPECT_EQ(c->parent, nullptr);

    // setParent(nullptr) detaches.
    c->setParent(a);
    c->setParent(nullptr);
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_TRUE(childrenOf(a).empty());
}

// a is b's parent, so b->addChild(a) would close a loop, and a->addChild(a) names itself. Both
// calls are refused and change no links. The log check covers only the self case.
TEST_F(EntityTest, RefusesCycles) {
    Entity* a = make();
    Entity* b = make();
    a->addChild(b);
    b->addChild(a);
    a->addChild(a);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(a->children.length(), 1u);
    EXPECT_EQ(b->children.length(), 0u);
    // Failure output prints the whole captured log next to the expected message.
    const std::string log = takeLog();
    EXPECT_NE(log.find("[Error] Entity.addChild: an entity cannot become a child of itself"),
              std::string::npos)
        << log;
}

// Deleting the middle entity must remove it from the parent's list and clear the grandchild's
// parent pointer.
TEST_F(EntityTest, DeletionUnlinksParentAndChildren) {
    Entity* parent = make();
    Entity* child = make();
    Entity* grandchild = make();
    parent->addChild(child);
    child->addChild(grandchild);
    owner_.deleteOwnedObject(child);
    EXPECT_EQ(parent->children.length(), 0u);
    EXPECT_EQ(grandchild->parent, nullptr);
    // Both survivors can still be updated and hidden without touching the deleted one.
    parent->hide();
    grandchild->updateTransformationBottomUp();
    EXPECT_TRUE(grandchild->visible);
}

// The local matrix must equal translation times rotation times scale, built by the test helper
// from the same fields.
TEST_F(EntityTest, LocalMatrixIsTranslationRotationScale) {
    Entity* e = make();
    e->position = Vector3f(1.0f, -2.0f, 3.5f);
    e->setRotation(30.0f, -45.0f, 60.0f);
    e->scale = Vector3f(2.0f, 0.5f, 3.0f);
    e->updateTransformation();
    expectNear(e->transformation, trsMatrix(e->position, e->rotation, e->scale));
    // Scale first, then rotation, then translation, on a point.
    const Vector3f p(1.0f, 2.0f, -1.0f);
    // With p = (1, 2, -1), scaling gives (2, 1, -3), which is then rotated and moved by (1, -2,
    // 3.5).
    expectNear(e->transformation.transformPoint(p), e->rotation.rotate(p * e->scale) + e->position);
    expectNear(e->invTransformation * e->transformation, Matrix4x4f::identity());
    // With no parent and no world, the world matrix is the local one exactly, so the tolerance is
    // zero.
    expectNear(e->absoluteTransformation, e->transformation, 0.0f);
}

TEST_F(EntityTest, EulerRotationsComposeXYZAndTurnAboutOwnAxes) {
    Entity* e = make();
    e->setRotation(Vector3f(10.0f, 20.0f, 30.0f));
    // setRotation takes degrees and builds X times Y times Z quarter products; the test checks
    // exact float equality on two components.
    const Quaternionf expected = axisRotation(0, 10.0f) * axisRotation(1, 20.0f) * axisRotation(2, 30.0f);
    EXPECT_EQ(e->rotation.x, expected.x);
    EXPECT_EQ(e->rotation.w, expected.w);
    // Z acts first: X goes to Y under the Z quarter turn, then Y to Z under the X one.
    e->setRotation(90.0f, 0.0f, 90.0f);
    // (1,0,0) turns to (0,1,0) under Z at 90°, then to (0,0,1) under X at 90°.
    expectNear(e->rotation.rotate(Vector3f(1.0f, 0.0f, 0.0f)), Vector3f(0.0f, 0.0f, 1.0f));

    // Each case pairs a member-function pointer with the axis index that axisRotation expects.
    struct Case {
        void (Entity::*op)(float);
        int axis;
    } cases[] = {{&Entity::pitch, 0}, {&Entity::turn, 1}, {&Entity::roll, 2}};
    for (const Case& c : cases) {
        e->setRotation(0.0f, 40.0f, 0.0f);
        const Quaternionf before = e->rotation;
        (e->*c.op)(25.0f);
        // pitch, turn and roll multiply on the right, so they turn about the entity's own
        // already-rotated axes.
        const Quaternionf want = before * axisRotation(c.axis, 25.0f);
        EXPECT_EQ(e->rotation.x, want.x);
        EXPECT_EQ(e->rotation.y, want.y);
        EXPECT_EQ(e->rotation.z, want.z);
        EXPECT_EQ(e->rotation.w, want.w);
    }
    e->setRotation(0.0f, 0.0f, 0.0f);
    // rotate from the identity must give the same quaternion as setRotation with the same angles;
    // only z is checked.
    e->rotate(10.0f, 20.0f, 30.0f);
    EXPECT_EQ(e->rotation.z, expected.z);
}

TEST_F(EntityTest, ChildUnderParentAndRootUnderWorld) {
    World world(nullptr);
    // The world matrix and its inverse are written by hand. Entities owned by the world put this
    // matrix in front of their root matrix.
    world.transformation = tf::translationMatrix(Vector3f(100.0f, 0.0f, 0.0f));
    world.invTransformation = world.transformation.inverse();
    auto* parent = ostrel::memory::New<Entity>(&world);
    auto* child = ostrel::memory::New<Entity>(&world);
    child->setParent(parent);
    parent->position = Vector3f(1.0f, 2.0f, 3.0f);
    parent->setRotation(0.0f, 90.0f, 0.0f);
    parent->scale = Vector3f(2.0f, 2.0f, 2.0f);
    child->position = Vector3f(1.0f, 0.0f, 0.0f);

    // Updates parent first and then its children, so the child uses the parent's new world matrix.
    parent->updateTransformationTopDown();
    expectNear(parent->absoluteTransformation,
               world.transformation * trsMatrix(parent->position, parent->rotation, parent->scale));
    expectNear(child->absoluteTransformation,
               parent->absoluteTransformation * trsMatrix(child->position, child->rotation, child->scale));
    expectNear(child->invAbsoluteTransformation * child->absoluteTransformation, Matrix4x4f::identity());
    // (1, 0, 0) scaled by 2 and turned a quarter about Y is (0, 0, -2).
    expectNear(child->positionAbsolute(), Vector3f(101.0f, 2.0f, 1.0f));
    expectNear(child->worldBoundingBox.center, child->positionAbsolute());
    // With no drawable, the box keeps boxSize as its half size even though the child's world scale
    // is 2.
    EXPECT_EQ(child->worldBoundingBox.halfSize, child->boxSize);
    expectNear(child->scaleAbsolute(), Vector3f(2.0f, 2.0f, 2.0f));
    const Quaternionf r = child->rotationAbsolute();
    // The child has no rotation of its own, so its world rotation matches the parent's quaternion
    // in y.
    EXPECT_EQ(r.y, parent->rotation.y);
}

TEST_F(EntityTest, AChildUpdatedBeforeItsParentReadsLastUpdatesMatrices) {
    Entity* child = make();
    Entity* parent = make();
    parent->addChild(child);
    parent->position = Vector3f(5.0f, 0.0f, 0.0f);
    // The parent has not been updated yet, so its world matrix is still the identity and the child
    // reads (0, 0, 0) despite the parent's new position.
    child->update({});
    EXPECT_EQ(child->positionAbsolute(), Vector3f(0.0f, 0.0f, 0.0f));
    parent->update({});
    child->update({});
    EXPECT_EQ(child->positionAbsolute(), Vector3f(5.0f, 0.0f, 0.0f));
    // Bottom-up runs the chain from the root first.
    parent->position = Vector3f(7.0f, 0.0f, 0.0f);
    // Walks up to the root and updates down from there, so the parent's new position 7 reaches the
    // child without a separate parent update.
    child->updateTransformationBottomUp();
    EXPECT_EQ(child->positionAbsolute(), Vector3f(7.0f, 0.0f, 0.0f));
}

TEST_F(EntityTest, ManualTransformationKeepsTheWrittenMatrix) {
    Entity* e = make();
    // With manualTransformation the written matrix is kept and position is ignored; the inverse
    // and world matrices are still derived from it.
    e->manualTransformation = true;
    e->position = Vector3f(9.0f, 9.0f, 9.0f);
    e->transformation = tf::translationMatrix(Vector3f(1.0f, 2.0f, 3.0f));
    e->update({});
    EXPECT_EQ(e->positionAbsolute(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(e->worldBoundingBox.center, Vector3f(1.0f, 2.0f, 3.0f));
    // Element 12 holds the X translation, so the inverse of a move by (1, 2, 3) holds -1 there.
    EXPECT_EQ(e->invTransformation[12], -1.0f);
    // With autoUpdateTransformation off, update leaves the matrices as they are, so the newly
    // written (4, 4, 4) matrix is not yet taken up.
    e->autoUpdateTransformation = false;
    e->transformation = tf::translationMatrix(Vector3f(4.0f, 4.0f, 4.0f));
    e->update({});
    EXPECT_EQ(e->positionAbsolute(), Vector3f(1.0f, 2.0f, 3.0f));
}

TEST_F(EntityTest, PreviousMatricesAndTeleport) {
    Entity* e = make();
    e->position = Vector3f(1.0f, 0.0f, 0.0f);
    e->update({});
    e->position = Vector3f(2.0f, 0.0f, 0.0f);
    e->update({});
    // update saves the old matrices as the previous ones before it builds new ones, so prev holds
    // 1 and the current holds 2.
    EXPECT_EQ(e->prevAbsoluteTransformation[12], 1.0f);
    EXPECT_EQ(e->absoluteTransformation[12], 2.0f);
    // Making the world matrices again keeps the previous ones.
    e->updateAbsoluteTransformation();
    EXPECT_EQ(e->prevTransformation[12], 1.0f);
    EXPECT_EQ(e->prevAbsoluteTransformation[12], 1.0f);
    EXPECT_EQ(e->absoluteTransformation[12], 2.0f);
    // A teleport leaves no jump in the previous matrices of the next update.
    e->teleport(Vector3f(50.0f, 0.0f, 0.0f));
    EXPECT_EQ(e->absoluteTransformation[12], 50.0f);
    e->update({});
    EXPECT_EQ(e->prevTransformation[12], 50.0f);
    EXPECT_EQ(e->prevAbsoluteTransformation[12], 50.0f);
    // Each cut of the history is counted; a plain move is none.
    EXPECT_EQ(e->historyCuts(), 1u);
    // Between the two checks only savePreviousTransformation, translate and update run, and the
    // count rises from 1 to 2.
    e->savePreviousTransformation();
    e->translate(1.0f, 0.0f, 0.0f);
    e->update({});
    EXPECT_EQ(e->historyCuts(), 2u);
}

// An entity's first matrix update has no earlier place to move from: it takes
// its new matrices as the previous ones, whichever update makes them and
// under a parent or not. The update after it moves from there.
TEST_F(EntityTest, TheFirstMatrixUpdateTakesTheNewMatricesAsThePreviousOnes) {
    // Each case names one way of updating; withParent puts the entity under a parent raised to y =
    // 3.
    const struct {
        const char* name;
        bool withParent;
        std::function<void(Entity&)> update;
    } cases[] = {
        {"updateTransformation", false, [](Entity& e) { e.updateTransformation(); }},
        {"update", false, [](Entity& e) { e.update({}); }},
        {"updateTransformationIfChanged", false, [](Entity& e) { e.updateTransformationIfChanged(); }},
        {"updateTransformation under a parent", true, [](Entity& e) { e.updateTransformation(); }},
        {"a written matrix and updateAbsoluteTransformation", false,
         [](Entity& e) {
             // Writes the local matrix directly and builds only the world matrices, which must
             // still seed the history.
             e.transformation = tf::translationMatrix(e.position);
             e.updateAbsoluteTransformation();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Entity* e = make();
        if (c.withParent) {
            Entity* parent = make();
            parent->position = Vector3f(0.0f, 3.0f, 0.0f);
            parent->updateTransformation();
            e->setParent(parent);
        }
        // The expected Y of the previous world matrix, which is read at element 13.
        const float y = c.withParent ? 3.0f : 0.0f;
        e->position = Vector3f(1.0f, 0.0f, 0.0f);
        c.update(*e);
        // Right after the first update the previous matrices already hold x = 1, not the
        // identity's 0.
        EXPECT_EQ(e->prevTransformation[12], 1.0f);
        EXPECT_EQ(e->prevAbsoluteTransformation[12], 1.0f);
        EXPECT_EQ(e->prevAbsoluteTransformation[13], y);
        e->position = Vector3f(2.0f, 0.0f, 0.0f);
        c.update(*e);
        // The second update moves from 1 to 2, so this time the history holds the earlier place.
        EXPECT_EQ(e->prevAbsoluteTransformation[12], 1.0f);
        EXPECT_EQ(e->absoluteTransformation[12], 2.0f);
    }
}

// An entity that stood at the origin through its first updates keeps that
// place as its history: its first move moves from there.
TEST_F(EntityTest, AnEntityThatStoodStillFirstMovesFromWhereItStood) {
    for (const bool ifChanged : {false, true}) {
        SCOPED_TRACE(ifChanged ? "updateTransformationIfChanged" : "updateTransformation");
        Entity* e = make();
        // Two updates at the origin make the origin its history, so the later update that moves it
        // starts from 0 and is not treated as a first update.
        for (int i = 0; i < 2; ++i) ifChanged ? (void)e->updateTransformationIfChanged() : e->updateTransformation();
        e->position = Vector3f(1.0f, 0.0f, 0.0f);
        ifChanged ? (void)e->updateTransformationIfChanged() : e->updateTransformation();
        EXPECT_EQ(e->prevAbsoluteTransformation[12], 0.0f);
        EXPECT_EQ(e->absoluteTransformation[12], 1.0f);
    }
}

// updateTransformationIfChanged leaves an entity exactly as updateTransformation
// does, and writes (reports true) only when that changes a bit of it: so an
// entity that stays put is only read. Each case sets up a child (under a
// parent) twice alike, updates one each way and compares every field the
// update writes.
TEST_F(EntityTest, AnUpdateIfChangedLeavesWhatAnUpdateDoesAndWritesOnlyWhenItChanges) {
    // A quiet NaN position is used to check that bit comparison treats it as unchanged.
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // setup runs after two top-down updates have settled both entities; writes is the result
    // expected from updateTransformationIfChanged.
    const struct {
        const char* name;
        std::function<void(Entity& parent, Entity& child)> setup;
        bool writes;
    } cases[] = {
        {"settled: updated twice where it stands", [](Entity&, Entity&) {}, false},
        {"moved", [](Entity&, Entity& c) { c.position = Vector3f(0.0f, 4.0f, 0.0f); }, true},
        // Its matrices stand, but the previous ones still hold the last place.
        {"moved in the last update, still now",
         [](Entity&, Entity& c) {
             c.position = Vector3f(0.0f, 4.0f, 0.0f);
             // The child's matrices now hold y = 4, but its previous matrices still hold the old
             // place, so the next update must copy them forward.
             c.updateTransformation();
         },
         true},
        {"its parent moved",
         [](Entity& p, Entity&) {
             p.position = Vector3f(3.0f, 0.0f, 0.0f);
             p.updateTransformation();
         },
         true},
        // Only its previous world matrix changes: the parent's caught up.
        {"its parent moved in the last update, still now",
         [](Entity& p, Entity& c) {
             p.position = Vector3f(3.0f, 0.0f, 0.0f);
             p.updateTransformation();
             // The child picks up x = 3 here while its previous world matrix still holds 0. The
             // parent's second update brings its own history into step.
             c.updateTransformation();
             p.updateTransformation();
         },
         true},
        // Only its previous local matrix changes: under a parent scaled to
        // nothing, every world matrix of the child stays as it was.
        {"moved in the last update, still now, under a parent scaled to nothing",
         [](Entity& p, Entity& c) {
             p.scale = Vector3f(0.0f, 0.0f, 0.0f);
             // Two top-down updates settle the zero-scaled parent and its child before the child
             // moves.
             p.updateTransformationTopDown();
             p.updateTransformationTopDown();
             c.position = Vector3f(0.0f, 4.0f, 0.0f);
             c.updateTransformation();
         },
         true},
        {"a box of another size", [](Entity&, Entity& c) { c.boxSize = Vector3f(2.0f, 2.0f, 2.0f); }, true},
        {"a written matrix", [](Entity&, Entity& c) {
             c.manualTransformation = true;
             c.transformation = tf::translationMatrix(Vector3f(0.0f, 0.0f, 7.0f));
         }, true},
        {"a written matrix, settled", [](Entity&, Entity& c) { c.manualTransformation = true; }, false},
        // A NaN keeps its bits: it is no change.
        {"settled at a position that is not a number",
         [](Entity&, Entity& c) {
             c.position = Vector3f(nan, 0.0f, 0.0f);
             c.updateTransformation();
             c.updateTransformation();
         },
         false},
    };
    // memcmp compares raw bytes, so a NaN matches itself, unlike ==, and any bit difference counts
    // as a change.
    auto bits = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two children are set up the same way; one is updated the plain way and the other with
        // updateTransformationIfChanged, and then they are compared.
        Entity* children[2];
        for (Entity*& child : children) {
            Entity* parent = make();
            // A 30° parent rotation about Z keeps the child's world matrices from being trivial.
            parent->rotation = axisRotation(2, 30.0f);
            child = make();
            child->setParent(parent);
            child->position = Vector3f(1.0f, 2.0f, 0.5f);
            child->scale = Vector3f(2.0f, 1.0f, 1.0f);
            parent->updateTransformationTopDown();
            parent->updateTransformationTopDown();
            c.setup(*parent, *child);
        }
        Entity& updated = *children[0];
        Entity& ifChanged = *children[1];
        // Kept so a case that expects no write can check that the previous local matrix kept its
        // bits.
        const Matrix4x4f before = ifChanged.prevTransformation;
        updated.updateTransformation();
        EXPECT_EQ(ifChanged.updateTransformationIfChanged(), c.writes);
        EXPECT_TRUE(bits(updated.transformation, ifChanged.transformation));
        EXPECT_TRUE(bits(updated.invTransformation, ifChanged.invTransformation));
        EXPECT_TRUE(bits(updated.absoluteTransformation, ifChanged.absoluteTransformation));
        EXPECT_TRUE(bits(updated.invAbsoluteTransformation, ifChanged.invAbsoluteTransformation));
        EXPECT_TRUE(bits(updated.prevTransformation, ifChanged.prevTransformation));
        EXPECT_TRUE(bits(updated.prevAbsoluteTransformation, ifChanged.prevAbsoluteTransformation));
        EXPECT_TRUE(bits(updated.worldBoundingBox, ifChanged.worldBoundingBox));
        if (!c.writes) EXPECT_TRUE(bits(before, ifChanged.prevTransformation));
        // Two updates settle it (the second brings the previous matrices in
        // step); then nothing is written.
        ifChanged.updateTransformationIfChanged();
        // A third call finds everything equal and must report that it wrote nothing.
        EXPECT_FALSE(ifChanged.updateTransformationIfChanged());
    }
}

TEST_F(EntityTest, ScaleOperationsAdd) {
    struct Case {
        float s;
        Vector3f expected;
    } cases[] = {{0.0f, {1.0f, 1.0f, 1.0f}}, {-1.0f, {0.0f, 0.0f, 0.0f}}, {0.5f, {1.5f, 1.5f, 1.5f}}};
    for (const Case& c : cases) {
        Entity* e = make();
        e->addScale(c.s);
        EXPECT_EQ(e->scale, c.expected) << c.s;
    }
    Entity* e = make();
    e->addScale(Vector3f(1.0f, 2.0f, 3.0f));
    e->scaleX(1.0f);
    e->scaleY(-1.0f);
    e->scaleZ(0.5f);
    // (1, 1, 1) plus (1, 2, 3) gives (2, 3, 4); the per-axis adds of 1, -1 and 0.5 then give (3,
    // 2, 4.5).
    EXPECT_EQ(e->scale, Vector3f(3.0f, 2.0f, 4.5f));
}

TEST_F(EntityTest, MovementAlongTheLocalAxes) {
    Entity* e = make();
    e->setRotation(0.0f, 90.0f, 0.0f);
    e->update({});
    // These are +Z, +X and +Y turned a quarter about Y.
    expectNear(e->direction(), Vector3f(1.0f, 0.0f, 0.0f));
    expectNear(e->right(), Vector3f(0.0f, 0.0f, -1.0f));
    expectNear(e->up(), Vector3f(0.0f, 1.0f, 0.0f));
    e->move(2.0f);
    e->strafe(1.0f);
    e->lift(3.0f);
    e->translate(1.0f, 1.0f, 1.0f);
    e->translate(Vector3f(0.0f, 0.0f, 1.0f));
    // move 2 along (1,0,0) gives (2,0,0). strafe 1 along (0,0,-1) gives (2,0,-1). lift 3 gives
    // (2,3,-1). The two translates then give (3,4,1).
    expectNear(e->position, Vector3f(3.0f, 4.0f, 1.0f));
    e->update({});
    // With no parent, the world-space directions equal the local ones.
    expectNear(e->directionAbsolute(), e->direction());
    expectNear(e->rightAbsolute(), e->right());
    expectNear(e->upAbsolute(), e->up());
}

TEST_F(EntityTest, MoveTowardNeverOvershoots) {
    struct Case {
        Vector3f start, target;
        float step;
        Vector3f expected;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, {3.0f, 4.0f, 0.0f}, 1.0f, {0.6f, 0.8f, 0.0f}},
        {{0.1f, 0.2f, 0.3f}, {3.3f, -4.7f, 0.9f}, 100.0f, {3.3f, -4.7f, 0.9f}},  // lands exactly
        {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 5.0f, {1.0f, 1.0f, 1.0f}},      // nothing to do
    };
    for (const Case& c : cases) {
        Entity* e = make();
        e->position = c.start;
        e->moveToward(c.target, c.step);
        expectNear(e->position, c.expected);
        // Only the case whose step exceeds the distance is checked for exact equality with the
        // target.
        if (c.step >= 10.0f) {
            EXPECT_EQ(e->position, c.target);
        }
    }
}

TEST_F(EntityTest, HideAndShowTheWholeSubtree) {
    Entity* root = make();
    Entity* child = make();
    Entity* grandchild = make();
    root->addChild(child);
    child->addChild(grandchild);
    // show on the root makes the whole subtree visible, including a grandchild that was hidden on
    // its own.
    grandchild->hide();
    root->show();
    EXPECT_TRUE(grandchild->visible);
    root->hide();
    EXPECT_FALSE(root->visible);
    EXPECT_FALSE(child->visible);
    EXPECT_FALSE(grandchild->visible);
}

TEST_F(EntityTest, ShaderComesFromTheMaterial) {
    Entity* e = make();
    auto* material = ostrel::memory::New<Material>(&owner_);
    // The pointer is only compared; shader() must pass back the material's shader.
    material->shader = reinterpret_cast<Shader*>(material);  // any non-null value; never called
    e->material = material;
    EXPECT_EQ(e->shader(), material->shader);
}

TEST_F(EntityTest, BoundingBoxOfAMeshFollowsTheWorldMatrix) {
    Entity* e = make();
    // With no drawable, boundingBox() gives the same half size as the stored world box.
    EXPECT_EQ(e->boundingBox().halfSize, e->worldBoundingBox.halfSize);

    auto* mesh = ostrel::memory::New<Mesh>(&owner_);
    // The mesh box is centred at (1, 0, 0) with half size (1, 2, 3).
    mesh->boundingBox = ostrel::AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f));
    e->drawable = mesh;
    e->position = Vector3f(10.0f, 0.0f, 0.0f);
    e->scale = Vector3f(2.0f, 2.0f, 2.0f);
    e->update({});
    ostrel::AABB box = e->boundingBox();
    // Scaling by 2 moves the centre to 2 and adds 10: 12. The half sizes double to (2, 4, 6).
    expectNear(box.center, Vector3f(12.0f, 0.0f, 0.0f));
    expectNear(box.halfSize, Vector3f(2.0f, 4.0f, 6.0f));

    // A quarter turn about Z swaps the X and Y extents; an eighth widens both.
    e->scale = Vector3f(1.0f, 1.0f, 1.0f);
    e->setRotation(0.0f, 0.0f, 90.0f);
    e->update({});
    box = e->boundingBox();
    // The centre (1, 0, 0) turns to (0, 1, 0) and is moved to (10, 1, 0).
    expectNear(box.center, Vector3f(10.0f, 1.0f, 0.0f));
    expectNear(box.halfSize, Vector3f(2.0f, 1.0f, 3.0f));
    e->setRotation(0.0f, 0.0f, 45.0f);
    e->update({});
    // At 45° each new X or Y extent is √0.5·1 + √0.5·2 = 3√0.5.
    const float h = 3.0f * std::sqrt(0.5f);
    expectNear(e->boundingBox().halfSize, Vector3f(h, h, 3.0f));
}

namespace {

// Records the order of updates and what the entity's matrix was at the time.
struct Recorder : EntityComponent {
    // Attaches to entity through the EntityComponent constructor with no event manager. It logs id
    // on each update and -id when destroyed.
    Recorder(Entity* entity, std::vector<int>* log, int id)
        : EntityComponent(nullptr, entity), log(log), id(id) {}
    ~Recorder() override { log->push_back(-id); }
    void update(Time) override {
        log->push_back(id);
        // Records the world X translation as it stands at the time the component is updated.
        seenX = entity->absoluteTransformation[12];
    }
    std::vector<int>* log;
    int id;
    float seenX = 0.0f;
};

}  // namespace

TEST_F(EntityTest, UpdateRunsTweensThenMatricesThenComponents) {
    std::vector<int> log;
    Entity* e = make();
    auto* first = ostrel::memory::New<Recorder>(e, &log, 1);
    ostrel::memory::New<Recorder>(e, &log, 2);
    // A linear tween of position from 0 to 10 over 1.0, so at 0.5 it sits at x = 5.
    e->tweenPosition(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f), 1.0, Easing::linear);
    e->update({0.5, 0.5});
    // Components are updated in the order they were made.
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    // The tween's value is in the matrices the components see in the same update.
    EXPECT_EQ(first->seenX, 5.0f);

    // A component deleted early leaves the list; the rest go with the entity.
    e->deleteOwnedObject(first);
    EXPECT_EQ(e->components.length(), 1u);
    e->update({});
    // 1 and 2 come from the first update, -1 from the deletion, and 2 from the second update.
    EXPECT_EQ(log, (std::vector<int>{1, 2, -1, 2}));
    // Deleting the entity destroys its remaining component, which logs -2.
    owner_.deleteOwnedObject(e);
    EXPECT_EQ(log.back(), -2);
}

TEST_F(EntityTest, ADeletedEntityLeavesItsWorld) {
    World world(nullptr);
    // Entities owned by a world join its list and get its pointer.
    auto* a = ostrel::memory::New<Entity>(&world);
    auto* b = ostrel::memory::New<Entity>(&world);
    EXPECT_EQ(a->world, &world);
    EXPECT_EQ(world.length(), 2u);
    world.deleteOwnedObject(a);
    ASSERT_EQ(world.length(), 1u);
    EXPECT_EQ(world.entities[0], b);
    // An entity taken off the list and deleted later is fine too.
    world.remove(b);
    world.deleteOwnedObject(b);
    EXPECT_EQ(world.length(), 0u);
}

namespace {

class EntityEventsTest : public corvale::testsupport::EventManagerFixture {};

// Records every key it hears; onDelete lets a test read those keys while the component is being
// destroyed.
struct KeyListener : EntityComponent {
    using EntityComponent::EntityComponent;
    ~KeyListener() override {
        if (onDelete) onDelete();
    }
    void onKeyDown(int key) override { keys.push_back(key); }
    std::vector<int> keys;
    std::function<void()> onDelete;
};

}  // namespace

TEST_F(EntityEventsTest, ComponentsReceiveTheFramesEventsAsActive) {
    ostrel::Owner owner(nullptr);
    auto* e = ostrel::memory::New<Entity>(&owner);
    auto* first = ostrel::memory::New<KeyListener>(manager.get(), e);
    // A component made without an event manager gets no events.
    auto* deaf = ostrel::memory::New<KeyListener>(nullptr, e);
    Event key;
    key.type = EventType::KeyDown;
    key.key = 42;
    manager->addEvent(key);
    // Hands each queued event to the entity's components that have a manager.
    e->processEvents();
    EXPECT_EQ(first->keys, std::vector<int>{42});
    EXPECT_TRUE(deaf->keys.empty());
    EXPECT_EQ(first->entity, e);
    EXPECT_EQ(e->components.length(), 2u);
}

namespace {

// Deletes (once, at its first key) itself, its entity, or the component after it.
struct DeletingListener : EntityComponent {
    // Chooses what the first key deletes: this component, its entity, or the component after it.
    enum class Victim { itself, entity, next };
    DeletingListener(EventManager* manager, Entity* e, ostrel::Owner* root, Victim victim)
        : EntityComponent(manager, e), root(root), victim(victim) {}
    void onKeyDown(int) override {
        // Only the first key deletes anything; later keys do nothing here.
        if (done) return;
        done = true;
        switch (victim) {
            case Victim::itself:
                entity->deleteOwnedObject(this);
                break;
            case Victim::entity:
                root->deleteOwnedObject(entity);
                break;
            case Victim::next:
                // This listener is created first, so components[1] is the one made right after it.
                entity->deleteOwnedObject(entity->components[1]);
                break;
        }
    }
    ostrel::Owner* root;
    Victim victim;
    bool done = false;
};

}  // namespace

// A handler deletes its component, its entity or the next component, at the
// first of two keys: nothing deleted hears the rest of the frame, and the
// components that stay hear every key.
TEST_F(EntityEventsTest, AHandlerMayDeleteItsComponentOrItsEntity) {
    using Victim = DeletingListener::Victim;
    struct Case {
        const char* name;
        Victim victim;
        std::vector<int> heardByTheLast;
    };
    // The last component hears both keys unless its entity is deleted at the first key, before the
    // last component gets that key.
    const Case cases[] = {
        {"itself", Victim::itself, {1, 2}},
        {"its entity", Victim::entity, {}},
        {"the component after it", Victim::next, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> heard;  // by the last component, when it goes
        ostrel::Owner owner(nullptr);
        auto* e = ostrel::memory::New<Entity>(&owner);
        ostrel::memory::New<DeletingListener>(manager.get(), e, &owner, c.victim);
        ostrel::memory::New<KeyListener>(manager.get(), e);
        auto* last = ostrel::memory::New<KeyListener>(manager.get(), e);
        // last is freed along with the entity, so its keys are copied out in the destructor.
        last->onDelete = [&heard, last] { heard = last->keys; };
        // The manager is shared across cases, so the queue is emptied before the two keys are
        // added.
        manager->numEvents = 0;
        for (int key : {1, 2}) {
            Event event;
            event.type = EventType::KeyDown;
            event.key = key;
            manager->addEvent(event);
        }
        e->processEvents();
        if (c.victim != Victim::entity) {
            EXPECT_EQ(last->keys, c.heardByTheLast);
            // In both cases one of the three components is gone and two remain.
            EXPECT_EQ(e->components.length(), 2u);
        } else {
            // Deleting the entity from inside a handler also deletes its components, leaving the
            // owner with nothing.
            EXPECT_TRUE(owner.ownedObjects().empty());
            EXPECT_EQ(heard, c.heardByTheLast);
        }
    }
}
