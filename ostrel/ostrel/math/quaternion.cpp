/*
 * Turns quaternions into rotation matrices, and builds and blends rotation quaternions.
 * toMatrix4x4 widens the result of toMatrix3x3. Both rotationQuaternion overloads use the sine and
 * cosine of half the angle. slerp weighs its two inputs by sines of parts of the angle between
 * them. Nothing here normalises, so results are rotations only for unit quaternions and unit axes.
 */
#include <ostrel/math/quaternion.h>

#include <ostrel/math/utils.h>

#include <cmath>

namespace ostrel {

// These are the entries of the unit-quaternion rotation matrix, and the 1 − 2(…) diagonal assumes
// length 1. Example: a quarter turn about Z, (0, 0, 0.7071, 0.7071), gives diagonal 0, 0, 1, with
// 2(xy − zw) = −1 and 2(xy + zw) = 1.
Matrix3x3f Quaternionf::toMatrix3x3() const noexcept {
    // The diagonal is computed in double precision and rounded once.
    const double dx = x, dy = y, dz = z;
    const float xx = static_cast<float>(1.0 - 2.0 * (dy * dy + dz * dz));
    const float yy = static_cast<float>(1.0 - 2.0 * (dx * dx + dz * dz));
    const float zz = static_cast<float>(1.0 - 2.0 * (dx * dx + dy * dy));
    return Matrix3x3f(xx, 2.0f * (x * y - z * w), 2.0f * (x * z + y * w), 2.0f * (x * y + z * w), yy,
                      2.0f * (y * z - x * w), 2.0f * (x * z - y * w), 2.0f * (y * z + x * w), zz);
}

Matrix4x4f Quaternionf::toMatrix4x4() const noexcept {
    return toMatrix3x3().toMatrix4x4();
}

namespace quaternion {

Quaternionf rotationQuaternion(int axis, float angle) noexcept {
    // Example: an angle of π gives s = 1 and c ≈ 0, so axis 0 yields (1, 0, 0, ≈0).
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    const float c = std::cos(half);
    switch (axis) {
        case 0:
            return {s, 0.0f, 0.0f, c};
        case 1:
            return {0.0f, s, 0.0f, c};
        case 2:
            return {0.0f, 0.0f, s, c};
        default:
            // badAxisIndex never returns, so no value is needed after it.
            detail::badAxisIndex(axis);
    }
}

Quaternionf rotationQuaternion(const Vector3f& axis, float angle) noexcept {
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quaternionf slerp(const Quaternionf& a, const Quaternionf& b, float t) noexcept {
    if (t <= 0.0f) {
        return a;
    }
    if (t >= 1.0f) {
        return b;
    }
    const float d = ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
    const float c = std::fabs(d);
    // Along the shorter arc.
    const Quaternionf e = d < 0.0f ? Quaternionf(-b.x, -b.y, -b.z, -b.w) : b;
    float wa;
    float wb;
    // Near |d| = 1, s tends to 0, and linear weights avoid dividing by it.
    if (static_cast<double>(c) > 0.9999) {
        wa = 1.0f - t;
        wb = t;
    } else {
        const double cd = c;
        // Example: a = identity, b = (0, 0, 0.7071, 0.7071), t = 0.5 gives s = 0.7071, theta = π/4
        // and both weights 0.5412. The result is (0, 0, 0.3827, 0.9239), a 45° turn about Z.
        const float s = static_cast<float>(std::sqrt(1.0 - cd * cd));
        const float theta = std::atan2(s, c);
        const float r = 1.0f / s;
        wa = static_cast<float>(r * std::sin(static_cast<double>(theta * (1.0f - t))));
        wb = std::sin(t * theta) * r;
    }
    return {a.x * wa + e.x * wb, a.y * wa + e.y * wb, a.z * wa + e.z * wb, a.w * wa + e.w * wb};
}

}  // namespace quaternion

}  // namespace ostrel
