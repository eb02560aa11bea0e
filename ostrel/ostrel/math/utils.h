// Small numeric helpers: absolute value, min and max with a fixed NaN rule,
// fractional part, byte-order reversal and degrees to radians.
#pragma once

#include <cmath>
#include <cstdint>

namespace ostrel {

namespace detail {
// An axis index other than 0, 1 or 2 is a programming error: report and abort.
[[noreturn]] void badAxisIndex(int axis) noexcept;
}  // namespace detail

namespace utils {

// Clears the sign bit.
inline float abs(float x) noexcept {
    return std::fabs(x);
}

// Written as comparisons on purpose, not std::min/std::max: when either value
// is NaN the comparison fails and the SECOND argument is returned.
inline float min(float a, float b) noexcept {
    return a < b ? a : b;
}
inline float max(float a, float b) noexcept {
    return a > b ? a : b;
}
inline std::int32_t min(std::int32_t a, std::int32_t b) noexcept {
    return a < b ? a : b;
}
inline std::uint32_t max(std::uint32_t a, std::uint32_t b) noexcept {
    return a > b ? a : b;
}
inline std::uint32_t max(std::uint32_t a, std::uint32_t b, std::uint32_t c) noexcept {
    return max(max(a, b), c);
}

// x minus its integral part, keeping the sign of x: fract(-1.25) is -0.25.
inline float fract(float x) noexcept {
    return x - std::trunc(x);
}

inline std::uint16_t swapEndian16(std::uint16_t x) noexcept {
    return __builtin_bswap16(x);
}
inline std::uint32_t swapEndian32(std::uint32_t x) noexcept {
    return __builtin_bswap32(x);
}

constexpr double pi = 3.141592653589793;

// Computed in double precision, rounded to float once.
inline float degToRad(float degrees) noexcept {
    return static_cast<float>(static_cast<double>(degrees) / 180.0 * pi);
}

}  // namespace utils

}  // namespace ostrel
