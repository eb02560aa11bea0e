// Small helpers shared by the fuzz programs: a failed check that libFuzzer reports
// as a crash (with the condition and line), and a UTF-8 reference written straight
// from the table of well-formed byte sequences, independent of the decoder under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

namespace fuzzref {

// Length of the well-formed UTF-8 sequence at text[at], 0 when the bytes there are
// not one (stray continuation, overlong form, surrogate, beyond 0x10FFFF, truncated).
inline std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) -> int {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : -1;
    };
    const auto in = [&](std::size_t i, int lo, int hi) { return byte(i) >= lo && byte(i) <= hi; };
    const int lead = byte(0);
    if (lead < 0) return 0;
    if (lead <= 0x7F) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const int lo = lead == 0xE0 ? 0xA0 : 0x80;
        const int hi = lead == 0xED ? 0x9F : 0xBF;
        return in(1, lo, hi) && in(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const int lo = lead == 0xF0 ? 0x90 : 0x80;
        const int hi = lead == 0xF4 ? 0x8F : 0xBF;
        return in(1, lo, hi) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// The code point of a well-formed sequence of the given length at text[at].
inline std::uint32_t codePointAt(std::string_view text, std::size_t at, std::size_t length) {
    const auto b = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(text[at + i])}; };
    switch (length) {
        case 1:
            return b(0);
        case 2:
            return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default:
            return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// Byte offset of the first malformed sequence, or text.size() when all is well-formed.
inline std::size_t firstMalformed(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t n = sequenceLength(text, at);
        if (n == 0) return at;
        at += n;
    }
    return text.size();
}

// The shortest UTF-8 form of any value up to 0x10FFFF, surrogates included.
inline std::string encode(std::uint32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

}  // namespace fuzzref
