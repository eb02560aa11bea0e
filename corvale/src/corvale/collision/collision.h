#pragma once
// Simple sphere collision for entities.
//
// A CollisionWorld lists static colliders (planes, and boxes attached to
// entities); a DynamicCollider component treats its entity as a sphere and, in
// each update, pushes it out of every active collider it penetrates, one
// collider after the other, recording the first ground-like contact. There is
// no velocity response: the sphere is only moved out along the contact normal.
//
// Rules:
// - The world does not own its colliders: a BoxCollider belongs to its entity,
//   a PlaneCollider to whatever owner it was made with. A collider deleted by
//   its owner leaves the world (colliders are Listed), also during a dynamic
//   collider's walk over them.
// - A collider's update and collideSphere run inside a dynamic collider's
//   update and may delete colliders, the collision world, or the dynamic
//   collider and its entity (a kill zone, a pickup that removes what touched
//   it): that update ends as soon as its collider has gone, and reads no
//   deleted world or collider.
// - A dynamic collider follows its collision world (CollisionWorld is Listed):
//   a world deleted while a dynamic collider names it leaves `world` null.
//   Set the field through setWorld (a world written directly is followed from
//   the next update on, so it must not be deleted before).
// - A PlaneCollider starts inactive; a collider component starts active.
// - The dynamic collider moves the entity's own `position`: the push-out is
//   meant for root entities (a child's position is in its parent's frame).
// - A box follows its entity's world matrix, scale included: the box's axes
//   are the matrix's axis columns normalised and its extent is scaled by their
//   lengths.
// - A sphere whose centre is inside a box is pushed out through the face it is
//   closest to, so that it never stays embedded with no direction to leave by.

#include <corvale/core/time.h>
#include <corvale/graphics/entitycomponent.h>

#include <ostrel/container/array.h>
#include <ostrel/geometry/intersection.h>
#include <ostrel/geometry/obb.h>
#include <ostrel/geometry/plane.h>
#include <ostrel/geometry/sphere.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/listed.h>
#include <ostrel/memory/owner.h>

namespace corvale {

// ostrel's sphere-box test for a box whose matrix has no scale, except that a
// sphere whose centre is inside the box leaves through the face it is closest
// to (normal that face's, depth the gap to it plus the radius) instead of
// getting a zero normal.
ostrel::Intersection sphereVsRigidBox(const ostrel::Sphere& sphere, const ostrel::OBB& box) noexcept;

class StaticCollider : public ostrel::Listed {
public:
    virtual bool active() const = 0;
    virtual void setActive(bool active) = 0;
    virtual ostrel::Intersection collideSphere(const ostrel::Sphere& sphere) = 0;
    virtual void update(Time t) = 0;

protected:
    ~StaticCollider() = default;
};

class CollisionWorld : public ostrel::Owner, public ostrel::ListHolder, public ostrel::Listed {
public:
    explicit CollisionWorld(ostrel::Owner* owner) : ostrel::Owner(owner) {}
    ~CollisionWorld() override;

    ostrel::Array<StaticCollider*> colliders;

    virtual void addCollider(StaticCollider* collider);

protected:
    void forgetListed(ostrel::Listed& object) override;
};

class PlaneCollider : public ostrel::Owner, public StaticCollider {
public:
    PlaneCollider(const ostrel::Plane& plane, ostrel::Owner* owner) : ostrel::Owner(owner), plane(plane) {}

    ostrel::Plane plane;

    // Two-sided: a sphere on either side is pushed along the plane's normal.
    ostrel::Intersection collideSphere(const ostrel::Sphere& sphere) override;
    void update(Time) override {}
    bool active() const override { return active_; }
    void setActive(bool active) override { active_ = active; }

private:
    bool active_ = false;
};

// A static collider attached to an entity; its `active` is the component's switch.
class ColliderComponent : public EntityComponent, public StaticCollider {
public:
    ColliderComponent(EventManager* eventManager, Entity* entity);

    bool active() const override { return EntityComponent::active; }
    void setActive(bool active) override { EntityComponent::active = active; }
};

class BoxCollider : public ColliderComponent {
public:
    BoxCollider(EventManager* eventManager, Entity* entity, const ostrel::Vector3f& extent);

    ostrel::OBB box;

    // As a component and as a collider: the box takes the entity's world matrix.
    void update(Time t) override;
    ostrel::Intersection collideSphere(const ostrel::Sphere& sphere) override;
};

class DynamicCollider : public EntityComponent {
public:
    DynamicCollider(EventManager* eventManager, Entity* entity, CollisionWorld* world);

    // Null once the world is deleted.
    CollisionWorld* world;
    float radius = 1.0f;
    bool onGround = false;
    ostrel::Vector3f contactPoint{0.0f, 0.0f, 0.0f};
    ostrel::Vector3f contactNormal{0.0f, 1.0f, 0.0f};
    ostrel::Vector3f up{0.0f, 1.0f, 0.0f};
    float groundThreshold = 0.8f;

    void setWorld(CollisionWorld* newWorld);
    void update(Time t) override;

protected:
    void forgetListed(ostrel::Listed& object) override;

private:
    CollisionWorld* followedWorld_ = nullptr;
};

}  // namespace corvale
