// UTF-8 decoding and encoding of single code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// Reads code points from a view of UTF-8 bytes. decodeNext gives the code point,
// -1 at the end of the input and -2 on malformed input (an overlong form, a
// surrogate, a value above 0x10FFFF, a stray or missing continuation byte). The
// bytes examined by a failed decode are consumed.
struct Utf8Decoder {
    std::string_view input;
    std::uint64_t index = 0;  // byte position of the next byte to read
    std::uint64_t count = 0;  // number of decode calls that found input

    Utf8Decoder() = default;
    explicit Utf8Decoder(std::string_view text) : input(text) {}

    std::int32_t decodeNext();
    bool atEnd() const { return index >= input.size(); }
};

struct Utf8Encoder {
    // Writes cp as 1 to 4 bytes and returns how many; 0 (nothing written) above
    // 0x10FFFF. Surrogate values are encoded like any other three-byte value.
    std::size_t encode(std::uint32_t cp, std::span<char, 4> out) const;
};

// Text taken from outside data as it may stand in a line of output: bytes that
// could forge lines of their own or reach a terminal as they are become `shown`,
// and beyond `maxBytes` bytes of output the text is cut and ends in "...". The cut
// falls before the character that would cross the cap, never inside a UTF-8
// sequence. With `question`, ASCII control bytes (and DEL) become "?" and all
// else stays as it is. With `escape`, they become "\xNN", and so do the bytes of
// C1 control characters and each byte that is not part of a UTF-8 character, so
// that the result is UTF-8 without control characters.
enum class Unprintable { question, escape };
std::string printable(std::string_view text, std::size_t maxBytes = std::string_view::npos,
                      Unprintable shown = Unprintable::question);

// How many bytes of a name from outside data a line of output quotes.
inline constexpr std::size_t maxQuotedNameBytes = 100;

}  // namespace ostrel
