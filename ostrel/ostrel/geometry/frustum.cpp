#include <ostrel/geometry/frustum.h>

namespace ostrel {

namespace {

// Row r of the column-major matrix as (a, b, c, d): row r, column j is
// storage element 4j + r.
Vector4f row(const Matrix4x4f& m, std::size_t r) noexcept {
    return Vector4f(m[r], m[4 + r], m[8 + r], m[12 + r]);
}

Plane outwardPlane(const Vector4f& v) noexcept {
    Plane plane{Vector3f(v.x, v.y, v.z), v.w};
    plane.normalize();
    plane.normal = -plane.normal;
    plane.d = -plane.d;
    return plane;
}

}  // namespace

Frustum::Frustum(const Matrix4x4f& m) noexcept {
    const Vector4f r0 = row(m, 0), r1 = row(m, 1), r2 = row(m, 2), r3 = row(m, 3);
    planes[left] = outwardPlane(r3 + r0);
    planes[right] = outwardPlane(r3 - r0);
    planes[bottom] = outwardPlane(r3 + r1);
    planes[top] = outwardPlane(r3 - r1);
    planes[far] = outwardPlane(r3 - r2);
    planes[near] = outwardPlane(r3 + r2);
}

}  // namespace ostrel
