// Conversions between UTF-8 and UTF-16, for wide-character system interfaces.
// Results are new arrays from memory::NewArray; the caller frees them with
// memory::DeleteArray.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace ostrel::utf16 {

// The UTF-16 code units of text, followed by one 0 unit when zeroTerminate is set.
// No result at all (never a partial one) when text is not well-formed UTF-8.
std::optional<std::span<char16_t>> utf8ToUtf16(std::string_view text, bool zeroTerminate);

// The UTF-8 bytes of the zero-terminated UTF-16 text, followed by one 0 byte when
// zeroTerminate is set. Surrogate pairs are joined; an unpaired surrogate is
// written as its own three-byte form. A null text converts as an empty one.
std::span<char> utf16zToUtf8(const char16_t* text, bool zeroTerminate);

}  // namespace ostrel::utf16
