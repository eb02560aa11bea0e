// Cuts a UTF-8 text into lexemes at a caller-given list of delimiters: runs of
// ordinary characters, the delimiters themselves (the longest match wins, the
// first of equal length), one " " lexeme per whitespace character and one "\n"
// lexeme per line break (CR, LF or CR LF). An empty lexeme means the end; no other
// lexeme is empty.
//
// Lexemes are views into the input, except the static " " and "\n". The lexer
// copies nothing and allocates nothing; the input and the delimiter list must
// outlive it. Malformed UTF-8 ends the lexemes early: hadError() tells that end
// apart from the real one.
#pragma once

#include <ostrel/text/utf8.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace ostrel {

class Lexer {
public:
    Lexer(std::string_view input, std::span<const std::string_view> delimiters);

    bool ignoreWhitespaces = false;  // return no " " lexemes
    bool ignoreNewlines = false;     // return no "\n" lexemes

    // Byte index of the current character (the same as charPosition).
    std::size_t position() const { return charPosition(); }
    // The next lexeme; empty at the end of the input or after malformed input.
    std::string_view getLexeme();
    std::size_t charPosition() const { return next_ - width_; }
    // Reads the next character: -1 at the end, -2 on malformed input.
    void advance();
    void advanceBy(std::size_t n);
    // Whether the input at the current character begins with text; consumes nothing.
    bool forwardCompare(std::string_view text) const;
    static bool isWhitespace(std::int32_t c);
    static bool isNewline(std::int32_t c);
    // The longest delimiter at the current character as a view into the input;
    // empty when none matches.
    std::string_view matchDelimiter() const;

    // The range of lexemes. The front is empty until the first popFront.
    bool empty() const { return front_.empty(); }
    std::string_view front() const { return front_; }
    std::string_view popFront() { return front_ = getLexeme(); }
    std::string_view moveFront() { return popFront(); }

    // Calls callback(lexeme), or callback(index, lexeme) with a running index from
    // 0, for each lexeme up to the end. Stops early when the callback returns
    // non-zero and returns that value; returns 0 at the end.
    template <class F>
    int forEach(F&& callback);

    // True when malformed UTF-8 stopped the lexer before the end of the input.
    bool hadError() const { return current_ == -2; }

private:
    // A printable ASCII byte that starts no delimiter: inside a run, it continues it.
    bool plainByte(unsigned char b) const;

    std::string_view input_;
    std::span<const std::string_view> delimiters_;
    std::uint64_t firstBytes_[4] = {};  // bit b: some delimiter begins with byte b
    Utf8Decoder decoder_;
    std::size_t next_ = 0;           // byte index just after the current character
    std::int32_t current_ = 0xFFFF;  // the current character; -1 at the end, -2 after an error
    std::size_t width_ = 0;          // byte width of the current character
    std::string_view front_;
};

template <class F>
int Lexer::forEach(F&& callback) {
    for (std::size_t index = 0;; ++index) {
        const std::string_view lexeme = getLexeme();
        if (lexeme.empty()) return 0;
        int result;
        if constexpr (std::is_invocable_v<F&, std::size_t, std::string_view>)
            result = callback(index, lexeme);
        else
            result = callback(lexeme);
        if (result != 0) return result;
    }
}

}  // namespace ostrel
