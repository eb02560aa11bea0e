/*
 * Checks saturatingCast, which turns a floating-point value into an integer by truncating toward
 * zero, mapping NaN to 0 and clamping anything past the target's range to the nearest bound. It
 * also checks sameBits and assignChanged, which decide a write by comparing bit patterns. Each
 * test runs a table of cases, and a failing row prints its input or name.
 */
#include <ostrel/core/numeric.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// As a static_assert this fails the build, not a test, when saturatingCast cannot run in a
// constant expression; -2.5 truncates toward zero to -2.
static_assert(ostrel::saturatingCast<int>(-2.5f) == -2, "usable in constant expressions");

TEST(SaturatingCast, Int32FromDouble) {
    struct Case {
        double in;
        std::int32_t out;
    };
    // The edge rows sit on both sides of each bound: 2147483647.9 truncates down to INT32_MAX,
    // 2147483648.0 is already past it and clamps there, and -2147483648.9 truncates to exactly
    // INT32_MIN.
    const Case cases[] = {
        {nan, 0},
        {-nan, 0},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {3.9, 3},
        {-3.9, -3},
        {-0.999, 0},
        {2147483647.0, INT32_MAX},
        {2147483647.9, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e300, INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ostrel::saturatingCast<std::int32_t>(c.in), c.out) << c.in;
    }
}

TEST(SaturatingCast, FromFloat) {
    struct Case {
        float in;
        std::int32_t toInt32;
        std::uint16_t toUint16;
        std::uint32_t toUint32;
    };
    // Each row is converted to three targets, so one input shows three clamps: 65536.0 stays 65536
    // in both 32-bit types but clamps to 65535 in uint16, and -1.0 stays -1 in int32 but clamps to
    // 0 in both unsigned types.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
        {-0.5f, 0, 0, 0},
        {-1.0f, -1, 0, 0},
        {127.5f, 127, 127, 127},
        {65535.9f, 65535, 65535, 65535},
        {65536.0f, 65536, 65535, 65536},
        // Largest float below 2^31, then 2^31 itself.
        {2147483520.0f, 2147483520, 65535, 2147483520u},
        {2147483648.0f, INT32_MAX, 65535, 2147483648u},
        {4294967296.0f, INT32_MAX, 65535, UINT32_MAX},
        {-3e38f, INT32_MIN, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ostrel::saturatingCast<std::int32_t>(c.in), c.toInt32) << c.in;
        EXPECT_EQ(ostrel::saturatingCast<std::uint16_t>(c.in), c.toUint16) << c.in;
        EXPECT_EQ(ostrel::saturatingCast<std::uint32_t>(c.in), c.toUint32) << c.in;
    }
}

TEST(SaturatingCast, SixtyFourBitBounds) {
    // 9.3e18 is just above INT64_MAX, about 9.22e18, and 1.9e19 is above UINT64_MAX, about
    // 1.84e19, so both clamp; 2^62 is exactly representable and comes back unchanged.
    EXPECT_EQ(ostrel::saturatingCast<std::int64_t>(9.3e18), INT64_MAX);
    EXPECT_EQ(ostrel::saturatingCast<std::int64_t>(-9.3e18), INT64_MIN);
    EXPECT_EQ(ostrel::saturatingCast<std::uint64_t>(1.9e19), UINT64_MAX);
    EXPECT_EQ(ostrel::saturatingCast<std::int64_t>(4611686018427387904.0), 4611686018427387904LL);
    EXPECT_EQ(ostrel::saturatingCast<std::int8_t>(-200.0f), -128);
}

// Bits decide, not ==: 0 and -0 compare equal but differ, so the other one is
// written; a NaN is unequal to itself but keeps its bits, so it is not.
TEST(AssignChanged, ComparesBitsNotValues) {
    const float quiet = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float stored;
        float value;
        bool writes;
    } cases[] = {
        {"0, then -0", 0.0f, -0.0f, true},
        {"-0, then 0", -0.0f, 0.0f, true},
        {"the same NaN", quiet, quiet, false},
        {"a NaN of other bits", quiet, std::bit_cast<float>(std::bit_cast<std::uint32_t>(quiet) | 1u), true},
        {"the same number", 1.5f, 1.5f, false},
        {"another number", 1.5f, 2.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float field = c.stored;
        // sameBits is expected to be the negation of whether a write happens, so the two calls
        // must agree row by row.
        EXPECT_EQ(ostrel::sameBits(field, c.value), !c.writes);
        EXPECT_EQ(ostrel::assignChanged(field, c.value), c.writes);
        // The field ends up with the value's bits in every row, including rows that report no
        // write, because there the bits were already equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(field), std::bit_cast<std::uint32_t>(c.value));
    }
}

}  // namespace
