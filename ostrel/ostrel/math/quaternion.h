// Rotation quaternions (x, y, z, w: vector part first, scalar last).
//
// Rotations built here turn by +angle by the right-hand rule, as do the
// matrices made from a quaternion. (transformation::rotationMatrix turns the
// other way on purpose; both conventions are relied on.) No operation
// normalises a quaternion implicitly.
#pragma once

#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>

#include <cmath>
#include <limits>

namespace ostrel {

struct Quaternionf {
    float x = std::numeric_limits<float>::quiet_NaN();
    float y = std::numeric_limits<float>::quiet_NaN();
    float z = std::numeric_limits<float>::quiet_NaN();
    float w = std::numeric_limits<float>::quiet_NaN();

    constexpr Quaternionf() noexcept = default;
    constexpr Quaternionf(float x, float y, float z, float w) noexcept : x(x), y(y), z(z), w(w) {}

    static constexpr Quaternionf identity() noexcept { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    // The Hamilton product a·b: applied to vectors, b acts first, then a.
    friend constexpr Quaternionf operator*(const Quaternionf& a, const Quaternionf& b) noexcept {
        return {((a.w * b.x + a.x * b.w) + a.y * b.z) - a.z * b.y,
                ((a.w * b.y + a.y * b.w) + a.z * b.x) - a.x * b.z,
                ((a.w * b.z + a.z * b.w) + a.x * b.y) - a.y * b.x,
                ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z};
    }

    constexpr Quaternionf& operator*=(const Quaternionf& b) noexcept {
        *this = *this * b;
        return *this;
    }

    // The vector part of q·(v, 0)·q̄: a rotation of v when q has unit length.
    constexpr Vector3f rotate(const Vector3f& v) const noexcept {
        const Quaternionf r = *this * Quaternionf(v.x, v.y, v.z, 0.0f) * Quaternionf(-x, -y, -z, w);
        return Vector3f(r.x, r.y, r.z);
    }

    Matrix4x4f toMatrix4x4() const noexcept;
    Matrix3x3f toMatrix3x3() const noexcept;
};

namespace quaternion {

// About axis 0 (X), 1 (Y) or 2 (Z); any other index aborts.
Quaternionf rotationQuaternion(int axis, float angle) noexcept;

// (axis·sin(angle/2), cos(angle/2)); the axis is NOT normalised, so a
// non-unit axis scales as well as rotates.
Quaternionf rotationQuaternion(const Vector3f& axis, float angle) noexcept;

// Spherical interpolation along the shorter arc; t ≤ 0 gives a and t ≥ 1
// gives b exactly. Nearly equal inputs are blended linearly without
// normalising.
Quaternionf slerp(const Quaternionf& a, const Quaternionf& b, float t) noexcept;

}  // namespace quaternion

}  // namespace ostrel
