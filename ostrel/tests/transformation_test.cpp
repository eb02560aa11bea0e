/*
 * Tests the math helpers: transformation matrices, quaternion rotations, projections, 2D
 * transforms, scalar utilities and lerp. Matrices are built through the transformation and
 * quaternion functions and compared element by element. The constructor takes its 16 or 9 values
 * row by row, while operator[] reads columns first. For example, the argument in row 2, column 3
 * of the perspective matrix is read back as p[14]. A tolerance of 0 demands exact float equality.
 */
#include <ostrel/math/interpolation.h>
#include <ostrel/math/quaternion.h>
#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using namespace ostrel;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Reports the failing column-major index k, so a mismatch points at one element rather than the
// whole matrix.
void expectNear(const Matrix4x4f& m, const Matrix4x4f& expected, float tolerance) {
    for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(m[k], expected[k], tolerance) << "element " << k;
}

void expectNear(const Vector3f& v, const Vector3f& expected, float tolerance) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(v[i], expected[i], tolerance) << v << " vs " << expected;
}

TEST(Transformation, TranslationAndScale) {
    const Matrix4x4f t = transformation::translationMatrix(Vector3f(1.0f, 2.0f, 3.0f));
    const Matrix4x4f s = transformation::scaleMatrix(Vector3f(2.0f, 3.0f, 4.0f));
    const Matrix4x4f expectedT(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1);
    const Matrix4x4f expectedS(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1);
    expectNear(t, expectedT, 0.0f);
    expectNear(s, expectedS, 0.0f);

    // T * R * S with a quarter turn about z. The columns become R(2,0,0) = (0,2,0) and R(0,3,0) =
    // (-3,0,0), so right and up are the scaled, turned axes. The translation column and the z
    // column are untouched and stay exact. Scaling needs 1e-6 because cos(pi/2) is not exactly
    // zero in float.
    const Matrix4x4f trs = t * quaternion::rotationQuaternion(2, utils::degToRad(90.0f)).toMatrix4x4() * s;
    expectNear(transformation::translation(trs), Vector3f(1.0f, 2.0f, 3.0f), 0.0f);
    expectNear(transformation::scaling(trs), Vector3f(2.0f, 3.0f, 4.0f), 1e-6f);
    expectNear(transformation::right(trs), Vector3f(0.0f, 2.0f, 0.0f), 1e-6f);
    expectNear(transformation::up(trs), Vector3f(-3.0f, 0.0f, 0.0f), 1e-6f);
    expectNear(transformation::forward(trs), Vector3f(0.0f, 0.0f, 4.0f), 0.0f);
}

// A quarter turn about each axis: quaternions turn by +angle (right-hand
// rule), rotationMatrix by -angle.
TEST(Transformation, RotationConventions) {
    struct Case {
        int axis;
        Vector3f in;
        Vector3f byQuaternion;
        Vector3f byMatrix;
    };
    // Each case takes the unit axis that follows the rotation axis and expects the next axis under
    // +90 degrees, or its negation under -90 degrees.
    const Case cases[] = {
        {0, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}},
        {1, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
        {2, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    };
    const float quarter = utils::degToRad(90.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        const Quaternionf q = quaternion::rotationQuaternion(c.axis, quarter);
        const Matrix4x4f r = transformation::rotationMatrix(c.axis, quarter);
        expectNear(q.rotate(c.in), c.byQuaternion, 1e-6f);
        expectNear(q.toMatrix4x4().transformDirection(c.in), c.byQuaternion, 1e-6f);
        expectNear(r.transformDirection(c.in), c.byMatrix, 1e-6f);
        // The two matrices are each other's transpose.
        expectNear(q.toMatrix4x4(), r.transposed(), 1e-6f);
        // Indices 3 and 12 are the bottom-row and translation entries of the first and last
        // columns, which a pure rotation must leave at zero.
        EXPECT_EQ(r[15], 1.0f);
        EXPECT_EQ(r[3], 0.0f);
        EXPECT_EQ(r[12], 0.0f);
    }
    // Axis 2 written row by row: (c, s, 0, 0), (-s, c, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1).
    const Matrix4x4f r = transformation::rotationMatrix(2, 0.5f);
    // Tolerance 0 requires rotationMatrix to store exactly these std::cos and std::sin results.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    expectNear(r, Matrix4x4f(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 0.0f);
}

TEST(TransformationDeathTest, AxisIndexOutsideZeroToTwoAborts) {
    // The abort message must contain the offending index, and both the matrix and the quaternion
    // builders check it, including negative values.
    EXPECT_DEATH(transformation::rotationMatrix(3, 1.0f), "axis index 3");
    EXPECT_DEATH(quaternion::rotationQuaternion(-1, 1.0f), "axis index -1");
}

TEST(Transformation, Perspective) {
    // With fov 90 and aspect 1 the focal term is 1/tan(45) = 1. Near 1 and far 3 give
    // (far+near)/(near-far) = -2 and 2*far*near/(near-far) = -3. The bottom row (0,0,-1,0) makes w
    // = -z.
    const Matrix4x4f p = transformation::perspectiveMatrix(90.0f, 1.0f, 1.0f, 3.0f);
    const Matrix4x4f expected(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0);
    expectNear(p, expected, 1e-6f);
    EXPECT_EQ(p[10], -2.0f);
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_EQ(p[14], -3.0f);
    EXPECT_EQ(p[15], 0.0f);
    EXPECT_EQ(p[1], 0.0f);

    // Near and far points land on the clip range ends.
    const Matrix4x4f q = transformation::perspectiveMatrix(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    const Vector4f nearPoint = q.transform(Vector4f(0.0f, 0.0f, -0.1f, 1.0f));
    const Vector4f farPoint = q.transform(Vector4f(0.0f, 0.0f, -100.0f, 1.0f));
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
    // The x scale equals the y scale divided by the aspect ratio, and the y scale is cot(fov/2) =
    // cot(30 degrees).
    EXPECT_NEAR(q[0] * 16.0f / 9.0f, q[5], 1e-6f);
    EXPECT_NEAR(q[5], 1.0f / std::tan(utils::degToRad(30.0f)), 1e-5f);
}

TEST(Transformation, OrthoMapsPixelsToClipSpace) {
    // Bottom 450 above top 0 flips y, so the top-left pixel maps to (-1, 1). With near -1 and far
    // 1, z maps to -z, so 0.5 becomes -0.5.
    const Matrix4x4f o = transformation::orthoMatrix(0.0f, 810.0f, 450.0f, 0.0f, -1.0f, 1.0f);
    struct Case {
        Vector3f pixel, clip;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}},
        {{810.0f, 450.0f, 0.0f}, {1.0f, -1.0f, 0.0f}},
        {{405.0f, 225.0f, 0.5f}, {0.0f, 0.0f, -0.5f}},
    };
    for (const Case& c : cases) expectNear(o.transformPoint(c.pixel), c.clip, 1e-6f);
    EXPECT_EQ(o[15], 1.0f);
    EXPECT_EQ(o[11], 0.0f);
}

TEST(Transformation, FieldOfView) {
    EXPECT_NEAR(transformation::fovXfromY(90.0f, 1.0f), 90.0f, 1e-4f);
    // fovX = 2*atan(aspect*tan(fovY/2)). Here tan(30) * 16/9 = 1.0264, whose atan is 45.7464,
    // doubled to 91.4928.
    EXPECT_NEAR(transformation::fovXfromY(60.0f, 16.0f / 9.0f), 91.4928f, 1e-3f);
    EXPECT_NEAR(transformation::fovXfromY(90.0f, 0.5f), 53.1301f, 1e-3f);
}

TEST(Transformation, Plane2D) {
    using namespace transformation;
    struct Case {
        const char* name;
        Matrix3x3f m;
        Vector2f point, expected;
    };
    const float quarter = utils::pi / 2;
    // Scale then translate: (1,2) scaled by 2 is (2,4), plus (1,1) gives (3,5).
    const Case cases[] = {
        {"translation", translationMatrix2D(Vector2f(3, -2)), {1, 1}, {4, -1}},
        {"scale", scaleMatrix2D(Vector2f(2, -3)), {1.5f, 2}, {3, -6}},
        // Turns by -angle: +x goes to -y.
        {"rotation", rotationMatrix2D(quarter), {1, 0}, {0, -1}},
        // The matrix applied last acts first: rotate, then translate.
        {"composed", translationMatrix2D(Vector2f(10, 0)) * rotationMatrix2D(quarter), {1, 0}, {10, -1}},
        {"scale then translate",
         translationMatrix2D(Vector2f(1, 1)) * scaleMatrix2D(Vector2f(2, 2)),
         {1, 2},
         {3, 5}},
    };
    for (const Case& c : cases) {
        const Vector2f p = transformPoint2D(c.point, c.m);
        EXPECT_NEAR(p.x, c.expected.x, 1e-6f) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-6f) << c.name;
        // Indices 2, 5 and 8 form the bottom row, which every affine 2D matrix keeps at (0,0,1).
        EXPECT_EQ(c.m[2], 0.0f) << c.name;
        EXPECT_EQ(c.m[5], 0.0f) << c.name;
        EXPECT_EQ(c.m[8], 1.0f) << c.name;
    }
}

TEST(Utils, AnglesAndFractions) {
    EXPECT_EQ(utils::degToRad(180.0f), static_cast<float>(3.141592653589793));
    EXPECT_EQ(utils::degToRad(0.0f), 0.0f);
    EXPECT_EQ(utils::degToRad(-90.0f), static_cast<float>(-3.141592653589793 / 2.0));

    struct Case {
        float in, fract;
    };
    // fract keeps the sign of its input, as x minus its truncation toward zero: -1.25 gives -0.25
    // and -0.75 stays -0.75.
    const Case cases[] = {{-1.25f, -0.25f}, {1.25f, 0.25f}, {3.0f, 0.0f}, {0.5f, 0.5f}, {-0.75f, -0.75f}};
    for (const Case& c : cases) EXPECT_EQ(utils::fract(c.in), c.fract) << c.in;

    // Checks the bit pattern, because -0.0f == 0.0f would pass even if the sign bit stayed set.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(utils::abs(-0.0f)), 0u);
    EXPECT_EQ(utils::abs(-2.5f), 2.5f);
    EXPECT_EQ(utils::swapEndian16(0x1234), 0x3412);
    EXPECT_EQ(utils::swapEndian32(0x12345678u), 0x78563412u);
}

TEST(Utils, MinMaxLetTheSecondArgumentWinOnNaN) {
    struct Case {
        float a, b, min, max;
    };
    // The results match returning the second argument whenever the comparison is false. So
    // min(NaN, 1) is 1, but min(1, NaN) is NaN.
    const Case cases[] = {
        {1.0f, 2.0f, 1.0f, 2.0f},
        {2.0f, 1.0f, 1.0f, 2.0f},
        {nan, 1.0f, 1.0f, 1.0f},
        {1.0f, nan, nan, nan},
    };
    for (const Case& c : cases) {
        const float mn = utils::min(c.a, c.b);
        const float mx = utils::max(c.a, c.b);
        // NaN never compares equal, so two NaNs are matched through isnan.
        EXPECT_TRUE(mn == c.min || (std::isnan(mn) && std::isnan(c.min))) << c.a << " " << c.b;
        EXPECT_TRUE(mx == c.max || (std::isnan(mx) && std::isnan(c.max))) << c.a << " " << c.b;
    }
    EXPECT_EQ(utils::min(std::int32_t(-5), std::int32_t(3)), -5);
    // 4000000000 exceeds the int32 range, so this checks that the comparison is done unsigned.
    EXPECT_EQ(utils::max(std::uint32_t(4000000000u), std::uint32_t(3)), 4000000000u);
    EXPECT_EQ(utils::max(std::uint32_t(1), std::uint32_t(9), std::uint32_t(4)), 9u);
}

TEST(Interpolation, LerpExtrapolatesOutsideZeroToOne) {
    // The results fit a + (b - a) * t for t outside [0,1] too: 0 + 10 * 1.5 = 15. The vector
    // overloads apply it per component: 4 + (0 - 4) * 0.25 = 3.
    EXPECT_EQ(interpolation::lerp(0.0f, 10.0f, 1.5f), 15.0f);
    EXPECT_EQ(interpolation::lerp(0.0f, 10.0f, -0.5f), -5.0f);
    EXPECT_EQ(interpolation::lerp(Vector3f(0.0f, 2.0f, 4.0f), Vector3f(2.0f, 2.0f, 0.0f), 0.25f),
              Vector3f(0.5f, 2.0f, 3.0f));
    EXPECT_EQ(interpolation::lerp(Vector4f(0.0f, 0.0f, 0.0f, 1.0f), Vector4f(4.0f, 8.0f, -4.0f, 1.0f), 0.5f),
              Vector4f(2.0f, 4.0f, -2.0f, 1.0f));
}

}  // namespace
