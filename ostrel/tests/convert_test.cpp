/*
 * Tests the convert parsers, which turn a whole string into an optional 32-bit integer, float or
 * double. They accept only an exact number with at most one leading sign, with no spaces, hex
 * prefix or trailing text. A value too large for the type gives no result. A float or double too
 * small to represent becomes zero with its sign kept.
 */
#include <ostrel/text/convert.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ostrel;

TEST(Convert, Integers) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> asInt;
        std::optional<std::uint32_t> asUInt;
    };
    // These cases sit on the bounds of both types: 2147483648 fits only the unsigned one,
    // -2147483648 fits only the signed one, and 4294967296 fits neither.
    const Case cases[] = {
        {"0", 0, 0u},
        {"42", 42, 42u},
        {"+7", 7, 7u},
        {"-1", -1, std::nullopt},  // never wraps to 4294967295
        {"2147483647", 2147483647, 2147483647u},
        {"2147483648", std::nullopt, 2147483648u},
        {"-2147483648", std::numeric_limits<std::int32_t>::min(), std::nullopt},
        {"4294967295", std::nullopt, 4294967295u},
        {"4294967296", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt},
        {"5x", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"+-3", std::nullopt, std::nullopt},
        {"++3", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert::toInt32(c.text), c.asInt) << '"' << c.text << '"';
        EXPECT_EQ(convert::toUInt32(c.text), c.asUInt) << '"' << c.text << '"';
    }
}

TEST(Convert, Floats) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        std::optional<float> expected;  // NaN compares through isnan below
    };
    // 1e40 is above the largest float, so it fails, while 1e-50 is below the smallest subnormal
    // and becomes 0. Exponents beyond any floating type's range keep that same split, even with
    // more exponent digits than an integer holds.
    const Case cases[] = {
        {"1", 1.0f},
        {"-2.5", -2.5f},
        {"+0.25", 0.25f},
        {".5", 0.5f},
        {"3.", 3.0f},
        {"1e-3", 1e-3f},
        {"1.5E+3", 1500.0f},
        {"-0", -0.0f},
        {"inf", inf},
        {"-Infinity", -inf},
        {"1e-50", 0.0f},         // too small: zero
        {"1e40", std::nullopt},  // too large for a float
        // Beyond the range of every floating type: still zero when too small.
        {"1e-5000", 0.0f},
        {"-1e-5000", -0.0f},
        {"0.001e-4949", 0.0f},
        {"12345e-5000", 0.0f},
        {".5e-99999999999999999999999", 0.0f},
        {"1e5000", std::nullopt},
        {"0.01e5000", std::nullopt},
        {"-123e4950", std::nullopt},
        {"", std::nullopt},
        {"1e", std::nullopt},
        {"1,5", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"nan(1)", std::nullopt},
        {"+-1", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<float> got = convert::toFloat(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << '"';
        if (got) {
            EXPECT_EQ(*got, *c.expected) << '"' << c.text << '"';
            // EXPECT_EQ treats -0 and +0 as equal, so the sign bit is checked separately, for
            // cases such as "-1e-5000" giving -0.
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected)) << '"' << c.text << '"';
        }
    }
    // NaN never equals itself, so it is checked with isnan. Both plain spellings are accepted,
    // while the "nan(1)" form is refused.
    ASSERT_TRUE(convert::toFloat("nan").has_value());
    EXPECT_TRUE(std::isnan(*convert::toFloat("NaN")));
}

TEST(Convert, Doubles) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // 1e40, which is out of float range, fits a double. The largest finite double parses exactly,
    // while 1e400 exceeds it and fails.
    const Case cases[] = {
        {"0.1", 0.1},
        {"-2.5e-3", -2.5e-3},
        {"1e40", 1e40},
        {"+3", 3.0},
        {"1e-400", 0.0},          // too small: zero
        {"1e400", std::nullopt},  // too large for a double
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"", std::nullopt},
        {"nan(1)", std::nullopt},
        {"1 ", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(convert::toDouble(c.text), c.expected) << '"' << c.text << '"';
}
