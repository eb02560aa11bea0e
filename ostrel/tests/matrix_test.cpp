#include <ostrel/math/matrix.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ostrel::Matrix3x3f;
using ostrel::Matrix4x4f;
using ostrel::Vector3f;
using ostrel::Vector4f;

void expectElements(const Matrix4x4f& m, const Matrix4x4f& expected, float tolerance = 0.0f) {
    for (std::size_t k = 0; k < 16; ++k) {
        if (tolerance == 0.0f) {
            EXPECT_EQ(m[k], expected[k]) << "element " << k;
        } else {
            EXPECT_NEAR(m[k], expected[k], tolerance) << "element " << k;
        }
    }
}

void expectNearIdentity(const Matrix4x4f& m, float tolerance) {
    expectElements(m, Matrix4x4f::identity(), tolerance);
}

// Translation (1, 2, 3) · rotation of 90° about Z (right-hand rule) · scale (2, 3, 4).
const Matrix4x4f trs(0.0f, -3.0f, 0.0f, 1.0f, 2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 4.0f, 3.0f, 0.0f, 0.0f,
                     0.0f, 1.0f);

TEST(Matrix, ConstructorTakesRowsAndStoresColumns) {
    const Matrix4x4f m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(m[k], expected[k]) << k;

    const Matrix4x4f t(1, 0, 0, 7.5f, 0, 1, 0, -2, 0, 0, 1, 3.25, 0, 0, 0, 1);
    EXPECT_EQ(t[12], 7.5f);
    EXPECT_EQ(t[13], -2.0f);
    EXPECT_EQ(t[14], 3.25f);

    const Matrix3x3f n(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const float expected3[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(n[k], expected3[k]) << k;
}

TEST(Matrix, DefaultIsNaNAndIdentityIsExact) {
    const Matrix4x4f m;
    const Matrix3x3f n;
    for (std::size_t k = 0; k < 16; ++k) EXPECT_TRUE(std::isnan(m[k])) << k;
    for (std::size_t k = 0; k < 9; ++k) EXPECT_TRUE(std::isnan(n[k])) << k;
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(Matrix4x4f::identity()[k], expected[k]) << k;
    EXPECT_EQ(Matrix3x3f::identity()[4], 1.0f);
    EXPECT_EQ(Matrix3x3f::identity()[3], 0.0f);
}

TEST(Matrix, ProductComposesRightToLeft) {
    const Matrix4x4f translate(1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1);
    const Matrix4x4f scale(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1);
    const Vector3f p(1.0f, 1.0f, 1.0f);
    // Scale first, then translate.
    EXPECT_EQ((translate * scale).transformPoint(p), Vector3f(12.0f, 23.0f, 34.0f));
    // Translate first, then scale.
    EXPECT_EQ((scale * translate).transformPoint(p), Vector3f(22.0f, 63.0f, 124.0f));

    const Matrix4x4f a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Matrix4x4f b(2, 0, 1, 0, 0, 1, 0, 3, 1, 1, 1, 1, -1, 0, 2, 0);
    // Worked out row by column.
    const Matrix4x4f ab(1, 5, 12, 9, 9, 13, 28, 25, 17, 21, 44, 41, 25, 29, 60, 57);
    expectElements(a * b, ab);
    expectElements(a * Matrix4x4f::identity(), a);

    const Matrix3x3f c(1, 2, 0, 0, 1, 0, 0, 0, 2);
    const Matrix3x3f d(1, 0, 0, 3, 1, 0, 0, 0, 5);
    const Matrix3x3f cd = c * d;
    const Matrix3x3f expected(7, 2, 0, 3, 1, 0, 0, 0, 10);
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(cd[k], expected[k]) << k;
}

// The products sum their terms in column order, left to right. Each row
// below holds terms that cancel exactly only in that order: 1e8 + 1 rounds to
// 1e8 in single precision, so ((1 + 1e8) - 1e8) + 1 is 1 while a pairwise or
// reversed sum gives 0 or 2.
TEST(Matrix, SumsRunInColumnOrder) {
    const Matrix4x4f m(1.0f, 1e8f, -1e8f, 1.0f, 1e8f, 1.0f, -1e8f, 1.0f, -1e8f, 1.0f, 1e8f, 1.0f, 0.0f, 0.0f,
                       0.0f, 1.0f);
    const Matrix4x4f ones(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    const Matrix4x4f product = m * ones;
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(product[k], 1.0f) << "element " << k;

    const Vector3f p(1.0f, 1.0f, 1.0f);
    struct Case {
        const char* name;
        Vector4f result, expected;
    };
    auto widen = [](const Vector3f& v) { return Vector4f(v.x, v.y, v.z, 0.0f); };
    const Case cases[] = {
        {"transform", m.transform(Vector4f(1.0f, 1.0f, 1.0f, 1.0f)), {1.0f, 1.0f, 1.0f, 1.0f}},
        // The three terms of each row, then the translation (1, 1, 1) last.
        {"transformDirection", widen(m.transformDirection(p)), {0.0f, 0.0f, 0.0f, 0.0f}},
        {"transformPoint", widen(m.transformPoint(p)), {1.0f, 1.0f, 1.0f, 0.0f}},
        // Columns (1, 1e8, -1e8), (1e8, 1, 1), (-1e8, -1e8, 1e8).
        {"invTransformDirection", widen(m.invTransformDirection(p)), {0.0f, 1e8f, -1e8f, 0.0f}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name << " " << c.result;
}

TEST(Matrix, VectorTransforms) {
    const Vector3f p(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(trs.transformPoint(p), Vector3f(-2.0f, 4.0f, 7.0f));
    EXPECT_EQ(trs.transformDirection(p), Vector3f(-3.0f, 2.0f, 4.0f));
    EXPECT_EQ(trs.transform(Vector4f(1.0f, 1.0f, 1.0f, 1.0f)), Vector4f(-2.0f, 4.0f, 7.0f, 1.0f));
    EXPECT_EQ(trs.transform(Vector4f(1.0f, 1.0f, 1.0f, 0.0f)), Vector4f(-3.0f, 2.0f, 4.0f, 0.0f));
    // No division by w.
    const Matrix4x4f projective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    EXPECT_EQ(projective.transformPoint(Vector3f(2.0f, 4.0f, 8.0f)), Vector3f(2.0f, 4.0f, 8.0f));
    EXPECT_EQ(projective.transform(Vector4f(2.0f, 4.0f, 8.0f, 1.0f)), Vector4f(2.0f, 4.0f, 8.0f, 8.0f));

    // A pure rotation: the transposed direction transform undoes it.
    const Matrix4x4f rotation(0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1);
    const Vector3f d(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(rotation.transformDirection(d), Vector3f(-2.0f, 1.0f, 3.0f));
    EXPECT_EQ(rotation.invTransformDirection(rotation.transformDirection(d)), d);
}

TEST(Matrix, TransposeAndResize) {
    const Matrix4x4f m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Matrix4x4f t(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16);
    expectElements(m.transposed(), t);

    const Matrix3x3f upper = m.toMatrix3x3();
    const Matrix3x3f expected(1, 2, 3, 5, 6, 7, 9, 10, 11);
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(upper[k], expected[k]) << k;

    const Matrix4x4f back = upper.toMatrix4x4();
    const Matrix4x4f expected4(1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 0, 0, 0, 1);
    expectElements(back, expected4);
}

TEST(Matrix, AffineInverse) {
    const Matrix4x4f inverse = trs.inverse();
    const Matrix4x4f expected(0, 0.5f, 0, -1, -1.0f / 3.0f, 0, 0, 1.0f / 3.0f, 0, 0, 0.25f, -0.75f, 0, 0, 0,
                              1);
    expectElements(inverse, expected, 1e-6f);
    // The fast path writes the bottom row exactly.
    EXPECT_EQ(inverse[3], 0.0f);
    EXPECT_EQ(inverse[7], 0.0f);
    EXPECT_EQ(inverse[11], 0.0f);
    EXPECT_EQ(inverse[15], 1.0f);
    expectNearIdentity(trs * inverse, 1e-6f);
    expectNearIdentity(inverse * trs, 1e-6f);

    // Even a singular upper part keeps the exact bottom row; the rest is not finite.
    const Matrix4x4f flat(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1);
    const Matrix4x4f flatInverse = flat.inverse();
    EXPECT_EQ(flatInverse[15], 1.0f);
    EXPECT_EQ(flatInverse[3], 0.0f);
    EXPECT_FALSE(std::isfinite(flatInverse[10]));
}

TEST(Matrix, GeneralInverse) {
    struct Case {
        const char* name;
        Matrix4x4f m;
        float tolerance;
    };
    const Case cases[] = {
        // Perspective of 90° vertical field of view, aspect 1, near 1, far 3.
        {"perspective", Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0), 1e-6f},
        // Bottom row not (0, 0, 0, 1) by a hair.
        {"almost affine", Matrix4x4f(2, 0, 0, 1, 0, 2, 0, 1, 0, 0, 2, 1, 0, 0, 1e-3f, 1), 1e-5f},
        // Needs a row exchange in every column.
        {"permutation", Matrix4x4f(0, 0, 0, 1, 0, 0, 3, 0, 0, 2, 0, 0, 5, 0, 0, 0), 0.0f},
        {"dense", Matrix4x4f(4, -2, 1, 3, 3, 6, -4, 2, 2, 1, 8, -5, 1, 1, 1, 7), 1e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix4x4f inverse = c.m.inverse();
        expectNearIdentity(c.m * inverse, c.tolerance);
        expectNearIdentity(inverse * c.m, c.tolerance);
    }
    const Matrix4x4f perspectiveInverse =
        Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0).inverse();
    const Matrix4x4f expected(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, -1.0f / 3.0f, 2.0f / 3.0f);
    expectElements(perspectiveInverse, expected, 1e-6f);
}

TEST(Matrix, PivotTieKeepsTheUpperRow) {
    // Column 0 holds 1 and -1: equal magnitudes. Keeping row 0 as the pivot
    // yields 1 - 1/3 for element 0 of the inverse; taking row 1 would yield
    // 2·(1/3), which rounds differently in single precision.
    const float third = 1.0f / 3.0f;
    const float upper = 1.0f - third;
    const float lower = 2.0f * third;
    ASSERT_NE(upper, lower);
    const Matrix4x4f m(1, 1, 0, 0, -1, 2, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0);
    const Matrix4x4f inverse = m.inverse();
    EXPECT_EQ(inverse[0], upper);
    expectNearIdentity(m * inverse, 1e-6f);
}

TEST(Matrix, SingularInverseIsNotFiniteAndDoesNotFail) {
    const Matrix4x4f zeroColumn(0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 1, 1, 2);
    const Matrix4x4f inverse = zeroColumn.inverse();
    bool allFinite = true;
    for (std::size_t k = 0; k < 16; ++k) allFinite = allFinite && std::isfinite(inverse[k]);
    EXPECT_FALSE(allFinite);

    // A NaN in the bottom row fails the exact affine test and takes the general path.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Matrix4x4f withNaN(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, nan);
    EXPECT_TRUE(std::isnan(withNaN.inverse()[15]));
}

}  // namespace
