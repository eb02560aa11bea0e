#pragma once
// Base64 decoding, standard alphabet ("A-Z", "a-z", "0-9", "+", "/") with "="
// padding, as data URIs carry it. The text must be a whole number of 4-character
// groups, padding only at the end; anything else (another character, whitespace,
// a length that is not a multiple of 4, padding in the middle) is refused with an
// empty result rather than an exception, so that a reader on a worker thread can
// log it and go on.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel::base64 {

// The number of bytes the text decodes to, or empty when it is not valid Base64.
std::optional<std::size_t> decodedSize(std::string_view text) noexcept;

std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace ostrel::base64
