#pragma once
// The limits every image reader checks before it allocates anything whose size
// comes from a file: width, height, pixel count, byte count and frame count.
// A header that asks for more is refused with the reader's error text instead
// of an allocation of whatever size the file names.
//
// The defaults suit real assets; tests and fuzzers pass smaller ones.

#include <ostrel/core/checked.h>

#include <cstdint>
#include <optional>

namespace ostrel {

struct DecodeLimits {
    std::uint32_t maxWidth = 32768;
    std::uint32_t maxHeight = 32768;
    std::uint64_t maxPixels = std::uint64_t{1} << 28;
    std::uint64_t maxBytes = std::uint64_t{1} << 30;
    std::uint32_t maxFrames = 1024;

    // The byte count of a width × height image of pixelSize bytes per pixel, or
    // empty when a limit refuses it. Zero sizes are allowed here; readers that
    // cannot use them refuse them themselves.
    constexpr std::optional<std::uint64_t> imageBytes(std::uint64_t width, std::uint64_t height,
                                                      std::uint64_t pixelSize) const noexcept {
        if (width > maxWidth || height > maxHeight) return std::nullopt;
        const auto pixels = checkedMul(width, height);
        if (!pixels || *pixels > maxPixels) return std::nullopt;
        const auto bytes = checkedMul(*pixels, pixelSize);
        if (!bytes || *bytes > maxBytes) return std::nullopt;
        return bytes;
    }

    // A work buffer of count elements of elementSize bytes, or empty when refused.
    constexpr std::optional<std::uint64_t> bufferBytes(std::uint64_t count,
                                                       std::uint64_t elementSize) const noexcept {
        const auto bytes = checkedMul(count, elementSize);
        if (!bytes || *bytes > maxBytes) return std::nullopt;
        return bytes;
    }
};

}  // namespace ostrel
