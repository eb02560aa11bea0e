/*
 * Builds 4×4 and 3×3 transformation and projection matrices. Each builder starts from identity or
 * from all zeros and sets single elements by column-major index, so a column's entries are
 * consecutive. translationRotationScale instead passes all sixteen values to the constructor, with
 * the translation in the last column. perspectiveMatrix and fovXfromY take degrees, while the
 * rotations take radians.
 */
#include <ostrel/math/transformation.h>

#include <ostrel/math/utils.h>

#include <cmath>

namespace ostrel::transformation {

namespace {

// Every element 0 except those the builder sets.
Matrix4x4f zero() noexcept {
    Matrix4x4f m;
    m.elements.fill(0.0f);
    return m;
}

Matrix3x3f zero3x3() noexcept {
    Matrix3x3f m;
    m.elements.fill(0.0f);
    return m;
}

}  // namespace

Matrix4x4f translationMatrix(const Vector3f& v) noexcept {
    Matrix4x4f m = Matrix4x4f::identity();
    // Elements 12 to 14 are the fourth column, which M·(x, y, z, 1) adds to the point.
    m[12] = v.x;
    m[13] = v.y;
    m[14] = v.z;
    return m;
}

Matrix4x4f translationRotationScale(const Vector3f& t, const Quaternionf& r, const Vector3f& s) noexcept {
    const Matrix3x3f m = r.toMatrix3x3();
    // Example: identity r, s = (2, 3, 4) and t = (5, 6, 7) give diagonal 2, 3, 4, 1 and last
    // column 5, 6, 7, 1.
    return Matrix4x4f(m[0] * s.x, m[3] * s.y, m[6] * s.z, t.x,  //
                      m[1] * s.x, m[4] * s.y, m[7] * s.z, t.y,  //
                      m[2] * s.x, m[5] * s.y, m[8] * s.z, t.z,  //
                      0.0f, 0.0f, 0.0f, 1.0f);
}

Matrix4x4f scaleMatrix(const Vector3f& s) noexcept {
    Matrix4x4f m = zero();
    m[0] = s.x;
    m[5] = s.y;
    m[10] = s.z;
    m[15] = 1.0f;
    return m;
}

Matrix4x4f rotationMatrix(int axis, float angle) noexcept {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Matrix4x4f m = zero();
    switch (axis) {
        case 0:
            m[0] = 1.0f;
            m[5] = c;
            m[6] = -s;
            m[9] = s;
            m[10] = c;
            break;
        case 1:
            m[0] = c;
            m[2] = s;
            m[5] = 1.0f;
            m[8] = -s;
            m[10] = c;
            break;
        case 2:
            // Example: axis 2 at angle π/2 gives first column (0, −1, 0), so (1, 0, 0) goes to (0,
            // −1, 0), a turn by −90°.
            m[0] = c;
            m[1] = -s;
            m[4] = s;
            m[5] = c;
            m[10] = 1.0f;
            break;
        default:
            detail::badAxisIndex(axis);
    }
    // This is set after the switch for each valid axis; a bad index has already aborted.
    m[15] = 1.0f;
    return m;
}

Matrix4x4f perspectiveMatrix(float fovY, float aspect, float zNear, float zFar) noexcept {
    const float h = utils::degToRad(fovY * 0.5f);
    // f is the cotangent of the half angle, so fovY 90 gives f = 1.
    const float f = std::cos(h) / std::sin(h);
    Matrix4x4f m = zero();
    m[0] = f / aspect;
    m[5] = f;
    m[10] = -(zFar + zNear) / (zFar - zNear);
    // This copies −z into w for the perspective divide. With m[10] and m[14], z = −zNear lands at
    // −1 and z = −zFar at 1.
    m[11] = -1.0f;
    m[14] = ((-zNear) * (2.0f * zFar)) / (zFar - zNear);
    return m;
}

Matrix4x4f orthoMatrix(float left, float right, float bottom, float top, float zNear, float zFar) noexcept {
    Matrix4x4f m = zero();
    // Example: left 0 and right 800 give m[0] = 0.0025 and m[12] = −1, so x = 0 maps to −1 and x =
    // 800 maps to 1.
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (zFar - zNear);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(zFar + zNear) / (zFar - zNear);
    m[15] = 1.0f;
    return m;
}

float fovXfromY(float fovY, float aspect) noexcept {
    const float halfY = utils::degToRad(fovY) / 2.0f;
    // This uses tan(fovX/2) = aspect·tan(fovY/2). Example: 90° at aspect 2 gives 2·atan(2) ≈
    // 126.87°.
    const float doubled = static_cast<float>(2.0 * std::atan(static_cast<double>(std::tan(halfY) * aspect)));
    return static_cast<float>(static_cast<double>(doubled) / utils::pi * 180.0);
}

Matrix3x3f translationMatrix2D(const Vector2f& v) noexcept {
    Matrix3x3f m = Matrix3x3f::identity();
    // Elements 6 and 7 are the third column, which is added to (x, y, 1).
    m[6] = v.x;
    m[7] = v.y;
    return m;
}

Matrix3x3f rotationMatrix2D(float angle) noexcept {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Matrix3x3f m = zero3x3();
    m[0] = c;
    // m[1] = −s and m[3] = s give the transpose of the counter-clockwise matrix.
    m[1] = -s;
    m[3] = s;
    m[4] = c;
    m[8] = 1.0f;
    return m;
}

Matrix3x3f scaleMatrix2D(const Vector2f& v) noexcept {
    Matrix3x3f m = zero3x3();
    m[0] = v.x;
    m[4] = v.y;
    m[8] = 1.0f;
    return m;
}

}  // namespace ostrel::transformation
