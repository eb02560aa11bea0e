#include <corvale/collision/collision.h>

#include <ostrel/math/transformation.h>

#include <cmath>

namespace corvale {

using ostrel::Intersection;
using ostrel::Matrix4x4f;
using ostrel::Sphere;
using ostrel::Vector3f;

CollisionWorld::~CollisionWorld() {
    colliders.free();
}

void CollisionWorld::addCollider(StaticCollider* collider) {
    colliders.append(collider);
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
    unscaled.extent = box.extent * scale;
    unscaled.transformation = m;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(scale[axis] > 0.0f)) continue;
        for (int row = 0; row < 3; ++row) unscaled.transformation[axis * 4 + row] /= scale[axis];
    }
    Intersection result = ostrel::intersection::sphereVsOBB(sphere, unscaled);
    if (!result.fact || result.normal.lengthSquared() > 0.0f) return result;

    // The centre is inside the box: leave through the nearest face.
    const Matrix4x4f& u = unscaled.transformation;
    const Vector3f local = u.invTransformDirection(sphere.center - ostrel::transformation::translation(u));
    int best = 0;
    float bestGap = unscaled.extent[0] - std::fabs(local[0]);
    for (int axis = 1; axis < 3; ++axis) {
        const float gap = unscaled.extent[axis] - std::fabs(local[axis]);
        if (gap < bestGap) {
            bestGap = gap;
            best = axis;
        }
    }
    const float side = local[best] < 0.0f ? -1.0f : 1.0f;
    Vector3f localNormal(0.0f, 0.0f, 0.0f);
    localNormal[best] = side;
    Vector3f onFace = local;
    onFace[best] = side * unscaled.extent[best];
    result.normal = u.transformDirection(localNormal);
    result.point = u.transformPoint(onFace);
    result.penetrationDepth = bestGap + sphere.radius;
    return result;
}

DynamicCollider::DynamicCollider(EventManager* eventManager, Entity* entity, CollisionWorld* world)
    : EntityComponent(eventManager, entity), world(world) {}

void DynamicCollider::update(Time t) {
    if (entity == nullptr) return;
    onGround = false;
    Sphere sphere(entity->position, radius);
    if (world != nullptr) {
        for (std::size_t i = 0; i < world->colliders.length(); ++i) {
            StaticCollider* collider = world->colliders[i];
            if (!collider->active()) continue;
            collider->update(t);
            const Intersection hit = collider->collideSphere(sphere);
            if (!hit.fact) continue;
            entity->position += hit.normal * hit.penetrationDepth;
            sphere.center = entity->position;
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
