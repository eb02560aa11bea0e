// DXT compression against stb_dxt called directly on the same blocks.

#include <corvale/core/dxt.h>

#include <stb/stb_dxt.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace corvale {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes randomPixels(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() >> 24);
    return bytes;
}

// The reference, written out from the block layout: blocks row by row, each
// block's pixels at the offsets of the edge patterns, alpha 255 for RGB.
Bytes referenceLevel(const Bytes& pixels, std::uint32_t w, std::uint32_t h, std::uint32_t bpp, bool alpha) {
    static const int pattern[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 0}, {0, 1, 2, 3}};
    Bytes out;
    for (std::uint32_t by = 0; by < h; by += 4)
        for (std::uint32_t bx = 0; bx < w; bx += 4) {
            unsigned char block[64];
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const std::uint32_t x = bx + pattern[std::min(w - bx, 4u)][i];
                    const std::uint32_t y = by + pattern[std::min(h - by, 4u)][j];
                    for (std::uint32_t c = 0; c < 4; ++c)
                        block[(j * 4 + i) * 4 + c] = c < bpp ? pixels[(y * w + x) * bpp + c] : 255;
                }
            unsigned char encoded[16];
            stb_compress_dxt_block(encoded, block, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
            out.insert(out.end(), encoded, encoded + (alpha ? 16 : 8));
        }
    return out;
}

TEST(Dxt, EveryLevelSizeMatchesStbDxtOnTheSameBlocks) {
    for (const bool alpha : {false, true}) {
        const std::uint32_t bpp = alpha ? 4 : 3;
        for (std::uint32_t w = 1; w <= 9; ++w)
            for (std::uint32_t h = 1; h <= 9; ++h) {
                const Bytes pixels = randomPixels(std::size_t{w} * h * bpp, w * 31 + h);
                const Bytes expected = referenceLevel(pixels, w, h, bpp, alpha);
                ASSERT_EQ(dxt::compressedLevelBytes(w, h, alpha), expected.size());
                Bytes out(expected.size() + 8, 0xAB);
                EXPECT_EQ(dxt::compressImage(out, pixels, w, h, bpp, alpha), expected.size());
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()))
                    << w << "x" << h << " " << alpha;
                // Nothing beyond the level is written.
                EXPECT_EQ(out[expected.size()], 0xAB);
            }
    }
}

TEST(Dxt, SmallAndOddLevels) {
    // 1×1 RGBA: one DXT5 block of the pixel repeated 16 times.
    const Bytes pixel = {200, 100, 50, 25};
    Bytes block;
    for (int i = 0; i < 16; ++i) block.insert(block.end(), pixel.begin(), pixel.end());
    unsigned char expected[16];
    stb_compress_dxt_block(expected, block.data(), 1, STB_DXT_HIGHQUAL);
    Bytes out(16);
    ASSERT_EQ(dxt::compressImage(out, pixel, 1, 1, 4, true), 16u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected));

    // 5×3 RGB: 2 × 1 blocks of 8 bytes.
    EXPECT_EQ(dxt::compressedLevelBytes(5, 3, false), 16u);
    Bytes five(16);
    EXPECT_EQ(dxt::compressImage(five, randomPixels(45, 1), 5, 3, 3, false), 16u);

    // 256×64 RGBA with a chain: 9 levels of 1024, 256, 64, 16, 4, 2, 1, 1, 1 blocks.
    const std::uint64_t blocks[9] = {1024, 256, 64, 16, 4, 2, 1, 1, 1};
    for (std::uint32_t l = 0; l < 9; ++l)
        EXPECT_EQ(dxt::compressedLevelBytes(std::max(1u, 256u >> l), std::max(1u, 64u >> l), true),
                  blocks[l] * 16);
}

TEST(Dxt, HostileArgumentsWriteNothing) {
    Bytes out(64, 0xCD);
    const Bytes pixels = randomPixels(4 * 4 * 4, 7);
    struct Case {
        std::uint32_t w, h, bpp;
        std::size_t pixelBytes, outBytes;
    };
    const Case cases[] = {
        {0, 4, 4, 64, 64},  // empty level
        {4, 0, 4, 64, 64},  // empty level
        {4, 4, 2, 64, 64},  // not RGB or RGBA
        {4, 4, 4, 63, 64},  // short pixels
        {8, 8, 4, 64, 64},  // pixels for 4×4 only
        {4, 4, 4, 64, 15},  // output smaller than one block
        {0xFFFFFFFFu, 0xFFFFFFFFu, 4, 64, 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dxt::compressImage(std::span(out).first(c.outBytes), std::span(pixels).first(c.pixelBytes),
                                     c.w, c.h, c.bpp, true),
                  0u)
            << c.w << "x" << c.h << " " << c.bpp;
        EXPECT_EQ(out, Bytes(64, 0xCD));
    }
}

TEST(Dxt, HalvingAveragesTwoByTwoAndKeepsEdges) {
    // 2×2 with rounding: (1 + 2 + 2 + 2 + 2) div 4 = 2.
    Bytes one(1);
    dxt::halveLevel(Bytes{1, 2, 2, 2}.data(), 2, 2, 1, one.data());
    EXPECT_EQ(one[0], 2);
    // 1×8 → 1×4: both horizontal taps in column 0, rows averaged in pairs.
    const Bytes column = {0, 10, 20, 40, 100, 101, 255, 255};
    Bytes four(4);
    dxt::halveLevel(column.data(), 1, 8, 1, four.data());
    EXPECT_EQ(four, (Bytes{5, 30, 101, 255}));
    // 5 → 2: the last column is dropped. RGB channels stay apart.
    const Bytes row = {10, 0, 0, 20, 0, 0, 30, 3, 0, 40, 5, 0, 250, 250, 250};
    Bytes two(6);
    dxt::halveLevel(row.data(), 5, 1, 3, two.data());
    EXPECT_EQ(two, (Bytes{15, 0, 0, 35, 4, 0}));
}

}  // namespace
}  // namespace corvale
