#pragma once
// The game's colours as 8-bit pixels read back from a frame, and the comparisons
// the screen tests make on them.

#include <cstdint>
#include <cstdlib>
#include <ostream>

namespace duomerge::screen {

struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr Rgb rgbOf(std::uint32_t hex) {
    return {int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF)};
}

inline bool within(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Equal but for the rounding of blending and of the display.
inline bool near(Rgb a, Rgb b) {
    return within(a, b, 3);
}

inline constexpr Rgb background = rgbOf(0xBBADA0);
inline constexpr Rgb emptyCell = rgbOf(0xCDC0B4);
inline constexpr Rgb tile2 = rgbOf(0xEEE4DA);
inline constexpr Rgb tile4 = rgbOf(0xEDE0C8);
inline constexpr Rgb white = rgbOf(0xFFFFFF);
inline constexpr Rgb accent = rgbOf(0xF2B179);
inline constexpr Rgb darkDigits = rgbOf(0x776E65);

}  // namespace duomerge::screen
