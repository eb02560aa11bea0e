// The image view over a texture buffer.
#include <corvale/resource/textureimage.h>

#include <gtest/gtest.h>

#include <vector>

namespace corvale {
namespace {

// Every test builds its buffer here: a single-level 2D buffer of w × h pixels with depth 0. Its
// data is the caller's vector, so the view reads and writes those bytes in place, and a test can
// inspect them after each write.
TextureBuffer bufferOf(GLenum format, GLenum internalFormat, GLenum type, std::uint32_t w, std::uint32_t h,
                       std::vector<std::uint8_t>& bytes) {
    return {{GL_TEXTURE_2D, format, internalFormat, type, 0, 0}, {w, h, 0}, 1, bytes};
}

TEST(TextureImageTest, FormatsReadAsTheirPixelFormat) {
    struct Case {
        GLenum format, internalFormat, type;
        std::vector<std::uint8_t> bytes;  // one pixel
        std::uint32_t pixelFormat, bitDepth, channels;
        ostrel::Color4 pixel;
    };
    // Sixteen-bit values are stored high byte first: {0x12, 0x34} reads as 0x1234, and the RGBA16
    // alpha bytes {1, 0} read as 256. One channel is spread over red, green and blue with opaque
    // alpha. Two channels read as grey and alpha, so {7, 9} gives {7, 7, 7, 9}. The expected
    // pixelFormat values run 0 to 7 in table order.
    const Case cases[] = {
        {GL_RED, GL_R8, GL_UNSIGNED_BYTE, {100}, 0, 8, 1, {100, 100, 100, 255}},
        {GL_RG, GL_RG8, GL_UNSIGNED_BYTE, {7, 9}, 1, 8, 2, {7, 7, 7, 9}},
        {GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, {1, 2, 3}, 2, 8, 3, {1, 2, 3, 255}},
        {GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, {1, 2, 3, 4}, 3, 8, 4, {1, 2, 3, 4}},
        {GL_RED, GL_R16, GL_UNSIGNED_SHORT, {0x12, 0x34}, 4, 16, 1, {0x1234, 0x1234, 0x1234, 0xFFFF}},
        {GL_RG, GL_RG16, GL_UNSIGNED_SHORT, {0x12, 0x34, 0, 9}, 5, 16, 2, {0x1234, 0x1234, 0x1234, 9}},
        {GL_RGB, GL_RGB16, GL_UNSIGNED_SHORT, {0, 1, 0, 2, 0, 3}, 6, 16, 3, {1, 2, 3, 0xFFFF}},
        {GL_RGBA, GL_RGBA16, GL_UNSIGNED_SHORT, {0, 1, 0, 2, 0, 3, 1, 0}, 7, 16, 4, {1, 2, 3, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        // A writable copy is needed because the view writes into it and the last check compares it
        // with the untouched case bytes.
        std::vector<std::uint8_t> bytes = c.bytes;
        const TextureBuffer buffer = bufferOf(c.format, c.internalFormat, c.type, 1, 1, bytes);
        TextureImage view(buffer);
        EXPECT_EQ(view.pixelFormat(), c.pixelFormat);
        EXPECT_EQ(view.bitDepth(), c.bitDepth);
        EXPECT_EQ(view.channels(), c.channels);
        EXPECT_EQ(view.getPixel(0, 0), c.pixel);
        const ostrel::Color4f colour = view.pixelColor(0, 0);
        // The float colour must equal the integer pixel scaled by the format's bit depth.
        EXPECT_EQ(colour, ostrel::Color4f::fromColor4(c.pixel, c.bitDepth));
        // Writing the colour back leaves the bytes as they were.
        view.setPixelColor(colour, 0, 0);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(TextureImageTest, ClampedReadsIgnoredWrites) {
    std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const TextureBuffer buffer = bufferOf(GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 2, 2, bytes);
    TextureImage view(buffer);
    // Reads clamp out-of-range coordinates: (5, -1) becomes (1, 0), the second pixel of the top
    // row, bytes 4 to 6, with alpha filled in as 255.
    EXPECT_EQ(view.getPixel(5, -1), ostrel::Color4(4, 5, 6, 255));
    const std::vector<std::uint8_t> before = bytes;
    // Writes outside the 2×2 area, whether past the right edge or above the top, change no byte.
    view.setPixel(ostrel::Color4(99, 99, 99, 99), 2, 0);
    view.setPixel(ostrel::Color4(99, 99, 99, 99), 0, -1);
    EXPECT_EQ(bytes, before);
    // The last pixel takes the last three bytes. RGB has no alpha byte, so 23 is dropped.
    view.setPixel(ostrel::Color4(20, 21, 22, 23), 1, 1);
    EXPECT_EQ(std::vector(bytes.end() - 3, bytes.end()), (std::vector<std::uint8_t>{20, 21, 22}));
    // data() points at the caller's storage, not at a copy.
    EXPECT_EQ(view.data().data(), bytes.data());
}

TEST(TextureImageTest, GreyAlphaWritesRedAndAlpha) {
    std::vector<std::uint8_t> bytes(2);
    const TextureBuffer buffer = bufferOf(GL_RG, GL_RG8, GL_UNSIGNED_BYTE, 1, 1, bytes);
    TextureImage view(buffer);
    // A two-channel write keeps red as grey plus alpha; green 20 and blue 30 are dropped.
    view.setPixel(ostrel::Color4(10, 20, 30, 40), 0, 0);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{10, 40}));
}

TEST(TextureImageTest, FloatPixelsAsTheyAre) {
    std::vector<std::uint8_t> bytes(16);
    const TextureBuffer buffer = bufferOf(GL_RGBA, GL_RGBA32F, GL_FLOAT, 1, 1, bytes);
    TextureImage view(buffer);
    EXPECT_EQ(view.pixelFormat(), 8u);
    // Float pixels keep values outside 0 to 1 as written.
    view.setPixelColor({2.5f, -1.0f, 0.25f, 1.0f}, 0, 0);
    EXPECT_EQ(view.pixelColor(0, 0), ostrel::Color4f(2.5f, -1.0f, 0.25f, 1.0f));
    // Integer reads of a float pixel are 16-bit and clamped: 2.5 gives 65535 and -1.0 gives 0. For
    // 0.25, 0.25 × 65535 = 16383.75 is truncated to 16383.
    EXPECT_EQ(view.getPixel(0, 0), ostrel::Color4(65535, 0, 16383, 65535));
}

TEST(TextureImageTest, ShortOrCompressedBuffersHaveNoPixels) {
    std::vector<std::uint8_t> bytes(11, 1);  // a 2×2 RGB8 buffer needs 12
    const TextureBuffer shortBuffer = bufferOf(GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 2, 2, bytes);
    TextureImage view(shortBuffer);
    // The buffer is one byte short of 2 × 2 × 3, and it has no pixels at all. Reads give
    // transparent black, and the write at (0, 0) is ignored even though its bytes exist.
    EXPECT_EQ(view.getPixel(1, 1), ostrel::Color4(0, 0, 0, 0));
    view.setPixel(ostrel::Color4(9, 9, 9, 9), 0, 0);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(11, 1));

    // The copy keeps the same bytes. Only the format changes, to a block-compressed one that the
    // view reports but never reads as pixels.
    TextureBuffer compressed = shortBuffer;
    compressed.format = {GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 16, 0};
    TextureImage blocks(compressed);
    EXPECT_EQ(blocks.pixelFormat(), 3u);
    EXPECT_EQ(blocks.getPixel(0, 0), ostrel::Color4(0, 0, 0, 0));
}

TEST(TextureImageTest, NeitherCopiesNorFrees) {
    std::vector<std::uint8_t> bytes(4, 5);
    const TextureBuffer buffer = bufferOf(GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 1, 1, bytes);
    TextureImage view(buffer);
    // The view makes no new images: both duplication and a same-format image come back null.
    EXPECT_EQ(view.dup(), nullptr);
    EXPECT_EQ(view.createSameFormat(2, 2), nullptr);
    // free() leaves the caller's bytes alone, so a later read still sees them.
    view.free();
    EXPECT_EQ(view.getPixel(0, 0), ostrel::Color4(5, 5, 5, 5));
}

}  // namespace
}  // namespace corvale
