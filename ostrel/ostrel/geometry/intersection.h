// Intersection tests between collision shapes and their result record.
// Callers look at `fact` first: the other fields of a miss are not meaningful
// (and differ between tests).
#pragma once

#include <ostrel/geometry/obb.h>
#include <ostrel/geometry/plane.h>
#include <ostrel/geometry/sphere.h>
#include <ostrel/math/vector.h>

#include <limits>

namespace ostrel {

struct Intersection {
    bool fact = false;  // whether the shapes meet
    Vector3f point;     // contact point, world space
    Vector3f normal;
    float penetrationDepth = std::numeric_limits<float>::quiet_NaN();
};

namespace intersection {

// Two-sided: a sphere on either side of the plane is tested alike, by the
// distance |normal · center + d| of a unit-normal plane. On a hit the normal
// is the plane's and the point is center - normal × radius. A miss leaves NaN
// in point, normal and depth.
Intersection sphereVsPlane(const Sphere& sphere, const Plane& plane) noexcept;

// Against the closest point of the box to the sphere's centre. Touching
// counts as a hit with depth 0; a centre inside the box gives normal
// (0, 0, 0) and depth = radius. A miss leaves zeros. The box matrix must
// have no scale.
Intersection sphereVsOBB(const Sphere& sphere, const OBB& box) noexcept;

}  // namespace intersection

}  // namespace ostrel
