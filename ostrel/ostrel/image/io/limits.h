#pragma once
// The sizes every image reader accepts from a file. Files are outside data: a reader
// checks the sizes it reads against these limits (with checked arithmetic) before it
// allocates anything for them, and refuses a larger image with its own error text.

#include <cstdint>

#include <ostrel/core/checked.h>

namespace ostrel::image::limits {

// Widest and tallest image.
inline constexpr std::uint64_t maxWidth = 1u << 20;
inline constexpr std::uint64_t maxHeight = 1u << 20;
// Most pixels of one image (or one frame).
inline constexpr std::uint64_t maxPixels = std::uint64_t{1} << 28;
// Most bytes of decoded pixel data, all frames together.
inline constexpr std::uint64_t maxBytes = std::uint64_t{1} << 30;
// Most frames of an animated image.
inline constexpr std::uint64_t maxFrames = 1024;

// Whether an image of width × height pixels of bytesPerPixel bytes, in `frames`
// frames, stays within the limits. Every product is checked.
constexpr bool fits(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel,
                    std::uint64_t frames = 1) noexcept {
    if (width > maxWidth || height > maxHeight || frames > maxFrames) return false;
    std::uint64_t pixels = 0, bytes = 0, total = 0;
    if (!checkedMul(width, height, pixels) || pixels > maxPixels) return false;
    if (!checkedMul(pixels, bytesPerPixel, bytes) || !checkedMul(bytes, frames, total)) return false;
    return total <= maxBytes;
}

}  // namespace ostrel::image::limits
