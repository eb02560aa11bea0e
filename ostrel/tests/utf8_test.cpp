/*
 * Tests the UTF-8 decoder and encoder and the escaping done by printable. Utf8Decoder walks a
 * string_view and returns each code point, −2 for a malformed sequence and −1 once the input is
 * used up, with index and count as public state. Utf8Encoder writes one to four bytes and returns
 * how many, writing nothing for values above U+10FFFF. One test sends every scalar value through
 * both, and the last checks printable with Unprintable::escape under a length cap.
 */
#include <ostrel/text/utf8.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using ostrel::Utf8Decoder;
using ostrel::Utf8Encoder;

namespace {

// Decodes until atEnd, then once more to record the −1 end value, so every result list ends in −1,
// even for empty input.
std::vector<std::int32_t> decodeAll(std::string_view bytes) {
    Utf8Decoder decoder(bytes);
    std::vector<std::int32_t> results;
    while (!decoder.atEnd()) results.push_back(decoder.decodeNext());
    results.push_back(decoder.decodeNext());  // the end
    return results;
}

TEST(Utf8Decoder, DecodesAndRejects) {
    // The cases fix how much a malformed sequence consumes. A two-byte lead takes its next byte
    // with it even when that byte is ASCII, a three-byte lead takes up to two more, and a
    // four-byte lead up to three more. A stray continuation or an invalid lead consumes only
    // itself.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::int32_t> results;  // every decode, the final -1 included
    } cases[] = {
        {"empty", "", {-1}},
        {"ascii", "A", {65, -1}},
        {"nul", std::string("\0", 1), {0, -1}},
        {"two-byte", "\xC3\xA9", {0xE9, -1}},
        {"two-byte bounds", "\xC2\x80\xDF\xBF", {0x80, 0x7FF, -1}},
        {"three-byte bounds", "\xE0\xA0\x80\xEF\xBF\xBF", {0x800, 0xFFFF, -1}},
        {"around surrogates", "\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000, -1}},
        {"four-byte bounds", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF, -1}},
        {"lone lead at end", "\xC3", {-2, -1}},
        {"overlong nul", "\xC0\x80", {-2, -1}},
        {"overlong two-byte C1", "\xC1\xBF", {-2, -1}},
        {"overlong three-byte", "\xE0\x9F\xBF", {-2, -1}},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", {-2, -1}},
        {"high surrogate", "\xED\xA0\x80", {-2, -1}},
        {"low surrogate", "\xED\xBF\xBF", {-2, -1}},
        {"above 10FFFF", "\xF4\x90\x80\x80", {-2, -1}},
        {"lead F5", "\xF5\x80\x80\x80", {-2, -1}},
        {"lead F8 then ascii",
         "\xF8"
         "A",
         {-2, 65, -1}},
        {"stray continuation",
         "\x80"
         "A",
         {-2, 65, -1}},
        {"two-byte, bad second consumed",
         "\xC3"
         "AB",
         {-2, 66, -1}},
        {"three-byte truncated", "\xE2\x82", {-2, -1}},
        {"three-byte examines both bytes",
         "\xE2"
         "AB",
         {-2, -1}},
        {"four-byte truncated", "\xF0\x9F\x98", {-2, -1}},
        {"four-byte bad last",
         "\xF0\x9F\x98"
         "A"
         "B",
         {-2, 66, -1}},
        {"valid after error", "\xFF\xE2\x82\xAC", {-2, 0x20AC, -1}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAll(c.bytes), c.results) << c.name;
}

TEST(Utf8Decoder, CountsOnlyCallsThatFoundInput) {
    // Input is 'A' followed by a lone lead byte.
    Utf8Decoder decoder(std::string_view("A\xC3"));
    EXPECT_EQ(decoder.decodeNext(), 65);
    EXPECT_EQ(decoder.decodeNext(), -2);
    EXPECT_EQ(decoder.decodeNext(), -1);
    EXPECT_EQ(decoder.decodeNext(), -1);
    // count rose only for the two calls that found input. The −1 calls changed neither count nor
    // index, and index stopped at the input length of 2.
    EXPECT_EQ(decoder.count, 2u);
    EXPECT_EQ(decoder.index, 2u);
    decoder.index = 5;  // beyond the input
    // With index moved past the end, the decoder reports −2 rather than −1, and count still does
    // not change.
    EXPECT_EQ(decoder.decodeNext(), -2);
    EXPECT_EQ(decoder.count, 2u);
}

TEST(Utf8Encoder, WritesOneToFourBytes) {
    struct Case {
        std::uint32_t cp;
        std::string bytes;
    } cases[] = {
        {0x0, std::string("\0", 1)},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD800, "\xED\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, ""},
        {0xFFFFFFFF, ""},
    };
    for (const Case& c : cases) {
        // Prefilled with 'x' so the loop below can catch any byte written past the returned
        // length.
        char out[4] = {'x', 'x', 'x', 'x'};
        // Values above U+10FFFF return 0 and leave out untouched; surrogate values such as 0xD800
        // are still encoded.
        const std::size_t n = Utf8Encoder{}.encode(c.cp, out);
        EXPECT_EQ(std::string(out, n), c.bytes) << std::hex << c.cp;
        for (std::size_t i = n; i < 4; ++i) EXPECT_EQ(out[i], 'x') << "wrote beyond " << n;
    }
}

TEST(Utf8, EveryScalarValueRoundTrips) {
    Utf8Encoder encoder;
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char out[4];
        const std::size_t n = encoder.encode(cp, out);
        Utf8Decoder decoder(std::string_view(out, n));
        const std::int32_t got = decoder.decodeNext();
        // Returns at the first mismatch, so a broken encoder yields one report rather than one per
        // code point.
        if (got != static_cast<std::int32_t>(cp) || !decoder.atEnd()) {
            ADD_FAILURE() << "code point " << std::hex << cp << " came back as " << got;
            return;
        }
    }
}

}  // namespace

// Escaped, a text is UTF-8 without control characters: ASCII and C1 controls and
// every byte that is no part of a UTF-8 character become \xNN (a malformed
// sequence is read again from its second byte); the cap counts what is written,
// escapes whole.
TEST(Utf8, PrintableEscapesWhatCouldReachALineAsItIs) {
    const struct {
        std::string text;
        std::size_t cap;
        std::string expected;
    } cases[] = {
        {"plain \\ text", 100, "plain \\ text"},
        {"a\nb\r\x7F\x1B[2J", 100, R"(a\x0Ab\x0D\x7F\x1B[2J)"},
        {std::string("a\0b", 3), 100, R"(a\x00b)"},
        {"\xC2\x85\xC2\x9B\xC2\xA0", 100, "\\xC2\\x85\\xC2\\x9B\xC2\xA0"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 100, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\xFFx\xC0\xAFy", 100, R"(\xFFx\xC0\xAFy)"},
        {"\xED\xA0\x80", 100, R"(\xED\xA0\x80)"},
        {"a\xF0\x9F\x98", 100, R"(a\xF0\x9F\x98)"},
        {"\xE0\xFF\xC3\xA9", 100, "\\xE0\\xFF\xC3\xA9"},
        {"ab\x01", 6, R"(ab\x01)"},
        {"ab\x01", 5, "ab..."},
        {"abcd\xFF", 7, "abcd..."},
        {"ab\xE2\x82\xAC", 4, "ab..."},
        {"ab\xE2\x82\xAC", 5, "ab\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The cap bounds the output before the "...". In "ab\x01" with cap 5, ab takes 2 and the
        // four-character escape would bring it to 6, so the escape is dropped whole and "..."
        // follows. With cap 6 it fits and no ellipsis is added.
        EXPECT_EQ(ostrel::printable(c.text, c.cap, ostrel::Unprintable::escape), c.expected);
    }
}
