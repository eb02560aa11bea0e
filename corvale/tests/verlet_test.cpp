// The Verlet chain: constraint passes against hand-worked numbers, free fall
// against the closed form, a pendulum against its period and its energy, and
// push-out from boxes.

#include <corvale/effects/verlet.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace corvale;
using ostrel::Vector3f;

namespace {

void expectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// A chain of two points, the first on the anchor, the second below it.
struct TwoPoints {
    VerletChain chain{2, Vector3f(0.0f, 0.0f, 0.0f), nullptr};
    TwoPoints(float distance, float stiffness) {
        chain.points[1] = Vector3f(0.0f, -distance, 0.0f);
        chain.previousPoints[1] = chain.points[1];
        chain.stiffness = stiffness;
    }
};

TEST(VerletChain, StartsAtRestHangingFromTheAnchor) {
    VerletChain chain(4, Vector3f(1.0f, 2.0f, 3.0f), nullptr);
    EXPECT_EQ(chain.iterations, 40u);
    EXPECT_EQ(chain.secondCount, 20u);
    EXPECT_FLOAT_EQ(chain.segmentLength, 0.3f);
    ASSERT_EQ(chain.points.size(), 4u);
    ASSERT_EQ(chain.previousPoints.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        expectNear(chain.points[i], Vector3f(1.0f, 2.0f - 0.3f * static_cast<float>(i), 3.0f));
        expectNear(chain.previousPoints[i], chain.points[i], 0.0f);
    }
    EXPECT_EQ(chain.boxes.length(), 0u);
}

TEST(VerletChain, OneConstraintPassMovesBothPointsOfAPair) {
    struct Case {
        float distance;
        float stiffness;
        float move;  // of each point towards the other
    };
    const Case cases[] = {
        {0.6f, 1.0f, 0.15f},   // stretched: each point 0.15 towards the other
        {0.1f, 1.0f, -0.1f},   // compressed: each point 0.1 away
        {0.3f, 1.0f, 0.0f},    // at rest length
        {0.6f, 0.5f, 0.075f},  // half stiffness, half the move
        {0.0f, 1.0f, 0.0f},    // coincident points: no direction, no move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " stiffness " << c.stiffness);
        TwoPoints two(c.distance, c.stiffness);
        two.chain.solveConstraints();
        expectNear(two.chain.points[0], Vector3f(0.0f, -c.move, 0.0f));
        expectNear(two.chain.points[1], Vector3f(0.0f, -c.distance + c.move, 0.0f));
    }
}

TEST(VerletChain, TheFirstPairIsMeasuredFromThePointBeforeItWasPinned) {
    // The first point sits 0.3 above the anchor, the second 0.3 below it: the
    // pair is measured 0.6 apart (not 0.3), and the correction moves the freshly
    // pinned point off the anchor.
    VerletChain chain(2, Vector3f(0.0f, 0.0f, 0.0f), nullptr);
    chain.points[0] = Vector3f(0.0f, 0.3f, 0.0f);
    chain.points[1] = Vector3f(0.0f, -0.3f, 0.0f);
    chain.solveConstraints();
    expectNear(chain.points[0], Vector3f(0.0f, -0.15f, 0.0f));
    expectNear(chain.points[1], Vector3f(0.0f, -0.15f, 0.0f));
}

TEST(VerletChain, ConstraintsNeedTwoPoints) {
    VerletChain one(1, Vector3f(0.0f, 0.0f, 0.0f), nullptr);
    one.anchor = Vector3f(5.0f, 5.0f, 5.0f);
    one.solveConstraints();
    expectNear(one.points[0], Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
    VerletChain none(0, Vector3f(0.0f, 0.0f, 0.0f), nullptr);
    none.solveConstraints();
    none.update(Time{0.1, 0.1});
    none.collidePoint(0);
    EXPECT_TRUE(none.points.empty());
}

TEST(VerletChain, FreeFallFollowsTheClosedFormOfTheScheme) {
    // Without constraints a point starting at rest has fallen g·dt²·n(n+1)/2
    // after n steps (velocity 0, then g·dt, 2g·dt, ... per step).
    struct Case {
        float gravityFactor;
        double dt;
        int steps;
    };
    const Case cases[] = {{1.0f, 1.0 / 60.0, 30}, {2.0f, 0.01, 10}, {0.0f, 0.1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.gravityFactor << " dt " << c.dt);
        VerletChain chain(1, Vector3f(0.0f, 0.0f, 0.0f), nullptr);
        chain.gravityFactor = c.gravityFactor;
        for (int i = 0; i < c.steps; ++i) chain.integrate(c.dt);
        const double n = c.steps;
        const double fallen = 9.8 * c.gravityFactor * c.dt * c.dt * n * (n + 1.0) / 2.0;
        EXPECT_NEAR(chain.points[0].y, -fallen, 1e-4 * (1.0 + fallen));
        // The previous position is one step behind: the last step moved n·g·dt².
        const double lastStep = 9.8 * c.gravityFactor * c.dt * c.dt * n;
        EXPECT_NEAR(chain.points[0].y - chain.previousPoints[0].y, -lastStep, 1e-4 * (1.0 + lastStep));
    }
}

TEST(VerletChain, IntegrationKeepsTheVelocity) {
    VerletChain chain(1, Vector3f(0.0f, 0.0f, 0.0f), nullptr);
    chain.gravityFactor = 0.0f;
    chain.previousPoints[0] = Vector3f(-0.1f, 0.0f, 0.2f);
    chain.integrate(0.5);
    expectNear(chain.points[0], Vector3f(0.1f, 0.0f, -0.2f));
    expectNear(chain.previousPoints[0], Vector3f(0.0f, 0.0f, 0.0f));
}

// Time between the first and the third downward zero crossing of x.
double pendulumPeriod(VerletChain& chain, double dt, int steps, float* highest, float* maxStretch) {
    double crossings[2] = {-1.0, -1.0};
    int found = 0;
    float previousX = chain.points[1].x;
    *highest = -1e9f;
    *maxStretch = 0.0f;
    for (int i = 1; i <= steps && found < 2; ++i) {
        chain.update(Time{dt, dt * i});
        const Vector3f p = chain.points[1];
        *highest = std::max(*highest, p.y);
        *maxStretch = std::max(*maxStretch, std::fabs((p - chain.anchor).length() - chain.segmentLength));
        if (previousX > 0.0f && p.x <= 0.0f) {
            // Interpolate the crossing inside the step.
            const double f = previousX / (previousX - p.x);
            crossings[found++] = dt * (i - 1 + f);
        }
        previousX = p.x;
    }
    return found == 2 ? crossings[1] - crossings[0] : -1.0;
}

TEST(VerletChain, APendulumSwingsWithItsPeriodAndKeepsItsLength) {
    // Two points are a simple pendulum of length 0.3: released at 8 degrees it
    // swings with period 2π·sqrt(L/g) (plus 0.12 % for the amplitude), never
    // climbs above its release height, and keeps its length.
    VerletChain chain(2, Vector3f(0.0f, 0.0f, 0.0f), nullptr);
    const double angle = 8.0 * std::numbers::pi / 180.0;
    chain.points[1] =
        Vector3f(static_cast<float>(0.3 * std::sin(angle)), static_cast<float>(-0.3 * std::cos(angle)), 0.0f);
    chain.previousPoints[1] = chain.points[1];
    const float release = chain.points[1].y;
    float highest = 0.0f;
    float maxStretch = 0.0f;
    const double period = pendulumPeriod(chain, 1.0 / 600.0, 6000, &highest, &maxStretch);
    const double expected = 2.0 * std::numbers::pi * std::sqrt(0.3 / 9.8) * 1.0012;
    EXPECT_NEAR(period, expected, 0.02 * expected);
    EXPECT_LE(highest, release + 1e-4f);
    EXPECT_LT(maxStretch, 1e-3f);
}

TEST(VerletChain, AHangingChainSettlesStraightDownBelowTheAnchor) {
    VerletChain chain(6, Vector3f(0.0f, 2.0f, 0.0f), nullptr);
    // Start it swinging: every point but the first displaced sideways.
    for (std::size_t i = 1; i < chain.points.size(); ++i) chain.points[i].x += 0.05f * static_cast<float>(i);
    for (int i = 1; i <= 600; ++i) chain.update(Time{1.0 / 60.0, i / 60.0});
    for (std::size_t i = 1; i < chain.points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR((chain.points[i] - chain.points[i - 1]).length(), 0.3f, 0.01f);
        EXPECT_LT(chain.points[i].y, chain.points[i - 1].y);
    }
    expectNear(chain.points[0], chain.anchor, 0.01f);
}

TEST(VerletChain, WithoutBoxesCollisionChangesNothing) {
    VerletChain chain(3, Vector3f(0.0f, 0.0f, 0.0f), nullptr);
    chain.previousPoints[2] = Vector3f(1.0f, 1.0f, 1.0f);
    for (std::size_t i = 0; i < 4; ++i) chain.collidePoint(i);
    expectNear(chain.points[2], Vector3f(0.0f, -0.6f, 0.0f), 0.0f);
    expectNear(chain.previousPoints[2], Vector3f(1.0f, 1.0f, 1.0f), 0.0f);
}

TEST(VerletChain, APointIsPushedOutOfABoxAndStopped) {
    // A box of half-size 1 centred at (0, -1, 0): its top face is y = 0. The
    // point is a sphere of radius 0.15.
    struct Case {
        const char* name;
        Vector3f point;
        Vector3f pushed;
    };
    const Case cases[] = {
        {"above, touching the face", Vector3f(0.2f, 0.1f, 0.0f), Vector3f(0.2f, 0.15f, 0.0f)},
        {"beside, touching the side", Vector3f(1.05f, -0.5f, 0.0f), Vector3f(1.15f, -0.5f, 0.0f)},
        {"centre just inside the top", Vector3f(0.0f, -0.05f, 0.3f), Vector3f(0.0f, 0.15f, 0.3f)},
        {"clear of the box", Vector3f(0.0f, 0.2f, 0.0f), Vector3f(0.0f, 0.2f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VerletChain chain(1, Vector3f(0.0f, 5.0f, 0.0f), nullptr);
        chain.addBox(Vector3f(0.0f, -1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        chain.points[0] = c.point;
        chain.previousPoints[0] = Vector3f(9.0f, 9.0f, 9.0f);
        chain.collidePoint(0);
        expectNear(chain.points[0], c.pushed);
        const bool hit = c.pushed.y != c.point.y || c.pushed.x != c.point.x;
        expectNear(chain.previousPoints[0], hit ? c.point : Vector3f(9.0f, 9.0f, 9.0f), 0.0f);
    }
}

TEST(VerletChain, AChainFallingOntoABoxRestsOnIt) {
    // A chain anchored high above a box hangs down into it: no point may end
    // inside the box.
    VerletChain chain(8, Vector3f(0.0f, 1.0f, 0.0f), nullptr);
    chain.addBox(Vector3f(0.1f, -1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    for (int i = 1; i <= 240; ++i) chain.update(Time{1.0 / 60.0, i / 60.0});
    for (std::size_t i = 0; i < chain.points.size(); ++i) {
        SCOPED_TRACE(i);
        const Vector3f p = chain.points[i];
        const bool inside =
            std::fabs(p.x - 0.1f) < 1.0f && p.y < 0.0f && p.y > -2.0f && std::fabs(p.z) < 1.0f;
        EXPECT_FALSE(inside) << p.x << " " << p.y << " " << p.z;
    }
}

}  // namespace
