// Colour look-up pictures turned into 64³ volumes on the CPU.

#include <corvale/graphics/lut.h>

#include "support/logcapture.h"

#include <vector>

namespace corvale {
namespace {

// Wraps bytes as a single-level 2D picture of w×h. The size, format and type are given separately
// from the data, so they can disagree with it.
TextureBuffer picture(std::vector<std::uint8_t>& bytes, std::uint32_t w, std::uint32_t h, GLenum format,
                      GLenum internalFormat, GLenum type = GL_UNSIGNED_BYTE) {
    TextureBuffer buffer;
    buffer.format = {GL_TEXTURE_2D, format, internalFormat, type, 0, 0};
    buffer.size = {w, h, 1};
    buffer.mipLevels = 1;
    buffer.data = bytes;
    return buffer;
}

class LutTest : public testsupport::LogCapture {};

// A 512×512 picture is 8×8 tiles of 64×64. The tile index row*8+column becomes blue, and x and y
// within the tile become red and green.
TEST_F(LutTest, TilesMapToBlueAndTexelsToRedAndGreen) {
    for (const std::uint32_t n : {3u, 4u}) {
        std::vector<std::uint8_t> bytes(512 * 512 * n, 0);
        // Pixel (65, 0): tile 1 (blue 1), red 1, green 0.
        bytes[65 * n + 0] = 255;
        // Pixel (3 * 64 + 5, 2 * 64 + 7): tile 2 * 8 + 3 = 19, red 5, green 7.
        std::uint8_t* p = &bytes[((2 * 64 + 7) * 512 + 3 * 64 + 5) * n];
        p[0] = 10, p[1] = 20, p[2] = 30;
        if (n == 4) p[3] = 0;  // the source alpha is not used
        const TextureBuffer buffer =
            picture(bytes, 512, 512, n == 3 ? GL_RGB : GL_RGBA, n == 3 ? GL_RGB8 : GL_RGBA8);
        const std::vector<std::uint8_t> volume = lut::fillLUTVolume(buffer);
        ASSERT_EQ(volume.size(), 64u * 64 * 64 * 4);
        // texel(l, k, i) is red l, green k, blue i. The volume stores red fastest at ((i*64 +
        // k)*64 + l)*4.
        auto texel = [&](int l, int k, int i) { return &volume[(((i * 64 + k) * 64) + l) * 4]; };
        EXPECT_EQ(texel(1, 0, 1)[0], 255);
        EXPECT_EQ(texel(1, 0, 1)[1], 0);
        // Output alpha is 255 whatever the source holds; in the four-channel case it was set to 0.
        EXPECT_EQ(texel(1, 0, 1)[3], 255);
        EXPECT_EQ(texel(5, 7, 19)[0], 10);
        EXPECT_EQ(texel(5, 7, 19)[1], 20);
        EXPECT_EQ(texel(5, 7, 19)[2], 30);
        EXPECT_EQ(texel(5, 7, 19)[3], 255);
        EXPECT_EQ(texel(0, 0, 0)[0], 0);
    }
    EXPECT_EQ(takeLog(), "");
}

TEST_F(LutTest, WrongPicturesAreRefusedWithTheirError) {
    const char* size = "[Error] GPUImage LUT size should be 512x512\n";
    const char* format = "[Error] GPUImage LUT should be RGBA8 or RGB8\n";
    struct Case {
        std::uint32_t w, h;
        GLenum format, internalFormat, type;
        std::size_t bytes;
        const char* error;
    };
    // Any size but 512×512, including 0×0, gives the size error. Formats other than 8-bit RGB(A)
    // and data shorter than w*h*channels give the format error.
    const Case cases[] = {
        {256, 256, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 256 * 256 * 3, size},
        {512, 256, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 512 * 256 * 3, size},
        {0, 0, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 0, size},
        {512, 512, GL_RGBA, GL_RGBA16, GL_UNSIGNED_SHORT, 512 * 512 * 8, format},
        {512, 512, GL_RED, GL_R8, GL_UNSIGNED_BYTE, 512 * 512, format},
        {512, 512, GL_RGBA, GL_RGBA8, GL_FLOAT, 512 * 512 * 16, format},
        // Short data: the picture is not all there.
        {512, 512, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 512 * 512 * 3, format},
        {512, 512, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 0, format},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(c.bytes, 7);
        EXPECT_TRUE(lut::fillLUTVolume(picture(bytes, c.w, c.h, c.format, c.internalFormat, c.type)).empty());
        EXPECT_EQ(takeLog(), c.error) << c.w << "x" << c.h << " " << c.internalFormat;
    }
    // A compressed picture has no texels to read.
    std::vector<std::uint8_t> blocks(128 * 128 * 16, 0);
    TextureBuffer compressed = picture(blocks, 512, 512, GL_RGBA, GL_RGBA8);
    // A nonzero block size marks it compressed, which is refused even though the other fields say
    // RGBA8.
    compressed.format.blockSize = 16;
    EXPECT_TRUE(lut::fillLUTVolume(compressed).empty());
    EXPECT_EQ(takeLog(), format);
}

}  // namespace
}  // namespace corvale
