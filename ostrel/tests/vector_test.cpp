/*
 * Tests the small fixed-size vector types: defaults (NaN for float vectors, zero for Color4),
 * constructors that repeat the last argument given and convert each one to the element type,
 * bitwise equality and hashing, and component-wise arithmetic. It also covers dot, cross, length
 * and normalization, triangle normals and stream output. Results are compared exactly with
 * EXPECT_EQ wherever the float result is exact, so the cases also fix the order in which sums are
 * taken.
 */
#include <ostrel/math/vector.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <unordered_set>

namespace {

using ostrel::Color4;
using ostrel::Vector2f;
using ostrel::Vector3f;
using ostrel::Vector4f;

// Quiet NaN is used both as an input and, because equality is bitwise, as an expected component.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(Vector, DefaultsAreNaNForFloatsAndZeroForIntegers) {
    const Vector2f v2;
    const Vector3f v3;
    const Vector4f v4;
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(std::isnan(v2[i]));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(v3[i]));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(std::isnan(v4[i]));
    EXPECT_EQ(Color4(), Color4(0, 0, 0, 0));
}

TEST(Vector, MissingArgumentsRepeatTheLastOne) {
    EXPECT_EQ(Color4(10, 20, 30), Color4(10, 20, 30, 30));
    EXPECT_EQ(Color4(7), Color4(7, 7, 7, 7));
    EXPECT_EQ(Vector4f(1.0f, 2.0f), Vector4f(1.0f, 2.0f, 2.0f, 2.0f));
    EXPECT_EQ(Vector3f(5.0f), Vector3f(5.0f, 5.0f, 5.0f));
}

TEST(Vector, ArgumentsConvertToTheElementType) {
    // Color4 truncates integers to 16 bits.
    const Color4 c(70000, -1, 255u, 65536LL);
    // 70000 − 65536 = 4464, −1 wraps to 65535, and 65536 wraps to 0.
    EXPECT_EQ(c.x, 4464);
    EXPECT_EQ(c.y, 65535);
    EXPECT_EQ(c.z, 255);
    EXPECT_EQ(c.w, 0);
    // Signed as signed, unsigned exactly as unsigned, doubles rounded to float.
    const Vector3f v(-3, 4294967295u, 0.1);
    EXPECT_EQ(v.x, -3.0f);
    // 4294967295 has no exact float form and rounds to 2^32 = 4294967296.
    EXPECT_EQ(v.y, 4294967296.0f);
    EXPECT_EQ(v.z, 0.1f);
    // Floats given to an integer vector saturate rather than wrap.
    EXPECT_EQ(Color4(-5.0f, 1e9f, nan, 12.7f), Color4(0, 65535, 0, 12));
}

TEST(Vector, IndexMatchesNamedFields) {
    Vector4f v(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(v[0], v.x);
    EXPECT_EQ(v[3], v.w);
    // operator[] returns a reference, so assigning through it changes z.
    EXPECT_EQ(v[2] = 9.0f, 9.0f);
    EXPECT_EQ(v.z, 9.0f);
    EXPECT_EQ(v.data()[1], 2.0f);
    Color4 c(1, 2, 3, 4);
    EXPECT_EQ(c.r() + c.g() + c.b() + c.a(), 10);
    // zyxw() reorders by name: from (1, 2, 9, 4) it gives (9, 2, 1, 4).
    EXPECT_EQ(v.zyxw(), Vector4f(9.0f, 2.0f, 1.0f, 4.0f));
}

TEST(Vector, EqualityComparesBitPatterns) {
    // Because comparison is on bits, 0 and −0 differ and NaN equals NaN, unlike with float ==.
    EXPECT_NE(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(-0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector4f(nan, 1.0f, 2.0f, 3.0f), Vector4f(nan, 1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Vector4f(), Vector4f());
    EXPECT_NE(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 4.0f));

    // std::hash<Vector4f> must exist and agree with bitwise equality, so the duplicate insert is
    // dropped.
    std::unordered_set<Vector4f> set;
    set.insert(Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    set.insert(Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    set.insert(Vector4f(4.0f, 3.0f, 2.0f, 1.0f));
    EXPECT_EQ(set.size(), 2u);
}

TEST(Vector, NegationFlipsTheSignBit) {
    // Flipping the sign bit turns 0 into −0 and −0 into +0, whereas 0 − x would give +0 for both.
    const Vector3f n = -Vector3f(0.0f, -0.0f, 2.0f);
    EXPECT_TRUE(std::signbit(n.x));
    EXPECT_FALSE(std::signbit(n.y));
    EXPECT_EQ(n.z, -2.0f);
}

TEST(Vector, Arithmetic) {
    const Vector3f a(1.0f, 2.0f, 3.0f);
    const Vector3f b(4.0f, -5.0f, 6.0f);
    EXPECT_EQ(a + b, Vector3f(5.0f, -3.0f, 9.0f));
    EXPECT_EQ(a - b, Vector3f(-3.0f, 7.0f, -3.0f));
    EXPECT_EQ(a * 2, Vector3f(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(a / 4, Vector3f(0.25f, 0.5f, 0.75f));
    // Between two vectors, * and / work component by component, not as a dot product.
    EXPECT_EQ(a * b, Vector3f(4.0f, -10.0f, 18.0f));
    EXPECT_EQ(b / a, Vector3f(4.0f, -2.5f, 2.0f));
    // A scalar on the right is applied to each component.
    EXPECT_EQ(a - 1.0f, Vector3f(0.0f, 1.0f, 2.0f));
    EXPECT_EQ(Vector2f(1.0f, 2.0f) + Vector2f(0.5f, 0.5f), Vector2f(1.5f, 2.5f));
    EXPECT_EQ(Vector4f(1.0f, 2.0f, 3.0f, 4.0f) * 0.5f, Vector4f(0.5f, 1.0f, 1.5f, 2.0f));

    Vector3f c = a;
    EXPECT_EQ(c += b, Vector3f(5.0f, -3.0f, 9.0f));
    // Compound operators return the updated vector, so the comparison sees the new value.
    EXPECT_EQ(c -= a, b);
    EXPECT_EQ(c, b);
}

TEST(Vector, ProductsAndLengths) {
    struct Case {
        Vector3f a, b;
        float dot;
        Vector3f cross;
    };
    // For example, (1, 2, 3) × (4, 5, 6) = (2·6 − 3·5, 3·4 − 1·6, 1·5 − 2·4) = (−3, 6, −3);
    // parallel vectors give the zero vector.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, -1.0f}},
        {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, 32.0f, {-3.0f, 6.0f, -3.0f}},
        {{2.0f, 2.0f, 2.0f}, {3.0f, 3.0f, 3.0f}, 18.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ostrel::vector::dot(c.a, c.b), c.dot) << c.a << " " << c.b;
        EXPECT_EQ(ostrel::vector::cross(c.a, c.b), c.cross) << c.a << " " << c.b;
    }
    EXPECT_EQ(ostrel::vector::dot(Vector2f(1.0f, 2.0f), Vector2f(3.0f, 4.0f)), 11.0f);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 2.0f).lengthSquared(), 9.0f);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 2.0f).length(), 3.0f);
    EXPECT_EQ(Vector2f(3.0f, 4.0f).length(), 5.0f);
    EXPECT_EQ(ostrel::vector::distance(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(4.0f, 5.0f, 1.0f)), 5.0f);
    // Sums run from x to z: (1 + 1e8) - 1e8 is 0 in single precision where
    // 1 + (1e8 - 1e8) is 1, and (1e8 + 4) + 4 stays 1e8 (each 4 is half a unit
    // in the last place, rounded to even) where 1e8 + (4 + 4) is 1e8 + 8.
    EXPECT_EQ(ostrel::vector::dot(Vector3f(1.0f, 1e8f, -1e8f), Vector3f(1.0f, 1.0f, 1.0f)), 0.0f);
    EXPECT_EQ(Vector3f(1e4f, 2.0f, 2.0f).lengthSquared(), 1e8f);
    EXPECT_EQ(Vector3f(1e4f, 2.0f, 2.0f).length(), 1e4f);
}

TEST(Vector, NormalizedLeavesZeroAndNaNVectorsUnchanged) {
    struct Case {
        Vector3f in, out;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, {{-0.0f, 0.0f, -0.0f}, {-0.0f, 0.0f, -0.0f}},
        {{nan, 1.0f, 2.0f}, {nan, 1.0f, 2.0f}},   {{0.0f, 0.0f, -4.0f}, {0.0f, 0.0f, -1.0f}},
        {{2.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // normalized and normalize must agree; a zero vector keeps the sign of each zero, and a
        // NaN vector comes back unchanged.
        EXPECT_EQ(c.in.normalized(), c.out) << c.in;
        Vector3f inPlace = c.in;
        inPlace.normalize();
        EXPECT_EQ(inPlace, c.out) << c.in;
    }
    const Vector2f n = Vector2f(3.0f, 4.0f).normalized();
    // 0.6 and 0.8 have no exact float form, so these checks use a float tolerance.
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.8f);
    const Vector3f m = Vector3f(1.0f, 1.0f, 1.0f).normalized();
    EXPECT_NEAR(m.length(), 1.0f, 1e-6f);
}

TEST(Vector, TriangleNormalFollowsTheWindingOrder) {
    const Vector3f a(0.0f, 0.0f, 0.0f), b(2.0f, 0.0f, 0.0f), c(0.0f, 3.0f, 0.0f);
    // The expected unit normals point along (2, 0, 0) × (0, 3, 0) = (0, 0, 6), and swapping b and
    // c flips the sign.
    EXPECT_EQ(ostrel::vector::triangleNormal(a, b, c), Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(ostrel::vector::triangleNormal(a, c, b), Vector3f(0.0f, 0.0f, -1.0f));
    // Degenerate: the zero cross product comes back as it is.
    EXPECT_EQ(ostrel::vector::triangleNormal(a, b, b * 2.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(Vector, TextForm) {
    struct Case {
        Vector4f v;
        const char* text;
    };
    const Case cases[] = {
        {{1.0f, 2.5f, -0.0f, nan}, "[1, 2.5, -0, nan]"},
        {{0.1f, -1e-30f, 3e38f, -std::numeric_limits<float>::infinity()}, "[0.1, -1e-30, 3e+38, -inf]"},
    };
    // The expected text matches what a default std::ostream prints for each float: 2.5, 1e-30 and
    // 3e+38, with −0, nan and −inf spelled out.
    for (const Case& c : cases) {
        std::ostringstream out;
        out << c.v;
        EXPECT_EQ(out.str(), c.text);
    }
    std::ostringstream out;
    // Color4 components print as integers, and two vectors written in a row have nothing between
    // them.
    out << Vector2f(1.0f, 2.0f) << Color4(1, 2, 3, 65535);
    EXPECT_EQ(out.str(), "[1, 2][1, 2, 3, 65535]");
}

}  // namespace
