/*
 * Tests conversion between UTF-8 and UTF-16 in both directions. utf8ToUtf16 returns an optional
 * owned array that is empty on malformed input, while utf16zToUtf8 reads zero-terminated UTF-16
 * and returns its array directly, even for a null pointer. takeArray turns each array into a std
 * string so results compare directly. The last test converts every scalar value there and back.
 */
#include <ostrel/text/utf16.h>
#include <ostrel/text/utf8.h>

#include <ostrel/memory/memory.h>

#include "support/owned_array.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace memory = ostrel::memory;
namespace utf16 = ostrel::utf16;

namespace {

using ostrel::testing::takeArray;

// Returns nullopt when conversion fails; otherwise the units, including the 0 unit when
// zeroTerminate asks for it, passed through takeArray into a std::u16string.
std::optional<std::u16string> toUtf16(std::string_view text, bool zeroTerminate) {
    auto result = utf16::utf8ToUtf16(text, zeroTerminate);
    if (!result) return std::nullopt;
    return takeArray(*result);
}

TEST(Utf16, FromUtf8) {
    using U = std::u16string;
    struct Case {
        const char* name;
        std::string utf8;
        bool zeroTerminate;
        // nullopt marks input that must be refused.
        std::optional<U> units;
    } cases[] = {
        {"empty", "", false, U()},
        {"empty, terminated", "", true, U(1, 0)},
        {"ascii", "Ab", true, U{0x41, 0x62, 0}},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", false, U{0xE9, 0x20AC}},
        {"last BMP value", "\xEF\xBF\xBF", false, U{0xFFFF}},
        {"first pair", "\xF0\x90\x80\x80", false, U{0xD800, 0xDC00}},
        {"U+1F600", "\xF0\x9F\x98\x80", true, U{0xD83D, 0xDE00, 0}},
        {"last code point", "\xF4\x8F\xBF\xBF", false, U{0xDBFF, 0xDFFF}},
        {"malformed in the middle",
         "ab\xFF"
         "cd",
         true, std::nullopt},
        {"truncated at the end", "ab\xF0\x9F\x98", false, std::nullopt},
        {"encoded surrogate", "\xED\xA0\x80", false, std::nullopt},
        {"overlong", "\xC0\xAF", true, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(toUtf16(c.utf8, c.zeroTerminate), c.units) << c.name;
}

TEST(Utf16, ToUtf8) {
    using U = std::u16string;
    struct Case {
        const char* name;
        U units;  // without the 0 unit
        std::string utf8;
    } cases[] = {
        {"empty", U(), ""},
        {"ascii", U{0x41, 0x62}, "Ab"},
        {"two and three bytes", U{0xE9, 0x7FF, 0x800, 0xFFFF}, "\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"pair", U{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"lone high before ascii", U{0xD800, 0x41},
         "\xED\xA0\x80"
         "A"},
        {"lone high at the end", U{0x41, 0xDBFF}, "A\xED\xAF\xBF"},
        {"lone low", U{0xDC00}, "\xED\xB0\x80"},
        {"reversed pair", U{0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"},
        {"high, high, low", U{0xD800, 0xD83D, 0xDE00}, "\xED\xA0\x80\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        for (bool zeroTerminate : {false, true}) {
            // When termination is asked for, the expected UTF-8 gains one NUL byte, so each case
            // runs twice.
            const std::string expected = zeroTerminate ? c.utf8 + '\0' : c.utf8;
            // A lone or misordered surrogate is written on its own as a three-byte sequence rather
            // than refused; only a high unit directly followed by a low one forms a single
            // four-byte character.
            EXPECT_EQ(takeArray(utf16::utf16zToUtf8(c.units.c_str(), zeroTerminate)), expected) << c.name;
        }
    }
    // A null pointer reads as an empty text, so only the terminator comes back.
    EXPECT_EQ(takeArray(utf16::utf16zToUtf8(nullptr, true)), std::string(1, '\0'));
}

TEST(Utf16, EveryScalarValueRoundTrips) {
    // One text holding every scalar value but U+0000 (which ends a UTF-16 text).
    std::string text;
    ostrel::Utf8Encoder encoder;
    std::size_t expectedUnits = 0;
    for (std::uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        // Surrogate code points are not scalar values, and UTF-8 input holding them is refused.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char bytes[4];
        text.append(bytes, encoder.encode(cp, bytes));
        // Code points from U+10000 up take a surrogate pair; all others take one unit.
        expectedUnits += cp >= 0x10000 ? 2 : 1;
    }
    auto units = utf16::utf8ToUtf16(text, true);
    ASSERT_TRUE(units.has_value());
    // The +1 is the 0 unit that zeroTerminate adds.
    EXPECT_EQ(units->size(), expectedUnits + 1);
    const std::string back = takeArray(utf16::utf16zToUtf8(units->data(), false));
    // This array never went through takeArray, so it is freed by hand after its data has been
    // read.
    memory::DeleteArray(*units);
    EXPECT_TRUE(back == text);
}

}  // namespace
