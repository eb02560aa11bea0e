#pragma once
// Comparisons of vectors and matrices element by element, and the rotations and
// local matrices the transform tests build their expectations from.

#include <ostrel/math/matrix.h>
#include <ostrel/math/quaternion.h>
#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>
#include <ostrel/math/vector.h>

#include <gtest/gtest.h>

#include <cstddef>

namespace corvale::testsupport {

inline void expectNear(const ostrel::Vector3f& actual, const ostrel::Vector3f& expected,
                       float tolerance = 1e-5f) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

inline void expectNear(const ostrel::Matrix4x4f& actual, const ostrel::Matrix4x4f& expected,
                       float tolerance = 1e-5f) {
    for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "element " << k;
}

// The rotation by degrees about axis 0 (x), 1 (y) or 2 (z).
inline ostrel::Quaternionf axisRotation(int axis, float degrees) {
    return ostrel::quaternion::rotationQuaternion(axis, ostrel::utils::degToRad(degrees));
}

// The local matrix as the math library builds it: T × R × S.
inline ostrel::Matrix4x4f trsMatrix(const ostrel::Vector3f& t, const ostrel::Quaternionf& r,
                                    const ostrel::Vector3f& s = ostrel::Vector3f(1.0f, 1.0f, 1.0f)) {
    return ostrel::transformation::translationMatrix(t) * r.toMatrix4x4() *
           ostrel::transformation::scaleMatrix(s);
}

}  // namespace corvale::testsupport
