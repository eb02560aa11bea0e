// Cuts arbitrary text with the Lexer under one of a few delimiter lists (picked, with
// the two ignore flags, by the first byte) and checks that the lexemes cover the
// input: views in order, only whitespace between them, one " " per whitespace
// character and one "\n" per line break; each view a longest delimiter or a maximal
// run free of delimiters and whitespace; the end early exactly at the first malformed
// byte. The range interface and forEach must give the same lexemes.
#include <ostrel/text/lexer.h>

#include "fuzz_check.h"

#include <vector>

namespace {

using std::string_view_literals::operator""sv;

constexpr std::string_view kSettings[] = {":", ";", "\"", "[", "]", ",", "//"};
constexpr std::string_view kSlashes[] = {"/", "//"};
constexpr std::string_view kJsonLike[] = {"{", "}", "[", "]", ":", ",", "\"", "\\", "//", "/*", "*/"};
constexpr std::string_view kOverlapping[] = {"ab", "a", "abc", "b", "ab", "+", "+="};
constexpr std::string_view kWithEmpty[] = {"", "=", "=="};

struct DelimiterList {
    std::span<const std::string_view> delimiters;
};
const DelimiterList kLists[] = {{kSettings}, {kSlashes}, {kJsonLike}, {kOverlapping}, {kWithEmpty}, {}};

bool isSpaceByte(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}
bool isBreakByte(char c) {
    return c == '\r' || c == '\n';
}

// The longest non-empty delimiter starting at text[at], empty when none.
std::string_view longestAt(std::span<const std::string_view> delimiters, std::string_view text,
                           std::size_t at) {
    std::string_view best;
    for (const std::string_view d : delimiters)
        if (d.size() > best.size() && text.substr(at).starts_with(d)) best = d;
    return best;
}

struct Gaps {
    std::size_t spaces = 0;
    std::size_t breaks = 0;

    // Counts the whitespace between two lexemes; anything else there is a fault.
    void add(std::string_view gap) {
        for (std::size_t i = 0; i < gap.size(); ++i) {
            if (isSpaceByte(gap[i])) {
                ++spaces;
            } else {
                FUZZ_CHECK(isBreakByte(gap[i]));
                ++breaks;
                if (gap[i] == '\r' && i + 1 < gap.size() && gap[i + 1] == '\n') ++i;
            }
        }
    }
};

std::vector<std::string_view> collect(ostrel::Lexer& lexer, std::size_t limit) {
    std::vector<std::string_view> lexemes;
    for (std::string_view lexeme = lexer.getLexeme(); !lexeme.empty(); lexeme = lexer.getLexeme()) {
        lexemes.push_back(lexeme);
        FUZZ_CHECK(lexemes.size() <= limit);
    }
    return lexemes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const std::span<const std::string_view> delimiters = kLists[(control & 7) % std::size(kLists)].delimiters;
    const bool ignoreWhitespaces = (control & 8) != 0;
    const bool ignoreNewlines = (control & 16) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    ostrel::Lexer lexer(input, delimiters);
    lexer.ignoreWhitespaces = ignoreWhitespaces;
    lexer.ignoreNewlines = ignoreNewlines;
    const std::vector<std::string_view> lexemes = collect(lexer, input.size());
    FUZZ_CHECK(lexer.getLexeme().empty() && lexer.getLexeme().empty());
    FUZZ_CHECK(lexer.position() <= input.size());

    Gaps gaps;
    std::size_t spaces = 0;
    std::size_t breaks = 0;
    std::size_t pos = 0;
    for (const std::string_view lexeme : lexemes) {
        const bool inside =
            lexeme.data() >= input.data() && lexeme.data() + lexeme.size() <= input.data() + input.size();
        if (!inside) {
            FUZZ_CHECK(lexeme == " "sv || lexeme == "\n"sv);
            (lexeme == " "sv ? spaces : breaks) += 1;
            continue;
        }
        const std::size_t offset = static_cast<std::size_t>(lexeme.data() - input.data());
        FUZZ_CHECK(offset >= pos);
        gaps.add(input.substr(pos, offset - pos));
        pos = offset + lexeme.size();

        const std::string_view delimiter = longestAt(delimiters, input, offset);
        if (!delimiter.empty()) {
            FUZZ_CHECK(lexeme == delimiter);
            continue;
        }
        // A run: no whitespace, no delimiter at any character, and it stops only
        // at the end, at whitespace, at a delimiter or at a malformed sequence.
        for (std::size_t i = 0; i < lexeme.size();) {
            const std::size_t at = offset + i;
            const std::size_t n = fuzzref::sequenceLength(input, at);
            FUZZ_CHECK(n != 0 && i + n <= lexeme.size());
            FUZZ_CHECK(!isSpaceByte(input[at]) && !isBreakByte(input[at]));
            FUZZ_CHECK(longestAt(delimiters, input, at).empty());
            i += n;
        }
        FUZZ_CHECK(pos == input.size() || isSpaceByte(input[pos]) || isBreakByte(input[pos]) ||
                   !longestAt(delimiters, input, pos).empty() || fuzzref::sequenceLength(input, pos) == 0);
    }
    const std::size_t malformed = fuzzref::firstMalformed(input);
    FUZZ_CHECK(lexer.hadError() == (malformed != input.size()));
    FUZZ_CHECK(pos <= malformed);
    gaps.add(input.substr(pos, malformed - pos));
    FUZZ_CHECK(spaces == (ignoreWhitespaces ? 0 : gaps.spaces));
    FUZZ_CHECK(breaks == (ignoreNewlines ? 0 : gaps.breaks));

    // The same lexemes through forEach (with its running index) and the range.
    ostrel::Lexer again(input, delimiters);
    again.ignoreWhitespaces = ignoreWhitespaces;
    again.ignoreNewlines = ignoreNewlines;
    std::size_t next = 0;
    FUZZ_CHECK(again.forEach([&](std::size_t index, std::string_view lexeme) {
        FUZZ_CHECK(index == next && index < lexemes.size() && lexeme == lexemes[index]);
        ++next;
        return 0;
    }) == 0);
    FUZZ_CHECK(next == lexemes.size());

    ostrel::Lexer range(input, delimiters);
    range.ignoreWhitespaces = ignoreWhitespaces;
    range.ignoreNewlines = ignoreNewlines;
    FUZZ_CHECK(range.empty());
    for (const std::string_view lexeme : lexemes)
        FUZZ_CHECK(range.popFront() == lexeme && range.front() == lexeme);
    FUZZ_CHECK(range.popFront().empty() && range.empty());
    return 0;
}
