/*
 * Implements the rope simulation by keeping two parallel position arrays, the current points and
 * the previous ones, whose difference acts as velocity. integrate advances the points with this
 * velocity and with gravity, then solveConstraints and collidePoint correct the positions in
 * place.
 */
#include <corvale/effects/verlet.h>

#include <corvale/collision/collision.h>

#include <ostrel/math/transformation.h>

#include <algorithm>

namespace corvale {

using ostrel::Vector3f;

VerletChain::VerletChain(std::size_t count, const Vector3f& anchor, ostrel::Owner* owner)
    : ostrel::Owner(owner), anchor(anchor) {
    points.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        points[i] = anchor + Vector3f(0.0f, -segmentLength * static_cast<float>(i), 0.0f);
    // Equal arrays mean the rope starts with zero velocity.
    previousPoints = points;
}

VerletChain::~VerletChain() {
    boxes.free();
}

void VerletChain::addBox(const Vector3f& position, const Vector3f& extent) {
    ostrel::OBB box;
    box.extent = extent;
    box.transformation = ostrel::transformation::translationMatrix(position);
    boxes.append(box);
}

void VerletChain::update(Time t) {
    integrate(t.delta);
    for (std::uint32_t pass = 0; pass < iterations; ++pass) {
        solveConstraints();
        for (std::size_t i = 0; i < points.size(); ++i) collidePoint(i);
    }
}

void VerletChain::integrate(double dt) {
    // With dt = 0.016 and factor 1 each point falls a further 9.8 × 0.000256 ≈ 0.0025 per update.
    const Vector3f step = gravity * gravityFactor * static_cast<float>(dt * dt);
    // Guards against the two public vectors having been resized to different lengths.
    const std::size_t count = std::min(points.size(), previousPoints.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Vector3f velocity = points[i] - previousPoints[i];
        previousPoints[i] = points[i];
        points[i] += velocity + step;
    }
}

void VerletChain::collidePoint(std::size_t i) {
    if (i >= points.size() || i >= previousPoints.size()) return;
    const ostrel::Sphere sphere(points[i], segmentLength * 0.5f);
    for (std::size_t b = 0; b < boxes.length(); ++b) {
        const ostrel::Intersection hit = sphereVsRigidBox(sphere, boxes[b]);
        if (!hit.fact) continue;
        // Pinning the previous position to the pre-push point removes the velocity the push would
        // otherwise add.
        previousPoints[i] = points[i];
        points[i] += hit.normal * hit.penetrationDepth;
    }
}

void VerletChain::solveConstraints() {
    const std::size_t count = points.size();
    if (count < 2) return;
    const Vector3f old = points[0];
    points[0] = anchor;
    for (std::size_t i = 1; i < count; ++i) {
        // The first pair is measured from the first point's unpinned position.
        const Vector3f a = i == 1 ? old : points[i - 1];
        const Vector3f d = a - points[i];
        const float length = d.length();
        // Half the error is applied to each end: a length of 0.6 against a segment of 0.3 gives k
        // = −0.25, which moves each end by a quarter of d and closes the gap to 0.3. A zero length
        // gives no correction.
        const float k = length > 0.0f ? (segmentLength - length) / length * 0.5f : 0.0f;
        const Vector3f c = d * k * stiffness;
        points[i - 1] += c;
        points[i] -= c;
    }
}

}  // namespace corvale
