/*
 * Compresses pixel levels into DXT blocks and builds mip levels. compressImage first checks sizes
 * against compressedLevelBytes, then walks the level in 4×4 steps. For each step, extractBlock
 * gathers the block into a 64-byte RGBA buffer, and stb_compress_dxt_block encodes it straight
 * into output. Edge blocks repeat existing pixels through edgePattern. halveLevel does not depend
 * on compression and produces the next smaller level, which a caller can pass back to
 * compressImage.
 */
#include <corvale/core/dxt.h>

#include <ostrel/core/checked.h>

#include <cstring>  // stb_dxt uses memcpy without including it

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

#include <algorithm>

namespace corvale::dxt {

namespace {

// Column or row offsets inside a block that has n (1 to 4) pixels left.
constexpr std::uint8_t edgePattern[5][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 0}, {0, 1, 2, 3}};

}  // namespace

std::optional<std::uint64_t> compressedLevelBytes(std::uint32_t width, std::uint32_t height,
                                                  bool alpha) noexcept {
    // Each axis is rounded up to whole blocks: a 10×6 level gives 3 × 2 = 6 blocks, which is 48
    // bytes as DXT1 or 96 as DXT5. Only the multiplication by the block size can overflow.
    const std::uint64_t blocks = ((std::uint64_t{width} + 3) / 4) * ((std::uint64_t{height} + 3) / 4);
    return ostrel::checkedMul(blocks, std::uint64_t{blockSize(alpha)});
}

void extractBlock(const std::uint8_t* pixels, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                  std::uint32_t height, std::uint32_t bytesPerPixel, std::uint8_t out[64]) noexcept {
    // width - x is the number of columns left, capped at 4 to pick the pattern. With width 10 and
    // x 8 it is 2, so columns 8, 9, 8, 9 are read. x must be below width, or the unsigned
    // subtraction wraps.
    const std::uint8_t* columns = edgePattern[std::min(width - x, 4u)];
    const std::uint8_t* rows = edgePattern[std::min(height - y, 4u)];
    for (int j = 0; j < 4; ++j) {
        const std::size_t row = std::size_t{y} + rows[j];
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t* p = pixels + (row * width + x + columns[i]) * bytesPerPixel;
            std::uint8_t* q = out + (j * 4 + i) * 4;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = bytesPerPixel == 4 ? p[3] : 255;
        }
    }
}

std::size_t compressImage(std::span<std::uint8_t> output, std::span<const std::uint8_t> pixels,
                          std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel,
                          bool alpha) noexcept {
    if (width == 0 || height == 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) return 0;
    const auto needed = compressedLevelBytes(width, height, alpha);
    // width × height of two 32-bit values always fits in 64 bits, so only the factor bytesPerPixel
    // needs the checked multiplication.
    const auto available = ostrel::checkedMul(std::uint64_t{width} * height, std::uint64_t{bytesPerPixel});
    if (!needed || !available || *needed > output.size() || *available > pixels.size()) return 0;
    const std::uint32_t size = blockSize(alpha);
    std::uint8_t* out = output.data();
    std::uint8_t block[64];
    for (std::uint32_t y = 0; y < height; y += 4) {
        for (std::uint32_t x = 0; x < width; x += 4) {
            extractBlock(pixels.data(), x, y, width, height, bytesPerPixel, block);
            stb_compress_dxt_block(out, block, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
            out += size;
        }
    }
    return static_cast<std::size_t>(*needed);
}

void halveLevel(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                std::uint32_t bytesPerPixel, std::uint8_t* output) noexcept {
    const std::uint32_t w = std::max(1u, width / 2);
    const std::uint32_t h = std::max(1u, height / 2);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::size_t y0 = std::size_t{y} * 2;
        // An odd height drops its last row: height 5 gives output rows from source rows 0–1 and
        // 2–3. With height 1, y1 falls back to y0, so row 0 is averaged with itself.
        const std::size_t y1 = y0 + 1 < height ? y0 + 1 : y0;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t x0 = std::size_t{x} * 2;
            const std::size_t x1 = x0 + 1 < width ? x0 + 1 : x0;
            for (std::uint32_t c = 0; c < bytesPerPixel; ++c) {
                const unsigned sum = pixels[(y0 * width + x0) * bytesPerPixel + c] +
                                     pixels[(y0 * width + x1) * bytesPerPixel + c] +
                                     pixels[(y1 * width + x0) * bytesPerPixel + c] +
                                     pixels[(y1 * width + x1) * bytesPerPixel + c];
                output[(std::size_t{y} * w + x) * bytesPerPixel + c] =
                    static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
}

}  // namespace corvale::dxt
