/*
 * Tests the Color4f float colour: its conversions to and from Color4 integer colours at a given
 * bit depth, luminance comparison, alpha compositing, gamma, and its value semantics. Each test
 * lists input cases with their expected outputs. expectNear applies a tolerance where
 * floating-point rounding prevents exact matches.
 */
#include <ostrel/image/color.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

using ostrel::Color4;
using ostrel::Color4f;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Compares all four channels against the same absolute tolerance. It is used for compositing,
// gamma and lerp results, which floating-point rounding keeps from matching exactly.
void expectNear(const Color4f& c, const Color4f& expected, float tolerance) {
    EXPECT_NEAR(c.r, expected.r, tolerance);
    EXPECT_NEAR(c.g, expected.g, tolerance);
    EXPECT_NEAR(c.b, expected.b, tolerance);
    EXPECT_NEAR(c.a, expected.a, tolerance);
}

TEST(Color4f, DefaultIsNaN) {
    const Color4f c;
    EXPECT_TRUE(std::isnan(c.r) && std::isnan(c.g) && std::isnan(c.b) && std::isnan(c.a));
    // A NaN colour written as integers becomes 0, not an undefined conversion.
    EXPECT_EQ(c.toColor4(8), Color4(0, 0, 0, 0));
}

TEST(Color4f, FromHex) {
    struct Case {
        std::uint32_t hex;
        Color4f expected;
    };
    // Only the low 24 bits are read, as red, green and blue, one byte each divided by 255, and
    // alpha is 1 in every case. In 0x12FF0000 the top byte 0x12 is dropped, so the result is
    // opaque red.
    const Case cases[] = {
        {0xFF8000, {1.0f, 128.0f / 255.0f, 0.0f, 1.0f}},
        {0x12FF0000, {1.0f, 0.0f, 0.0f, 1.0f}},
        {0x000000, {0.0f, 0.0f, 0.0f, 1.0f}},
        {0x0133FF, {1.0f / 255.0f, 51.0f / 255.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) EXPECT_EQ(Color4f::fromHex(c.hex), c.expected) << std::hex << c.hex;
}

TEST(Color4f, ToColor4ClampsAndTruncates) {
    struct Case {
        Color4f in;
        unsigned bitDepth;
        Color4 out;
    };
    // Each channel is clamped to [0, 1], scaled by 2^bitDepth - 1 and truncated. For example, 0.5
    // at 8 bits is 127.5, giving 127, and 0.999 at 16 bits is 65469.47, giving 65469. Infinity
    // clamps to 1 and -0.1 to 0.
    const Case cases[] = {
        {{1.2f, 0.5f, -0.1f, 1.0f}, 8, {255, 127, 0, 255}},
        {{1.0f, 0.5f, 0.999f, 0.0f}, 16, {65535, 32767, 65469, 0}},
        {{nan, 1.0f, -nan, 0.25f}, 8, {0, 255, 0, 63}},
        {{std::numeric_limits<float>::infinity(), 0.5f, 1.0f, 1.0f}, 4, {15, 7, 15, 15}},
        {{1.0f, 0.5f, 0.0f, 1.0f}, 1, {1, 0, 0, 1}},
        // Deeper than a Color4 channel holds: saturates rather than wraps.
        {{1.0f, 0.0f, 0.0f, 1.0f}, 32, {65535, 0, 0, 65535}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.in.toColor4(c.bitDepth), c.out) << c.in.r << " " << c.bitDepth;
    }
}

TEST(Color4f, FromColor4DividesByTheChannelMaximum) {
    // The divisor is 2^bitDepth - 1, not 2^bitDepth, so 32768 at 16 bits maps slightly above one
    // half.
    const Color4f c = Color4f::fromColor4(Color4(65535, 0, 32768, 65535), 16);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 32768.0f / 65535.0f);
    EXPECT_NEAR(c.b, 0.500008f, 1e-6f);
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(Color4f::fromColor4(Color4(200, 200, 200, 255), 8),
              Color4f(200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f));
    // 2^32 - 1 as a float is 2^32.
    EXPECT_EQ(Color4f::fromColor4(Color4(1, 1, 1, 1), 32).r, 1.0f / 4294967296.0f);
}

TEST(Color4f, EveryChannelValueSurvivesTheRoundTrip) {
    for (unsigned bitDepth = 1; bitDepth <= 16; ++bitDepth) {
        // This is the largest channel value for the depth, e.g. 255 at 8 bits. Every value from 0
        // up to it is tried, so the truncation in toColor4 may never turn v / max back into v - 1.
        const unsigned max = (1u << bitDepth) - 1u;
        for (unsigned v = 0; v <= max; ++v) {
            const Color4 c(v, max - v, v, max);
            const Color4 back = Color4f::fromColor4(c, bitDepth).toColor4(bitDepth);
            ASSERT_EQ(back, c) << "bit depth " << bitDepth << " value " << v;
        }
    }
}

TEST(Color4f, CompareByLuminance) {
    struct Case {
        Color4f a, b;
        int expected;
    };
    // Red against green gives -50 and swapping them negates it. White against black gives 100.
    const Case cases[] = {
        {{1, 0, 0, 1}, {0, 1, 0, 1}, -50},
        {{0, 1, 0, 1}, {1, 0, 0, 1}, 50},
        {{1, 1, 1, 1}, {0, 0, 0, 1}, 100},
        // Alpha takes no part.
        {{0.5f, 0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, 0},
        // Luminances 0.005 apart compare as equal.
        {{0.505f, 0.505f, 0.505f, 1}, {0.5f, 0.5f, 0.5f, 1}, 0},
        {{0.52f, 0.52f, 0.52f, 1}, {0.5f, 0.5f, 0.5f, 1}, 1},
        // A NaN channel compares as 0 instead of an undefined conversion.
        {{nan, 0, 0, 1}, {0, 0, 0, 1}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.compare(c.b), c.expected) << c.a.r << "," << c.a.g << "," << c.a.b;
    }
}

TEST(Color4f, AlphaOver) {
    struct Case {
        const char* name;
        Color4f dst, src, expected;
    };
    // For half red over half blue, the output alpha is 0.5 + 0.5 * (1 - 0.5) = 0.75. Red is 1 *
    // 0.5 / 0.75 = 2/3 and blue is 1 * 0.5 * 0.5 / 0.75 = 1/3. When both alphas are 0 the result
    // is all zeros rather than a division by zero.
    const Case cases[] = {
        {"opaque source", {0.2f, 0.4f, 0.6f, 0.5f}, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {"both transparent", {1, 1, 1, 0}, {0.5f, 0.5f, 0.5f, 0}, {0, 0, 0, 0}},
        {"half white over black", {0, 0, 0, 1}, {1, 1, 1, 0.5f}, {0.5f, 0.5f, 0.5f, 1}},
        {"half red over half blue", {0, 0, 1, 0.5f}, {1, 0, 0, 0.5f}, {2.0f / 3.0f, 0, 1.0f / 3.0f, 0.75f}},
        {"transparent source", {0.1f, 0.2f, 0.3f, 0.4f}, {1, 1, 1, 0}, {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(c.dst.alphaOver(c.src), c.expected, 1e-6f);
    }
}

TEST(Color4f, GammaKeepsAlpha) {
    const Color4f c(0.5f, 0.25f, 1.0f, 0.3f);
    // 0.5 raised to 2.2 is about 0.217638, and 1.0 stays 1.0 under any exponent. Alpha passes
    // through both directions untouched.
    const Color4f linear = c.toLinear(2.2f);
    EXPECT_EQ(linear.a, 0.3f);
    EXPECT_NEAR(linear.r, 0.217638f, 1e-6f);
    EXPECT_EQ(linear.b, 1.0f);
    const Color4f back = linear.toGamma(2.2f);
    expectNear(back, c, 1e-6f);
    EXPECT_EQ(back.a, 0.3f);
}

TEST(Color4f, ArithmeticEqualityAndHash) {
    const Color4f a(0.2f, 0.4f, 0.6f, 1.0f);
    const Color4f b(0.6f, 0.0f, 0.2f, 0.0f);
    // lerp at 0.5 averages all four channels, alpha included, and division scales alpha too. zyxw
    // swaps red and blue and keeps alpha.
    expectNear(ostrel::interpolation::lerp(a, b, 0.5f), Color4f(0.4f, 0.2f, 0.4f, 0.5f), 1e-7f);
    EXPECT_EQ(a / 2.0f, Color4f(0.1f, 0.2f, 0.3f, 0.5f));
    EXPECT_EQ(a.zyxw(), Color4f(0.6f, 0.4f, 0.2f, 1.0f));
    // Equality is by value: +0 equals -0, NaN equals nothing.
    EXPECT_EQ(Color4f(0.0f, 0, 0, 1), Color4f(-0.0f, 0, 0, 1));
    EXPECT_FALSE(Color4f(nan, 0, 0, 1) == Color4f(nan, 0, 0, 1));
    // +0 and -0 compare equal, so they must hash alike for the set to keep only one of them: three
    // inserts leave two elements.
    std::unordered_set<Color4f> set{Color4f(0.0f, 0, 0, 1), Color4f(-0.0f, 0, 0, 1), a};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
