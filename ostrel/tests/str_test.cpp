/*
 * Checks String, which keeps its text followed by a zero byte and hands it out as a C string. The
 * tests cover empty and null input and the inline record that holds up to 126 characters without
 * the library allocator. They also cover append chains across that limit and onto the String's own
 * text, copies that stay independent, removing and restoring the terminator, and reading the rest
 * of a stream into a String.
 */
#include <ostrel/text/str.h>

#include <ostrel/core/stream.h>
#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using ostrel::String;

namespace {

// The String holds exactly `text` followed by one zero byte.
void expectHolds(const String& s, std::string_view text) {
    EXPECT_EQ(s.length(), text.size());
    EXPECT_EQ(s.slice(), text);
    EXPECT_EQ(s.toString(), text);
    EXPECT_EQ(std::string_view(s.cString(), text.size()), text);
    EXPECT_EQ(s.cString()[text.size()], '\0');
}

TEST(String, EmptyStringsStillGiveATerminatedText) {
    // A default String holds no bytes at all, yet cString still gives an empty C string.
    String fresh;
    EXPECT_EQ(fresh.length(), 0u);
    EXPECT_TRUE(fresh.slice().empty());
    EXPECT_STREQ(fresh.cString(), "");
    EXPECT_FALSE(fresh.removeTerminator());  // holds nothing, not even a terminator

    const std::string_view empties[] = {std::string_view(), std::string_view("")};
    for (std::string_view e : empties) {
        String s(e);
        expectHolds(s, "");
        // A String built from an empty view does hold a terminator, so removeTerminator has
        // something to take off.
        EXPECT_TRUE(s.removeTerminator());
    }
    // A null C string is taken as empty text.
    String fromNull(static_cast<const char*>(nullptr));
    expectHolds(fromNull, "");
    String fromEmptyC("");
    expectHolds(fromEmptyC, "");
}

TEST(String, ShortTextsStayInsideTheRecord) {
    // allocatedMemory grows only when the library allocator is used, so an unchanged count shows
    // that the text stayed inline.
    const std::uint64_t before = ostrel::memory::allocatedMemory;
    String path("data/textures/");
    path.append(std::string(100, 'n')).append(".png");
    // 14 + 100 + 4 = 118 characters, still within the 126-character inline limit.
    EXPECT_EQ(path.length(), 118u);
    EXPECT_EQ(ostrel::memory::allocatedMemory, before);
    // 138 characters no longer fit inline.
    path.append(std::string(20, 'x'));
    EXPECT_GT(ostrel::memory::allocatedMemory, before);

    // The inline limit: 126 characters and the terminator.
    for (const std::size_t n : {126u, 127u}) {
        const std::uint64_t start = ostrel::memory::allocatedMemory;
        String s(std::string(n, 'i'));
        // 127 characters plus the terminator need 128 bytes, one more than the inline record
        // holds.
        EXPECT_EQ(ostrel::memory::allocatedMemory > start, n > 126) << n;
    }
}

TEST(String, AppendChainsMatchAPlainConcatenation) {
    // Piece lengths chosen to cross the inline limit and several chunk boundaries,
    // starting both from a fresh String and from one that holds text.
    struct Case {
        const char* start;  // null: a fresh String
        std::vector<std::size_t> pieces;
    } cases[] = {
        {nullptr, {1}},
        {"", {3}},
        {"abc", {0, 5}},
        {nullptr, {127}},
        {nullptr, {126, 1, 1}},
        {"x", {126}},
        {"x", {127}},
        {nullptr, {128}},
        {nullptr, {255, 1, 1, 300}},
        {"path", std::vector<std::size_t>(140, 1)},
        {nullptr, {5000, 20}},
    };
    for (const Case& c : cases) {
        String s = c.start != nullptr ? String(c.start) : String();
        std::string expected = c.start != nullptr ? c.start : "";
        // Each piece uses the next letter, so a lost, repeated or shifted piece shows up in the
        // comparison.
        char next = 'a';
        for (std::size_t n : c.pieces) {
            const std::string piece(n, next);
            next = next == 'z' ? 'a' : static_cast<char>(next + 1);
            String& same = s.append(piece);
            // append returns the same String, which lets calls chain.
            EXPECT_EQ(&same, &s);
            expected += piece;
        }
        expectHolds(s, expected);
        // strlen matching the expected size shows that no zero byte lies inside the text and that
        // the terminator follows it.
        EXPECT_EQ(std::strlen(s.cString()), expected.size());
    }
}

TEST(String, AppendOfItsOwnText) {
    for (std::size_t n : {3u, 100u, 127u, 200u}) {
        String s(std::string(n, 'q'));
        // The appended view points into s's own characters while the append enlarges them. At n =
        // 100 the result crosses the inline limit; at 127 and 200 it grows within allocated
        // storage.
        s.append(s.slice());
        expectHolds(s, std::string(2 * n, 'q'));
        // substr(1, 2) takes two characters from inside the text itself.
        s.append(s.slice().substr(1, 2));
        expectHolds(s, std::string(2 * n + 2, 'q'));
    }
}

TEST(String, CopiesNeverShareCharacters) {
    // The lengths lie on both sides of the inline limit, so inline and allocated texts are both
    // copied.
    for (std::size_t n : {5u, 127u, 128u, 1000u}) {
        const std::string text(n, 'k');
        String original(text);
        String copy(original);
        String assigned("something else entirely");
        assigned = original;
        original.append("!");
        // Changing and then freeing the original must leave both copies intact.
        original.free();
        expectHolds(copy, text);
        expectHolds(assigned, text);
        copy.append("?");
        expectHolds(assigned, text);

        String moved(std::move(copy));
        expectHolds(moved, text + "?");
        String fresh;
        String copyOfFresh(fresh);
        // A copy of a fresh String is fresh too and holds no terminator.
        EXPECT_FALSE(copyOfFresh.removeTerminator());
    }
}

TEST(String, TerminatorAndFree) {
    String s("ab");
    EXPECT_TRUE(s.removeTerminator());
    // appendTerminator puts back the zero byte that removeTerminator took off.
    s.appendTerminator();
    expectHolds(s, "ab");
    // free returns the String to the fresh state, and appending works again afterwards.
    s.free();
    EXPECT_EQ(s.length(), 0u);
    EXPECT_STREQ(s.cString(), "");
    EXPECT_FALSE(s.removeTerminator());
    s.append("again");
    expectHolds(s, "again");
}

TEST(String, AppendMovesOnlyARealTerminator) {
    // A String whose terminator was taken off ends in text: append keeps that text.
    struct Case {
        std::optional<std::string> start;  // none: a fresh String
        int removed;                       // removeTerminator calls before the append
        std::string expected;
    } cases[] = {
        {std::nullopt, 0, "xy"}, {std::nullopt, 1, "xy"},  // nothing to remove
        {"", 0, "xy"},           {"", 1, "xy"},
        {"ab", 0, "abxy"},       {"ab", 1, "abxy"},
        {"ab", 2, "axy"},        {std::string(200, 'w'), 1, std::string(200, 'w') + "xy"},
    };
    for (const Case& c : cases) {
        String s = c.start ? String(*c.start) : String();
        // removeTerminator drops the last byte, whatever it is. On "ab" the first call takes the
        // terminator and the second takes 'b', so the append gives "axy". On a fresh String there
        // is nothing to drop.
        for (int i = 0; i < c.removed; ++i) s.removeTerminator();
        s.append("xy");
        expectHolds(s, c.expected);
    }
    // An embedded zero byte that ends the text is text, not a terminator.
    String zero(std::string_view("a\0", 2));
    zero.append("b");
    expectHolds(zero, std::string_view("a\0b", 3));
}

// A stream that promises more bytes than it has.
class OverpromisingStream : public ostrel::ArrayStream {
public:
    // size() reports the promised count, while reads still stop at the end of the real array.
    OverpromisingStream(std::span<const std::uint8_t> bytes, std::uint64_t promised)
        : ArrayStream(bytes), promised_(promised) {}
    std::uint64_t size() override { return promised_; }

private:
    std::uint64_t promised_;
};

// fromStream reads from the current position up to size(). When the stream then delivers fewer
// bytes than size() promised, it answers nullopt instead of a short text. Starting at the end
// gives an empty text, and the 300-byte cases go past the inline limit.
TEST(String, FromStreamReadsTheRestOrFails) {
    std::vector<std::uint8_t> bytes(300);
    // A repeating A to Z pattern, so text taken from the wrong offset differs.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
    const std::string all(bytes.begin(), bytes.end());
    struct Case {
        std::size_t available;   // bytes the stream really has
        std::uint64_t promised;  // the stream's size
        std::uint64_t start;     // position before reading
        std::optional<std::string> text;
    } cases[] = {
        {0, 0, 0, std::string()},
        {5, 5, 0, all.substr(0, 5)},
        {300, 300, 0, all},
        {300, 300, 100, all.substr(100)},
        {300, 300, 300, std::string()},
        {5, 8, 0, std::nullopt},
        {5, 8, 2, std::nullopt},
        {5, std::numeric_limits<std::uint64_t>::max(), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        OverpromisingStream stream(std::span<const std::uint8_t>(bytes.data(), c.available), c.promised);
        ASSERT_TRUE(stream.setPosition(c.start));
        std::optional<String> s = String::fromStream(stream);
        ASSERT_EQ(s.has_value(), c.text.has_value()) << c.available << "/" << c.promised;
        if (s) expectHolds(*s, *c.text);
    }
}

}  // namespace
