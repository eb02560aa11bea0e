/*
 * Tests base64 decoding on inputs with zero, one and two padding characters and with both
 * non-alphanumeric symbols, and checks that decodedSize reports decode's length and refuses the
 * same inputs.
 */
#include <ostrel/coding/base64.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, DecodesEveryPaddingLength) {
    const struct {
        const char* encoded;
        std::string decoded;
    } cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYmFy", "foobar"},
        {"AAECA/7/", std::string("\x00\x01\x02\x03\xfe\xff", 6)},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        const auto decoded = ostrel::base64::decode(c.encoded);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(text(*decoded), c.decoded);
        EXPECT_EQ(ostrel::base64::decodedSize(c.encoded), c.decoded.size());
    }
}

TEST(Base64, RefusesWhatIsNotBase64) {
    // Refused: lengths not a multiple of four, padding that is excessive or not at the end,
    // whitespace, the URL-safe symbols and a non-ASCII byte.
    for (const char* bad : {"Zg=", "Zm9", "Z===", "Zg==Zg==", "Z=g=", "Zm 9v", "Zm9v\n", "Zm-_", "Zm9\x80"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ostrel::base64::decode(bad).has_value());
        EXPECT_FALSE(ostrel::base64::decodedSize(bad).has_value());
    }
}

}  // namespace
