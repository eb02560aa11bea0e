// Builders of the standard 4×4 transformation and projection matrices and
// the extraction of parts of a transformation matrix. Column-major, M·v.
#pragma once

#include <ostrel/math/matrix.h>
#include <ostrel/math/quaternion.h>
#include <ostrel/math/vector.h>

namespace ostrel::transformation {

Matrix4x4f translationMatrix(const Vector3f& v) noexcept;
Matrix4x4f scaleMatrix(const Vector3f& s) noexcept;
// translation(t) × rotation(r) × scale(s), written out: the columns of r's
// matrix scaled by s, t in the last column.
Matrix4x4f translationRotationScale(const Vector3f& t, const Quaternionf& r, const Vector3f& s) noexcept;

// About axis 0 (X), 1 (Y) or 2 (Z); any other index aborts. Under M·v this
// turns by -angle, the opposite of quaternion::rotationQuaternion: it is the
// transpose of the right-hand-rule matrix. Cube-map faces, particles and
// billboards are built on this convention; do not "fix" it.
Matrix4x4f rotationMatrix(int axis, float angle) noexcept;

// Right-handed view space looking down -Z onto OpenGL's clip range -w … w.
// fovY is in degrees.
Matrix4x4f perspectiveMatrix(float fovY, float aspect, float zNear, float zFar) noexcept;

// The OpenGL orthographic projection. left 0, right width, bottom height,
// top 0 puts the origin at the top left with y growing downwards.
Matrix4x4f orthoMatrix(float left, float right, float bottom, float top, float zNear, float zFar) noexcept;

// The horizontal field of view (degrees) of a vertical one at an aspect ratio.
float fovXfromY(float fovY, float aspect) noexcept;

inline Vector3f translation(const Matrix4x4f& m) noexcept {
    return Vector3f(m[12], m[13], m[14]);
}

// The lengths of the three axis columns.
inline Vector3f scaling(const Matrix4x4f& m) noexcept {
    return Vector3f(Vector3f(m[0], m[1], m[2]).length(), Vector3f(m[4], m[5], m[6]).length(),
                    Vector3f(m[8], m[9], m[10]).length());
}

// The local X, Y and Z axes.
inline Vector3f right(const Matrix4x4f& m) noexcept {
    return Vector3f(m[0], m[1], m[2]);
}
inline Vector3f up(const Matrix4x4f& m) noexcept {
    return Vector3f(m[4], m[5], m[6]);
}
inline Vector3f forward(const Matrix4x4f& m) noexcept {
    return Vector3f(m[8], m[9], m[10]);
}

// 2-D affine transformations as 3×3 matrices applied to (x, y, 1).
Matrix3x3f translationMatrix2D(const Vector2f& v) noexcept;
// Like rotationMatrix, turns by -angle under M·v: (x, y) goes to
// (x·cos + y·sin, −x·sin + y·cos).
Matrix3x3f rotationMatrix2D(float angle) noexcept;
Matrix3x3f scaleMatrix2D(const Vector2f& v) noexcept;
// M·(x, y, 1), without the third row.
inline Vector2f transformPoint2D(const Vector2f& p, const Matrix3x3f& m) noexcept {
    return Vector2f((m[0] * p.x + m[3] * p.y) + m[6], (m[1] * p.x + m[4] * p.y) + m[7]);
}

}  // namespace ostrel::transformation
