// Sphere: centre and radius, NaN until set.
#pragma once

#include <ostrel/math/vector.h>

#include <limits>

namespace ostrel {

struct Sphere {
    Vector3f center;
    float radius = std::numeric_limits<float>::quiet_NaN();

    constexpr Sphere() noexcept = default;
    constexpr Sphere(const Vector3f& center, float radius) noexcept : center(center), radius(radius) {}
};

}  // namespace ostrel
