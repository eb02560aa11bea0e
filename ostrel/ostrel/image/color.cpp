/*
 * Implements the Color4f conversions declared in color.h: integer channels are divided by, or
 * scaled to, 2^bitDepth - 1 as channelMax gives it; gamma changes only the colour channels;
 * alphaOver composites with non-premultiplied alpha; compare subtracts Rec. 709 luminances.
 */
#include <ostrel/image/color.h>

#include <ostrel/core/numeric.h>

#include <cmath>

namespace ostrel {

namespace {

// 2^bitDepth - 1 as an unsigned 32-bit power: depths of 32 and more wrap to
// 0xFFFFFFFF, as the 32-bit power 2^bitDepth wraps to 0.
float channelMax(unsigned bitDepth) noexcept {
    // The guard keeps the shift below 32, since shifting a 32-bit value by 32 or more is undefined
    // in C++. For example, depth 8 gives power 256 and max 255, and depth 32 gives power 0, which
    // wraps to 0xFFFFFFFF.
    const std::uint32_t power = bitDepth >= 32 ? 0u : (std::uint32_t(1) << bitDepth);
    return static_cast<float>(power - 1u);
}

float clamp01(float x) noexcept {
    // A NaN fails both comparisons and comes back unchanged, so toColor4 leaves NaN to
    // saturatingCast.
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

float luminance(const Color4f& c) noexcept {
    return (0.2126f * c.r + 0.7152f * c.g) + 0.0722f * c.b;
}

}  // namespace

Color4f Color4f::fromHex(std::uint32_t rgb) noexcept {
    // For example, 0x336699 gives 51/255 = 0.2, 102/255 = 0.4 and 153/255 = 0.6.
    return {static_cast<float>((rgb >> 16) & 0xFFu) / 255.0f, static_cast<float>((rgb >> 8) & 0xFFu) / 255.0f,
            static_cast<float>(rgb & 0xFFu) / 255.0f, 1.0f};
}

Color4f Color4f::fromColor4(const Color4& c, unsigned bitDepth) noexcept {
    const float max = channelMax(bitDepth);
    return {static_cast<float>(c.x) / max, static_cast<float>(c.y) / max, static_cast<float>(c.z) / max,
            static_cast<float>(c.w) / max};
}

Color4 Color4f::toColor4(unsigned bitDepth) const noexcept {
    const float max = channelMax(bitDepth);
    return Color4(
        saturatingCast<std::uint16_t>(clamp01(r) * max), saturatingCast<std::uint16_t>(clamp01(g) * max),
        saturatingCast<std::uint16_t>(clamp01(b) * max), saturatingCast<std::uint16_t>(clamp01(a) * max));
}

Color4f Color4f::toLinear(float gamma) const noexcept {
    return {std::pow(r, gamma), std::pow(g, gamma), std::pow(b, gamma), a};
}

Color4f Color4f::toGamma(float gamma) const noexcept {
    const float inverse = 1.0f / gamma;
    return {std::pow(r, inverse), std::pow(g, inverse), std::pow(b, inverse), a};
}

Color4f Color4f::alphaOver(const Color4f& src) const noexcept {
    const Color4f& dst = *this;
    // For example, src.a 0.5 over dst.a 1 gives 0.5·1 + 0.5 = 1. The result is 0 only when both
    // colours are fully transparent, and that case returns transparent black instead of dividing
    // by zero.
    const float alpha = (1.0f - src.a) * dst.a + src.a;
    if (alpha == 0.0f) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    // Each side is weighted by its alpha, and the sum is divided by the result alpha to undo the
    // weighting. The a channel this produces is replaced on the next line.
    Color4f result = (src * src.a + dst * dst.a * (1.0f - src.a)) / alpha;
    result.a = alpha;
    return result;
}

int Color4f::compare(const Color4f& other) const noexcept {
    // Saturating: a NaN difference compares as 0 instead of being undefined.
    return saturatingCast<int>((luminance(*this) - luminance(other)) * 100.0f);
}

}  // namespace ostrel
