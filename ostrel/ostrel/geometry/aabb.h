// Axis-aligned bounding box: centre, half-extent along each axis, and the two
// corners. Every element starts as NaN.
#pragma once

#include <ostrel/math/vector.h>

#include <cmath>

namespace ostrel {

struct AABB {
    Vector3f center;
    Vector3f halfSize;
    Vector3f pmin;
    Vector3f pmax;

    constexpr AABB() noexcept = default;
    constexpr AABB(const Vector3f& center, const Vector3f& halfSize) noexcept
        : center(center), halfSize(halfSize), pmin(center - halfSize), pmax(center + halfSize) {}
};

namespace aabb {

// The box spanning two corners. The corners are stored as given, not
// re-ordered; the half-size is taken per component as an absolute value, so
// swapped corners still give a valid centre and extent.
inline AABB boxFromMinMax(const Vector3f& pmin, const Vector3f& pmax) noexcept {
    AABB box;
    box.center = (pmax + pmin) * 0.5f;
    const Vector3f half = pmax - box.center;
    box.halfSize = Vector3f(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z));
    box.pmin = pmin;
    box.pmax = pmax;
    return box;
}

}  // namespace aabb

}  // namespace ostrel
