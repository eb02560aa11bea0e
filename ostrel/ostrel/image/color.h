// Color4f: the floating-point colour (r, g, b, a), nominally 0 … 1 but never
// clamped except by the conversion to integers.
//
// Conversions to and from the integer pixel Color4 at a bit depth: the
// largest channel value is 2^bitDepth - 1. compare() orders by luminance
// only and truncates, so it is NOT a strict weak ordering and must never be
// used as operator< or as a sorting predicate.
#pragma once

#include <ostrel/math/vector.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>

namespace ostrel {

struct Color4f {
    float r = std::numeric_limits<float>::quiet_NaN();
    float g = std::numeric_limits<float>::quiet_NaN();
    float b = std::numeric_limits<float>::quiet_NaN();
    float a = std::numeric_limits<float>::quiet_NaN();

    constexpr Color4f() noexcept = default;
    // Callers that have only r, g and b pass a = 1.
    constexpr Color4f(float r, float g, float b, float a) noexcept : r(r), g(g), b(b), a(a) {}

    // From 0xRRGGBB; bits 24-31 are ignored and alpha is 1.
    static Color4f fromHex(std::uint32_t rgb) noexcept;

    // Every channel, alpha included, divided by 2^bitDepth - 1.
    static Color4f fromColor4(const Color4& c, unsigned bitDepth) noexcept;

    // Every channel clamped to [0, 1], scaled by 2^bitDepth - 1 and truncated
    // toward zero. A NaN channel becomes 0.
    Color4 toColor4(unsigned bitDepth) const noexcept;

    // Colour channels raised to gamma, or to 1/gamma; alpha is kept.
    Color4f toLinear(float gamma) const noexcept;
    Color4f toGamma(float gamma) const noexcept;

    // src composited over this colour, non-premultiplied alpha.
    Color4f alphaOver(const Color4f& src) const noexcept;

    // The Rec. 709 luminance difference times 100, truncated: negative when
    // this colour is darker, 0 when the luminances differ by less than 0.01.
    // Not a strict ordering (see above).
    int compare(const Color4f& other) const noexcept;

    // The channels in the order b, g, r, a (blue/red exchange).
    constexpr Color4f zyxw() const noexcept { return {b, g, r, a}; }

    friend constexpr bool operator==(const Color4f& x, const Color4f& y) noexcept {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }

    friend constexpr Color4f operator+(const Color4f& x, const Color4f& y) noexcept {
        return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
    }
    friend constexpr Color4f operator-(const Color4f& x, const Color4f& y) noexcept {
        return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
    }
    friend constexpr Color4f operator*(const Color4f& x, float s) noexcept {
        return {x.r * s, x.g * s, x.b * s, x.a * s};
    }
    friend constexpr Color4f operator/(const Color4f& x, float s) noexcept {
        return {x.r / s, x.g / s, x.b / s, x.a / s};
    }
};

static_assert(sizeof(Color4f) == 16 && std::is_standard_layout_v<Color4f>);

namespace interpolation {

inline Color4f lerp(const Color4f& a, const Color4f& b, float t) noexcept {
    return a + (b - a) * t;
}

}  // namespace interpolation

}  // namespace ostrel

// Hash over the four channels. Equal colours hash alike: +0 and -0 compare
// equal and std::hash<float> gives both the same value.
template <>
struct std::hash<ostrel::Color4f> {
    std::size_t operator()(const ostrel::Color4f& c) const noexcept {
        std::size_t seed = 0;
        for (float channel : {c.r, c.g, c.b, c.a}) {
            seed ^= std::hash<float>{}(channel) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        }
        return seed;
    }
};
