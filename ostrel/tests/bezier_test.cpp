/*
 * Tests the cubic Bézier point and tangent functions on one fixed control polygon, against
 * hand-worked values and a numeric derivative.
 */
#include <ostrel/math/bezier.h>

#include <gtest/gtest.h>

namespace {

using namespace ostrel;

const Vector2f p0(0, 0), p1(1, 2), p2(3, 2), p3(4, 0);

TEST(Bezier, Points) {
    struct Case {
        float t;
        Vector2f expected;
    };
    const Case cases[] = {
        {0, p0},
        {1, p3},
        // Weights 1/8, 3/8, 3/8, 1/8.
        {0.5f, {2, 1.5f}},
        // Beyond the end the polynomial goes on.
        // Weights -1, 6, -12, 8.
        {2, {2, -12}},
    };
    for (const Case& c : cases) {
        const Vector2f p = bezier::bezierPoint2D(p0, p1, p2, p3, c.t);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.t;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f) << c.t;
    }
}

TEST(Bezier, TangentIsTheDerivative) {
    // At the ends the tangent is three times the first or last leg: (3, 6) at t = 0 and (3, −6) at
    // t = 1.
    EXPECT_EQ(bezier::bezierTangent2D(p0, p1, p2, p3, 0), (p1 - p0) * 3.0f);
    EXPECT_EQ(bezier::bezierTangent2D(p0, p1, p2, p3, 1), (p3 - p2) * 3.0f);
    for (float t : {0.2f, 0.5f, 0.9f}) {
        const float h = 1e-3f;
        // A central difference with h = 0.001 approximates the derivative, hence the loose 0.01
        // tolerance.
        const Vector2f slope =
            (bezier::bezierPoint2D(p0, p1, p2, p3, t + h) - bezier::bezierPoint2D(p0, p1, p2, p3, t - h)) /
            (2 * h);
        const Vector2f tangent = bezier::bezierTangent2D(p0, p1, p2, p3, t);
        EXPECT_NEAR(tangent.x, slope.x, 1e-2f) << t;
        EXPECT_NEAR(tangent.y, slope.y, 1e-2f) << t;
    }
}

}  // namespace
