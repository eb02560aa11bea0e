/*
 * Splits input into lexemes by walking it one decoded character at a time: advance keeps the
 * current character, its byte width and the byte after it, so charPosition is next_ minus width_.
 * getLexeme sorts each character into line break, whitespace, delimiter or run. A bitmap of
 * delimiter first bytes lets it reject most delimiter checks and skip runs of plain ASCII without
 * decoding them.
 */
#include <ostrel/text/lexer.h>

namespace ostrel {

namespace {

constexpr std::int32_t kEnd = -1;
constexpr std::int32_t kMalformed = -2;
constexpr std::int32_t kCR = 13;
constexpr std::int32_t kLF = 10;
constexpr std::string_view kSpaceLexeme = " ";
constexpr std::string_view kNewlineLexeme = "\n";

}  // namespace

Lexer::Lexer(std::string_view input, std::span<const std::string_view> delimiters)
    : input_(input), delimiters_(delimiters), decoder_(input) {
    for (const std::string_view delimiter : delimiters_) {
        if (delimiter.empty()) continue;
        const auto b = static_cast<unsigned char>(delimiter[0]);
        // A 256-bit set in four words: b >> 6 picks the word, b & 63 the bit; for example ',' (44)
        // sets bit 44 of word 0.
        firstBytes_[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    // Loads the first character, so that current_ and charPosition are valid before the first
    // getLexeme.
    advance();
}

void Lexer::advance() {
    current_ = decoder_.decodeNext();
    // At the end decodeNext moves no index, so width_ becomes 0 and charPosition stays at the
    // input's size.
    width_ = static_cast<std::size_t>(decoder_.index) - next_;
    next_ = static_cast<std::size_t>(decoder_.index);
}

void Lexer::advanceBy(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) advance();
}

bool Lexer::forwardCompare(std::string_view text) const {
    return input_.substr(charPosition()).starts_with(text);
}

bool Lexer::isWhitespace(std::int32_t c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\r' || c == '\n' || c == '\f';
}

bool Lexer::isNewline(std::int32_t c) {
    return c == kCR || c == kLF;
}

bool Lexer::plainByte(unsigned char b) const {
    return b > ' ' && b < 0x7F && (firstBytes_[b >> 6] >> (b & 63) & 1) == 0;
}

std::string_view Lexer::matchDelimiter() const {
    const std::string_view rest = input_.substr(charPosition());
    if (rest.empty()) return {};
    const auto first = static_cast<unsigned char>(rest[0]);
    if ((firstBytes_[first >> 6] >> (first & 63) & 1) == 0) return {};
    std::size_t longest = 0;
    // Strict > keeps the first of equal-length delimiters, and an empty one never passes it, so
    // delimiter[0] is read only when it exists.
    for (const std::string_view delimiter : delimiters_) {
        // An empty delimiter would give an empty lexeme, which means the end. The
        // first byte rules out nearly every delimiter before a full comparison.
        if (delimiter.size() > longest && delimiter[0] == rest[0] && rest.starts_with(delimiter))
            longest = delimiter.size();
    }
    return rest.substr(0, longest);
}

std::string_view Lexer::getLexeme() {
    if (current_ == kEnd || current_ == kMalformed) return {};
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t start = kNone;
    const auto pending = [&] { return input_.substr(start, charPosition() - start); };

    while (current_ != kEnd && current_ != kMalformed) {
        if (isNewline(current_)) {
            if (start != kNone) return pending();
            const bool cr = current_ == kCR;
            advance();
            if (cr && current_ == kLF) advance();
            if (!ignoreNewlines) return kNewlineLexeme;
        } else if (isWhitespace(current_)) {
            if (start != kNone) return pending();
            advance();
            if (!ignoreWhitespaces) return kSpaceLexeme;
        } else if (const std::string_view delimiter = matchDelimiter(); !delimiter.empty()) {
            if (start != kNone) return pending();
            // Skip the delimiter's bytes (for an ASCII delimiter, one character each).
            const std::size_t end = charPosition() + delimiter.size();
            while (charPosition() < end) advance();
            return delimiter;
        } else {
            // Example: in "abc,d" with delimiter ",", 'a' starts the run at 0 and the scan passes
            // b and c, stopping at ',' (3). Setting decoder_.index and next_ to 3 makes advance
            // decode ',', so charPosition is 3, and the next loop returns "abc".
            if (start == kNone) start = charPosition();
            // The rest of a run of printable ASCII needs no decoding: step over
            // it up to the first byte that could end the run.
            std::size_t end = next_;
            while (end < input_.size() && plainByte(static_cast<unsigned char>(input_[end]))) ++end;
            decoder_.index = end;
            next_ = end;
            advance();
        }
    }
    return start != kNone ? pending() : std::string_view();
}

}  // namespace ostrel
