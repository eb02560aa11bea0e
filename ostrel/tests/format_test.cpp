/*
 * Checks the integer formatting helpers for translated strings. isIntegerFormat accepts only
 * strings with exactly one %d or %i conversion, which may carry flags and a width or precision up
 * to 4096, alongside any number of %% escapes. It refuses other conversions, length modifiers, *
 * and positional arguments, dangling percent signs and embedded zero bytes. formatInteger writes
 * into a caller's span, cuts the output to fit and always ends it with a zero byte.
 */
#include <ostrel/text/format.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace ostrel;

// Each entry pairs a format with whether it is accepted. The failure message prints the format in
// quotes so that empty or space-only strings stay visible.
TEST(Format, IntegerFormatValidation) {
    struct Case {
        std::string_view format;
        bool accepted;
    };
    const Case cases[] = {
        {"Score: %d", true},
        {"%d pts", true},
        {"%i", true},
        {"%5d", true},
        {"%-+d", true},
        {"% 08.3d", true},
        {"%#d", true},
        {"100%% sure: %d", true},
        {"%d%%", true},
        {"%4096d", true},
        {"%.4096d", true},
        {"%.d", true},
        {"", false},
        {"Score", false},  // a missing translation is its key
        {"%%d", false},    // no conversion at all
        {"%d %d", false},
        {"%d %i", false},
        {"%s", false},
        {"%n", false},
        {"%d%n", false},
        {"%p", false},
        {"%x", false},
        {"%u", false},
        {"%c", false},
        {"%f", false},
        {"%*d", false},
        {"%.*d", false},
        {"%ld", false},
        {"%hhd", false},
        {"%lld", false},
        {"%jd", false},
        {"%1$d", false},
        {"%", false},
        {"Score: %", false},
        {"%-", false},
        {"%5", false},
        {"%4097d", false},  // padding no buffer of ours keeps, at a cost per byte
        {"%2147483647d", false},
        {"%.99999999999d", false},
        {std::string_view("%d\0%s", 5), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format::isIntegerFormat(c.format), c.accepted) << '"' << c.format << '"';
}

// The return value counts the bytes written without the terminating zero, so it is at most the
// buffer size minus one.
TEST(Format, FormatIntegerWritesAndCuts) {
    std::array<char, 256> buffer{};
    EXPECT_EQ(format::formatInteger(buffer, "Score: %d", 120), 10u);
    EXPECT_STREQ(buffer.data(), "Score: 120");
    // INT_MIN is written as an expression because 2147483648 does not fit an int, so -2147483648
    // would not be an int literal.
    EXPECT_EQ(format::formatInteger(buffer, "%d", -2147483647 - 1), 11u);
    EXPECT_STREQ(buffer.data(), "-2147483648");
    // "100% " takes five bytes and "+0007" (sign, zero-padded to width 5) takes five more, giving
    // 10.
    EXPECT_EQ(format::formatInteger(buffer, "100%% %+05d", 7), 10u);
    EXPECT_STREQ(buffer.data(), "100% +0007");

    // A 300-character expansion keeps its first 255 bytes and the zero.
    EXPECT_EQ(format::formatInteger(buffer, "%300d", 42), 255u);
    EXPECT_EQ(std::string(buffer.data()), std::string(255, ' '));

    std::array<char, 4> small{};
    // A 4-byte buffer holds three digits plus the zero, so "123456" is cut to "123".
    EXPECT_EQ(format::formatInteger(small, "%d", 123456), 3u);
    EXPECT_STREQ(small.data(), "123");
    // An empty span has no room even for the zero byte and yields 0.
    EXPECT_EQ(format::formatInteger(std::span<char>(), "%d", 1), 0u);
}
