#pragma once
// The game's colours as 8-bit pixels read back from a frame, and the comparisons
// the screen tests make on them.

#include <array>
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

// A cell's colour by the power of two of its tile: 0 (empty), 2, 4, ... 4096.
inline constexpr std::array<Rgb, 13> tileColors = {
    emptyCell,        tile2,            tile4,            accent,           rgbOf(0xF59563),
    rgbOf(0xF67C5F),  rgbOf(0xF65E3B),  rgbOf(0xEDCF72),  rgbOf(0xEDCC61),  rgbOf(0xEDC850),
    rgbOf(0xEDC53F),  rgbOf(0xEDC22E),  rgbOf(0x5FDB93),
};

}  // namespace duomerge::screen
