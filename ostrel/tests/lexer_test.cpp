/*
 * Tests for ostrel::Lexer, which cuts a UTF-8 input into lexemes at given delimiters, spaces and
 * line breaks. lexAll drives one lexer to its end and gathers its lexemes and error flag, and a
 * table of cases checks the splitting rules through it. A randomized test checks that lexemes are
 * in-order views whose concatenation gives the input back. A last test walks the range interface
 * (popFront, front, moveFront, position, forwardCompare) and both forEach overloads.
 */
#include <ostrel/text/lexer.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

using ostrel::Lexer;

namespace {

// Delimiter sets are constexpr arrays of static duration, so the spans built from them outlive
// every lexer in these tests.
constexpr std::string_view kColonSemicolon[] = {":", ";"};
constexpr std::string_view kSlashes[] = {"/", "//"};
constexpr std::string_view kPlus[] = {"+"};
constexpr std::string_view kSettings[] = {":", ";", "\"", "[", "]", ",", "//"};
constexpr std::string_view kNone[] = {""};               // an empty delimiter never matches
constexpr std::string_view kArrow[] = {"\xE2\x86\x92"};  // U+2192, three bytes

struct Lexed {
    std::vector<std::string> lexemes;
    bool error;
};

// By default spaces and line breaks come back as lexemes of their own; the two flags drop them
// instead.
Lexed lexAll(std::string_view input, std::span<const std::string_view> delimiters,
             bool ignoreWhitespaces = false, bool ignoreNewlines = false) {
    Lexer lexer(input, delimiters);
    lexer.ignoreWhitespaces = ignoreWhitespaces;
    lexer.ignoreNewlines = ignoreNewlines;
    Lexed out;
    // An empty lexeme marks the end, so the loop stops at the first one; a real lexeme is never
    // empty.
    for (std::string_view lexeme = lexer.getLexeme(); !lexeme.empty(); lexeme = lexer.getLexeme())
        out.lexemes.emplace_back(lexeme);
    // After the end only empty lexemes follow.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(lexer.getLexeme().empty()) << input;
    // The flag is read only after draining, because on malformed UTF-8 the lexer stops at the bad
    // byte and keeps only the lexemes before it.
    out.error = lexer.hadError();
    return out;
}

// Each space, tab, vertical tab or form feed becomes " ", and CR LF or a lone CR becomes one "\n".
// The longest delimiter wins: "x/y///" gives "//" and then "/".
TEST(Lexer, SplitsAtDelimitersSpacesAndLineBreaks) {
    using V = std::vector<std::string>;
    // error is what hadError reports after the lexer has been drained.
    struct Case {
        const char* name;
        std::string input;
        std::span<const std::string_view> delimiters;
        bool ignoreWhitespaces, ignoreNewlines;
        V lexemes;
        bool error;
    } cases[] = {
        {"settings line with CR LF", "a: b;\r\nc", kColonSemicolon, false, false,
         V{"a", ":", " ", "b", ";", "\n", "c"}, false},
        {"longest delimiter wins", "x//y", kSlashes, false, false, V{"x", "//", "y"}, false},
        {"single slash", "x/y///", kSlashes, false, false, V{"x", "/", "y", "//", "/"}, false},
        {"ignored whitespace", "one  + two", kPlus, true, false, V{"one", "+", "two"}, false},
        {"two spaces are two lexemes", "a  b", kPlus, false, false, V{"a", " ", " ", "b"}, false},
        {"tab, vertical tab, form feed", "a\tb\vc\fd", kPlus, false, false,
         V{"a", " ", "b", " ", "c", " ", "d"}, false},
        {"lone CR", "a\rb", kPlus, false, false, V{"a", "\n", "b"}, false},
        {"LF CR is two breaks", "a\n\rb", kPlus, false, false, V{"a", "\n", "\n", "b"}, false},
        {"CR CR LF", "\r\r\n", kPlus, false, false, V{"\n", "\n"}, false},
        {"ignored newlines", "a\r\n\nb c", kPlus, false, true, V{"a", "b", " ", "c"}, false},
        {"ignore both", " a \r\n b ", kPlus, true, true, V{"a", "b"}, false},
        {"trailing run", "key: value", kColonSemicolon, true, false, V{"key", ":", "value"}, false},
        {"empty input", "", kColonSemicolon, false, false, V{}, false},
        {"only ignored whitespace", "  \t ", kPlus, true, false, V{}, false},
        {"delimiters back to back", "::;", kColonSemicolon, false, false, V{":", ":", ";"}, false},
        {"settings comment and string", "n: \"a//b\"; // c", kSettings, false, false,
         V{"n", ":", " ", "\"", "a", "//", "b", "\"", ";", " ", "//", " ", "c"}, false},
        {"multibyte characters are ordinary", "\xC3\xA9t\xC3\xA9:\xF0\x9F\x98\x80", kColonSemicolon, false,
         false, V{"\xC3\xA9t\xC3\xA9", ":", "\xF0\x9F\x98\x80"}, false},
        {"nul is ordinary", std::string("a\0b", 3), kPlus, false, false, V{std::string("a\0b", 3)}, false},
        {"empty delimiter never matches", "ab", kNone, false, false, V{"ab"}, false},
        {"multibyte delimiter",
         "a\xE2\x86\x92"
         "b",
         kArrow, false, false, V{"a", "\xE2\x86\x92", "b"}, false},
        {"malformed byte in a run",
         "ab\xFF"
         "cd: e",
         kColonSemicolon, false, false, V{"ab"}, true},
        {"malformed byte after a delimiter", "a:\xC0\x80", kColonSemicolon, false, false, V{"a", ":"}, true},
        {"truncated sequence at the end", "ab \xE2\x82", kColonSemicolon, false, false, V{"ab", " "}, true},
        {"malformed at the start",
         "\x80"
         "abc",
         kColonSemicolon, false, false, V{}, true},
    };
    // The name goes with each failure so the failing row can be found.
    for (const Case& c : cases) {
        const Lexed got = lexAll(c.input, c.delimiters, c.ignoreWhitespaces, c.ignoreNewlines);
        EXPECT_EQ(got.lexemes, c.lexemes) << c.name;
        EXPECT_EQ(got.error, c.error) << c.name;
    }
}

TEST(Lexer, LexemesAreViewsIntoTheInputInOrder) {
    // Random texts over an alphabet of ordinary, multibyte, delimiter, space and
    // line-feed characters: every lexeme but the static " " and "\n" is a view into
    // the input, the views come in order, and all lexemes together give the input back.
    const std::string_view alphabet[] = {
        "a", "b", "7", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "/", "//", ":", ";", " ", "\n"};
    // "/:" overlaps "/" and ":", so cutting must stay in order whichever match wins; the joined
    // check holds either way.
    constexpr std::string_view delimiters[] = {"/", "//", ":", ";", "/:"};
    // A fixed seed repeats the same 300 inputs on every run; pieces runs from 0 to 39, so the
    // empty input is among them.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        std::string input;
        const int pieces = static_cast<int>(random() % 40);
        for (int i = 0; i < pieces; ++i) input += alphabet[random() % std::size(alphabet)];

        Lexer lexer(input, delimiters);
        std::string joined;
        const char* last = input.data();
        for (std::string_view lexeme = lexer.getLexeme(); !lexeme.empty(); lexeme = lexer.getLexeme()) {
            joined += lexeme;
            // These two may point to static text rather than into the input, so they skip the
            // order check. Their text still goes into joined, since the alphabet's only space and
            // line feed are exactly " " and "\n".
            if (lexeme == " " || lexeme == "\n") {
                if (lexeme.data() >= input.data() && lexeme.data() < input.data() + input.size())
                    ADD_FAILURE() << "static lexeme points into the input";
                continue;
            }
            // last is the end of the previous view, so every view must begin at or after it.
            ASSERT_GE(lexeme.data(), last) << input;
            ASSERT_LE(lexeme.data() + lexeme.size(), input.data() + input.size()) << input;
            last = lexeme.data() + lexeme.size();
        }
        ASSERT_EQ(joined, input);
        EXPECT_FALSE(lexer.hadError());
    }
}

TEST(Lexer, RangeAndIteration) {
    const std::string input = "a:b;c";
    Lexer range(input, kColonSemicolon);
    // popFront both advances and returns the new front.
    EXPECT_TRUE(range.empty());  // nothing until the first popFront
    EXPECT_EQ(range.popFront(), "a");
    EXPECT_EQ(range.front(), "a");
    EXPECT_FALSE(range.empty());
    // moveFront advances and returns the new lexeme; position is the byte offset after it, here 2
    // at "b", and charPosition matches since the input is ASCII.
    EXPECT_EQ(range.moveFront(), ":");
    EXPECT_EQ(range.position(), 2u);  // at "b"
    EXPECT_EQ(range.charPosition(), 2u);
    // forwardCompare checks whether the rest of the input starts with the text: "" always does,
    // and "b;c;" is longer than the remaining "b;c".
    EXPECT_TRUE(range.forwardCompare("b;"));
    EXPECT_TRUE(range.forwardCompare(""));
    EXPECT_FALSE(range.forwardCompare("b;c;"));

    // forEach stops at the first non-zero callback result and returns it, or 0 after the last
    // lexeme. With stopAt 2, indices 0 to 2 are seen and 7 comes back.
    struct Case {
        int stopAt;  // index at which the callback returns 7; -1 never
        int result;
        std::vector<std::string> seen;
    } cases[] = {
        {-1, 0, {"0a", "1:", "2b", "3;", "4c"}},
        {2, 7, {"0a", "1:", "2b"}},
        {0, 7, {"0a"}},
    };
    for (const Case& c : cases) {
        Lexer indexed(input, kColonSemicolon);
        std::vector<std::string> seen;
        const int result = indexed.forEach([&](std::size_t i, std::string_view lexeme) {
            seen.push_back(std::to_string(i) + std::string(lexeme));
            return static_cast<int>(i) == c.stopAt ? 7 : 0;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(seen, c.seen);
    }
    // The overload without an index returns 0 after visiting every lexeme, which rebuild the
    // input.
    Lexer plain(input, kColonSemicolon);
    std::string all;
    EXPECT_EQ(plain.forEach([&](std::string_view lexeme) {
        all += lexeme;
        return 0;
    }),
              0);
    EXPECT_EQ(all, input);
}

}  // namespace
