/*
 * Checks the quaternion type: its default and identity values, the Hamilton product and the order
 * in which a product applies its rotations, building rotations from an axis index or an axis
 * vector, conversion to 3×3 and 4×4 matrices, and spherical interpolation. Results that involve no
 * rounding go through expectSame, which compares components with ==. Results carried through
 * trigonometry use expectNear with a stated tolerance. Components are laid out x, y, z, w, with w
 * the scalar part, as the identity (0, 0, 0, 1) shows.
 */
#include <ostrel/math/quaternion.h>
#include <ostrel/math/utils.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ostrel;

// Bit-level check: any rounding difference, or a NaN on either side, fails it.
void expectSame(const Quaternionf& q, const Quaternionf& expected) {
    EXPECT_EQ(q.x, expected.x);
    EXPECT_EQ(q.y, expected.y);
    EXPECT_EQ(q.z, expected.z);
    EXPECT_EQ(q.w, expected.w);
}

// Each component may differ by at most tolerance; all four are reported, not just the first that
// misses.
void expectNear(const Quaternionf& q, const Quaternionf& expected, float tolerance) {
    EXPECT_NEAR(q.x, expected.x, tolerance);
    EXPECT_NEAR(q.y, expected.y, tolerance);
    EXPECT_NEAR(q.z, expected.z, tolerance);
    EXPECT_NEAR(q.w, expected.w, tolerance);
}

// Euclidean norm over all four components; a rotation quaternion gives 1, so this measures how far
// a blend has drifted off unit length.
float lengthOf(const Quaternionf& q) {
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

TEST(Quaternion, DefaultIsNaNAndIdentityIsExact) {
    const Quaternionf q;
    // A default-constructed quaternion has every component NaN, so one that is used before it is
    // assigned shows up in later results.
    EXPECT_TRUE(std::isnan(q.x) && std::isnan(q.y) && std::isnan(q.z) && std::isnan(q.w));
    expectSame(Quaternionf::identity(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    const Vector3f v(1.0f, -2.0f, 3.0f);
    EXPECT_EQ(Quaternionf::identity().rotate(v), v);
}

TEST(Quaternion, HamiltonProduct) {
    // The basis units i, j, k and the scalar unit, with the scalar stored last.
    const Quaternionf i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), one(0, 0, 0, 1);
    struct Case {
        Quaternionf a, b, product;
    };
    // Cases follow Hamilton's rules ij = k, ji = −k, jk = i, ki = j, i² = −1. Worked: for
    // (1,2,3,4)(5,6,7,8), w = 4·8 − (1·5 + 2·6 + 3·7) = −6, and the vector is 4(5,6,7) + 8(1,2,3)
    // + (1,2,3)×(5,6,7) = (20,24,28) + (8,16,24) + (−4,8,−4) = (24,48,48).
    const Case cases[] = {
        {i, j, k},
        {j, i, {0, 0, -1, 0}},
        {j, k, i},
        {k, i, j},
        {i, i, {0, 0, 0, -1}},
        {one, k, k},
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {24, 48, 48, -6}},
        // Terms summed in the written order: x = ((1 + 1e8) - 1e8) - 0 is 0,
        // z = 1 + 1e8 rounds to 1e8, w = 1 - 1e8 rounds to -1e8.
        {{1e8f, -1e8f, 0, 1}, {1, 0, 1, 1}, {0, -2e8f, 1e8f, -1e8f}},
    };
    for (const Case& c : cases) expectSame(c.a * c.b, c.product);
    // The compound form must give the same bits as the binary product.
    Quaternionf q(1, 2, 3, 4);
    q *= Quaternionf(5, 6, 7, 8);
    expectSame(q, Quaternionf(24, 48, 48, -6));
}

TEST(Quaternion, ProductAppliesTheRightOperandFirst) {
    const Quaternionf aboutX = quaternion::rotationQuaternion(0, utils::degToRad(90.0f));
    const Quaternionf aboutZ = quaternion::rotationQuaternion(2, utils::degToRad(90.0f));
    const Vector3f v(0.0f, 1.0f, 0.0f);
    // X first takes y to z, which a turn about Z leaves alone.
    const Vector3f r = (aboutZ * aboutX).rotate(v);
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.z, 1.0f, 1e-6f);
    // The quaternion product and the matrix product, taken in the same order, give the same
    // transform entry for entry.
    const Matrix4x4f m = (aboutZ * aboutX).toMatrix4x4();
    const Matrix4x4f product = aboutZ.toMatrix4x4() * aboutX.toMatrix4x4();
    for (std::size_t e = 0; e < 16; ++e) EXPECT_NEAR(m[e], product[e], 1e-6f) << e;
}

TEST(Quaternion, AxisVectorIsNotNormalised) {
    const float angle = 0.7f;
    const Quaternionf byIndex = quaternion::rotationQuaternion(1, angle);
    // A unit vector along y gives exactly the same quaternion as axis index 1.
    expectSame(quaternion::rotationQuaternion(Vector3f(0.0f, 1.0f, 0.0f), angle), byIndex);
    const Quaternionf doubled = quaternion::rotationQuaternion(Vector3f(0.0f, 2.0f, 0.0f), angle);
    // The vector part scales with the length of the axis and w does not, so a caller who wants a
    // pure rotation must pass a unit axis.
    EXPECT_EQ(doubled.y, 2.0f * byIndex.y);
    EXPECT_EQ(doubled.w, byIndex.w);
}

TEST(Quaternion, MatrixFormsAgree) {
    // This axis has length 1: 0.2304 + 0.36 + 0.4096 = 1.
    const Quaternionf q = quaternion::rotationQuaternion(Vector3f(0.48f, 0.6f, 0.64f), 1.1f);
    const Matrix4x4f m4 = q.toMatrix4x4();
    const Matrix3x3f m3 = q.toMatrix3x3();
    const Matrix3x3f upper = m4.toMatrix3x3();
    // The 3×3 form is bit-identical to the upper block of the 4×4 form.
    for (std::size_t e = 0; e < 9; ++e) EXPECT_EQ(m3[e], upper[e]) << e;
    // Entries 3 and 12 lie outside the upper block in either storage order and must be 0; entry 15
    // is the homogeneous 1.
    EXPECT_EQ(m4[3], 0.0f);
    EXPECT_EQ(m4[12], 0.0f);
    EXPECT_EQ(m4[15], 1.0f);
    const Vector3f v(0.3f, -1.2f, 2.0f);
    const Vector3f byQuaternion = q.rotate(v);
    const Vector3f byMatrix = m4.transformDirection(v);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(byQuaternion[i], byMatrix[i], 1e-5f) << i;
    // A rotation matrix is orthonormal: its transpose undoes it.
    const Vector3f back = m4.invTransformDirection(byMatrix);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], v[i], 1e-5f) << i;
}

TEST(Slerp, EndPointsAreExactWithoutExtrapolation) {
    // The dot product of a and b is negative: a has w = cos 0.15 > 0, while b has w = −0.8.
    const Quaternionf a = quaternion::rotationQuaternion(0, 0.3f);
    // On the opposite hemisphere: the end points must not be negated.
    const Quaternionf b(0.0f, -0.6f, 0.0f, -0.8f);
    struct Case {
        float t;
        const Quaternionf* expected;
    };
    // A t below 0 or above 1 gives the nearer end point exactly, not a point past it.
    const Case cases[] = {{0.0f, &a}, {-0.1f, &a}, {1.0f, &b}, {1.5f, &b}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        expectSame(quaternion::slerp(a, b, c.t), *c.expected);
    }
}

TEST(Slerp, NearlyEqualInputsBlendLinearly) {
    const Quaternionf q = quaternion::rotationQuaternion(Vector3f(0.0f, 0.6f, 0.8f), 0.9f);
    // Identical inputs come back bit for bit.
    expectSame(quaternion::slerp(q, q, 0.5f), q);
    // q and -q are the same rotation: b is negated, then blended.
    expectSame(quaternion::slerp(q, Quaternionf(-q.x, -q.y, -q.z, -q.w), 0.5f), q);
    // The blend is not normalised: halfway across 0.02 rad comes out short of unit length.
    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b = quaternion::rotationQuaternion(2, 0.02f);
    const Quaternionf mid = quaternion::slerp(a, b, 0.5f);
    // Worked: b = (0, 0, sin 0.01, cos 0.01), so the halfway blend has length √(2 + 2·cos 0.01)/2
    // = cos 0.005 ≈ 0.9999875.
    EXPECT_LT(lengthOf(mid), 0.99999f);
    EXPECT_NEAR(mid.z, 0.5f * b.z, 1e-7f);
}

TEST(Slerp, FollowsTheArc) {
    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b = quaternion::rotationQuaternion(2, utils::degToRad(90.0f));
    struct Case {
        float t, degrees;
    };
    // b turns 90° about z, so fraction t should give a turn of t·90°; for example 0.9 gives 81°.
    const Case cases[] = {{0.5f, 45.0f}, {0.25f, 22.5f}, {0.9f, 81.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const Quaternionf s = quaternion::slerp(a, b, c.t);
        expectNear(s, quaternion::rotationQuaternion(2, utils::degToRad(c.degrees)), 1e-6f);
        // Unlike the linear blend of nearly equal inputs, a true arc step keeps unit length.
        EXPECT_NEAR(lengthOf(s), 1.0f, 1e-6f);
    }
    // Across hemispheres it takes the shorter way: from a to -b is the same path as to b.
    const Quaternionf negB(-b.x, -b.y, -b.z, -b.w);
    expectNear(quaternion::slerp(a, negB, 0.5f), quaternion::slerp(a, b, 0.5f), 1e-7f);
}

}  // namespace
