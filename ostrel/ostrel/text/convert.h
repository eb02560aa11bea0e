#pragma once
// Strict conversion of a whole text to a number: the text must be exactly one
// number of the wanted kind, or the result is empty. No surrounding whitespace,
// no trailing characters, no wrap-around out of range. Independent of the C
// locale's decimal point.
//
// Integers: an optional sign ("+" or "-"; "-" not for unsigned) and decimal digits.
// Floats: an optional sign, then a decimal number with an optional fraction and
// exponent ("1", "-2.5", ".5", "3.", "1e-3"), or "inf", "infinity" or "nan" in any
// case. A value too large for the type is refused; one too small for it reads as
// zero (or the nearest subnormal).

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel::convert {

std::optional<std::int32_t> toInt32(std::string_view text);
std::optional<std::uint32_t> toUInt32(std::string_view text);
std::optional<float> toFloat(std::string_view text);
std::optional<double> toDouble(std::string_view text);

}  // namespace ostrel::convert
