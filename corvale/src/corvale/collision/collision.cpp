/*
 * Resolves sphere contacts against static colliders. sphereVsRigidBox wraps ostrel's sphere-OBB
 * test and replaces its result for a centre inside the box. BoxCollider removes scale from its
 * matrix so that this rigid-box test can be used. DynamicCollider::update walks the world's
 * colliders and pushes its entity out of each hit in turn. After every collider call it checks
 * whether it was deleted.
 */
#include <corvale/collision/collision.h>

#include <ostrel/math/transformation.h>

#include <cmath>

namespace corvale {

using ostrel::Intersection;
using ostrel::Matrix4x4f;
using ostrel::Sphere;
using ostrel::Vector3f;

Intersection sphereVsRigidBox(const Sphere& sphere, const ostrel::OBB& box) noexcept {
    // Inside is decided in the box's frame: the world-space test's normal, the
    // centre minus its closest point, is rounding noise for a centre inside.
    const Matrix4x4f& u = box.transformation;
    // The centre offset is taken back through the matrix's directions, which is only right for a
    // matrix without scale. For example, a box translated to (5,0,0) and a centre at (6,0,0) give
    // local (1,0,0).
    const Vector3f local = u.invTransformDirection(sphere.center - ostrel::transformation::translation(u));
    const bool inside = std::fabs(local[0]) <= box.extent[0] && std::fabs(local[1]) <= box.extent[1] &&
                        std::fabs(local[2]) <= box.extent[2];
    Intersection result = ostrel::intersection::sphereVsOBB(sphere, box);
    // Outside the box, or with no contact, ostrel's answer stands unchanged.
    if (!inside || !result.fact) return result;

    // Leave through the nearest face.
    int best = 0;
    // The gap is the distance from the centre to the face on each axis. For extent (2,1,3) and
    // local (1.5,0.2,0), the gaps are 0.5, 0.8 and 3, so axis 0 wins; a tie keeps the lower axis.
    float bestGap = box.extent[0] - std::fabs(local[0]);
    for (int axis = 1; axis < 3; ++axis) {
        const float gap = box.extent[axis] - std::fabs(local[axis]);
        if (gap < bestGap) {
            bestGap = gap;
            best = axis;
        }
    }
    // A centre exactly on the mid-plane leaves through the positive face.
    const float side = local[best] < 0.0f ? -1.0f : 1.0f;
    Vector3f localNormal(0.0f, 0.0f, 0.0f);
    localNormal[best] = side;
    Vector3f onFace = local;
    onFace[best] = side * box.extent[best];
    result.normal = u.transformDirection(localNormal);
    result.point = u.transformPoint(onFace);
    // The depth is the gap plus the radius, so the pushed sphere's surface ends on the face.
    result.penetrationDepth = bestGap + sphere.radius;
    return result;
}

CollisionWorld::~CollisionWorld() {
    colliders.free();
}

void CollisionWorld::addCollider(StaticCollider* collider) {
    colliders.append(collider);
    list(collider);
}

void CollisionWorld::forgetListed(ostrel::Listed& object) {
    dropListed(colliders, object);
}

Intersection PlaneCollider::collideSphere(const Sphere& sphere) {
    return ostrel::intersection::sphereVsPlane(sphere, plane);
}

ColliderComponent::ColliderComponent(EventManager* eventManager, Entity* entity)
    : EntityComponent(eventManager, entity) {
    EntityComponent::active = true;
}

BoxCollider::BoxCollider(EventManager* eventManager, Entity* entity, const Vector3f& extent)
    : ColliderComponent(eventManager, entity) {
    box.extent = extent;
    // Only a snapshot; update takes the entity's matrix again each frame.
    box.transformation = entity->absoluteTransformation;
}

void BoxCollider::update(Time) {
    if (entity != nullptr) box.transformation = entity->absoluteTransformation;
}

Intersection BoxCollider::collideSphere(const Sphere& sphere) {
    // The intersection test wants a box matrix without scale: carry the scale
    // of each axis column into the extent instead.
    const Matrix4x4f& m = box.transformation;
    const Vector3f scale = ostrel::transformation::scaling(m);
    ostrel::OBB unscaled;
    // For example, extent (1,1,1) with scale (2,1,1) becomes (2,1,1), and column 0 is divided by
    // 2.
    unscaled.extent = box.extent * scale;
    unscaled.transformation = m;
    for (int axis = 0; axis < 3; ++axis) {
        // A zero-length column is not divided, and its extent was already scaled to zero.
        if (!(scale[axis] > 0.0f)) continue;
        for (int row = 0; row < 3; ++row) unscaled.transformation[axis * 4 + row] /= scale[axis];
    }
    return sphereVsRigidBox(sphere, unscaled);
}

DynamicCollider::DynamicCollider(EventManager* eventManager, Entity* entity, CollisionWorld* world)
    : EntityComponent(eventManager, entity), world(world) {
    follow(followedWorld_, world);
}

void DynamicCollider::setWorld(CollisionWorld* newWorld) {
    world = newWorld;
    follow(followedWorld_, world);
}

void DynamicCollider::forgetListed(ostrel::Listed& object) {
    forgetFollowed(world, followedWorld_, object);
}

void DynamicCollider::update(Time t) {
    if (entity == nullptr) return;
    follow(followedWorld_, world);
    // The colliders' calls may delete this collider (with its entity, or alone)
    // or the world: nothing deleted is read afterwards.
    const ostrel::HolderWatch self(*this);
    // Only onGround is reset; contactPoint and contactNormal keep their last values while off the
    // ground.
    onGround = false;
    Sphere sphere(entity->position, radius);
    if (world != nullptr) {
        ostrel::ListWalk walk(*world, world->colliders);
        while (StaticCollider* collider = walk.next()) {
            if (!collider->active()) continue;
            collider->update(t);
            if (self.holderGone()) return;
            if (!walk.stays()) continue;  // its update deleted it
            const Intersection hit = collider->collideSphere(sphere);
            if (self.holderGone()) return;
            if (!hit.fact) continue;
            // The entity moves at once and the sphere follows it, so later colliders test the
            // moved sphere and the result depends on collider order.
            entity->position += hit.normal * hit.penetrationDepth;
            sphere.center = entity->position;
            // With up (0,1,0), a flat normal gives 1 and counts as ground, while a 45° slope gives
            // about 0.707 and does not.
            if (!onGround && ostrel::vector::dot(hit.normal, up) > groundThreshold) {
                onGround = true;
                contactPoint = hit.point;
                contactNormal = hit.normal;
            }
        }
    }
    entity->updateTransformation();
}

}  // namespace corvale
