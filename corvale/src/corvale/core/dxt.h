#pragma once
// DXT (S3TC) compression of 8-bit RGB and RGBA pixels with stb_dxt in its
// high-quality mode: DXT1/BC1 (8 bytes per 4×4 block, colour only) and
// DXT5/BC3 (16 bytes per block, an alpha block then a colour block).
//
// A level of width w and height h takes ceil(w/4) × ceil(h/4) blocks, row of
// blocks by row of blocks from the top. A block that passes the right or
// bottom edge repeats the pixels that exist (offsets 0000, 0101, 0120 for 1, 2
// or 3 remaining columns or rows) instead of reading outside the level.
// Pixels are tight rows of 3 or 4 bytes; sizes are checked before anything is
// read or written.

#include <cstdint>
#include <optional>
#include <span>

namespace corvale::dxt {

inline constexpr std::uint32_t dxt1BlockSize = 8;
inline constexpr std::uint32_t dxt5BlockSize = 16;

inline constexpr std::uint32_t blockSize(bool alpha) noexcept {
    return alpha ? dxt5BlockSize : dxt1BlockSize;
}

// The bytes of one compressed level; empty when the count does not fit in 64 bits.
std::optional<std::uint64_t> compressedLevelBytes(std::uint32_t width, std::uint32_t height,
                                                  bool alpha) noexcept;

// Copies the block whose top-left pixel is (x, y) into out as 16 RGBA pixels,
// row by row; a 3-byte pixel gets alpha 255. (x, y) must lie inside the level.
void extractBlock(const std::uint8_t* pixels, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                  std::uint32_t height, std::uint32_t bytesPerPixel, std::uint8_t out[64]) noexcept;

// Compresses one level of width × height pixels of bytesPerPixel (3 or 4)
// bytes into output; DXT5 with alpha, else DXT1. Returns the bytes written:
// 0 for an empty level, and 0 (nothing written) when bytesPerPixel is not 3
// or 4, pixels holds fewer than width × height pixels or output is smaller
// than compressedLevelBytes.
std::size_t compressImage(std::span<std::uint8_t> output, std::span<const std::uint8_t> pixels,
                          std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel,
                          bool alpha) noexcept;

// The next level of a mip chain by a 2×2 box filter, channel by channel:
// (a + b + c + d + 2) div 4, a tap past the right or bottom edge replaced by
// the one inside; output is max(1, width / 2) × max(1, height / 2) pixels.
// The sizes are the caller's to check.
void halveLevel(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                std::uint32_t bytesPerPixel, std::uint8_t* output) noexcept;

}  // namespace corvale::dxt
