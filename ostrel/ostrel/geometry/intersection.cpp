/*
 * Tests a sphere against a plane and against an oriented box, filling an Intersection whose fact
 * flag marks a hit. The box test moves the sphere centre into the box's frame, rejects it per
 * axis, clamps the centre to the box to find the closest point and maps that point back to world
 * space.
 */
#include <ostrel/geometry/intersection.h>

#include <ostrel/math/transformation.h>

#include <cmath>

namespace ostrel::intersection {

namespace {

// Clamps x to [-extent, extent]; for example, x = 3 with extent 1 gives 1.
float clampSymmetric(float x, float extent) noexcept {
    return x < -extent ? -extent : (x > extent ? extent : x);
}

}  // namespace

Intersection sphereVsPlane(const Sphere& sphere, const Plane& plane) noexcept {
    Intersection result;
    const float dist = std::fabs(vector::dot(plane.normal, sphere.center) + plane.d);
    // The test is negated so that a NaN distance counts as a miss.
    if (!(dist <= sphere.radius)) {
        return result;
    }
    result.penetrationDepth = sphere.radius - dist;
    result.normal = plane.normal;
    result.point = sphere.center - plane.normal * sphere.radius;
    result.fact = true;
    return result;
}

Intersection sphereVsOBB(const Sphere& sphere, const OBB& box) noexcept {
    Intersection result;
    result.point = Vector3f(0.0f, 0.0f, 0.0f);
    result.normal = Vector3f(0.0f, 0.0f, 0.0f);
    result.penetrationDepth = 0.0f;

    const Matrix4x4f& m = box.transformation;
    const Vector3f c = m.invTransformDirection(sphere.center - transformation::translation(m));
    const float radius = sphere.radius;
    for (std::size_t i = 0; i < 3; ++i) {
        // Cheap per-axis rejection: extent 1, radius 1.5 and a centre at x = 3 miss, since 3 - 1.5
        // > 1.
        if (std::fabs(c[i]) - radius > box.extent[i]) {
            return result;
        }
    }
    const Vector3f q(clampSymmetric(c.x, box.extent.x), clampSymmetric(c.y, box.extent.y),
                     clampSymmetric(c.z, box.extent.z));
    const float distanceSquared = (q - c).lengthSquared();
    if (distanceSquared > radius * radius) {
        return result;
    }
    result.point = m.transformPoint(q);
    result.normal = (sphere.center - result.point).normalized();
    result.penetrationDepth = radius - std::sqrt(distanceSquared);
    result.fact = true;
    return result;
}

}  // namespace ostrel::intersection
