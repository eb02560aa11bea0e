// The DDS reader on files our own writer makes.
#include <corvale/resource/dds.h>

#include "support/dds_writer.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <numeric>

// The cases name only the header fields that matter to them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvale {
namespace {

using testsupport::DdsSpec;

// One TextureBuffer is shared by each test's cases. TearDown frees it, so a test stopped by a
// failed ASSERT still releases what was loaded.
class DdsTest : public testsupport::LogCapture {
protected:
    void TearDown() override {
        freeTextureBufferData(buffer);
        LogCapture::TearDown();
    }
    // Parses the bytes as a DDS stream into buffer, using default DecodeLimits unless a limit is
    // given.
    bool load(const std::vector<std::uint8_t>& file, const ostrel::DecodeLimits& limits = {}) {
        ostrel::ArrayStream stream(file);
        return dds::loadDDS(stream, buffer, limits);
    }
    TextureBuffer buffer;
};

TEST_F(DdsTest, FourCCsAndBitCounts) {
    struct Case {
        DdsSpec spec;
        GLenum internalFormat;
        std::uint32_t blockSize;
    };
    // Block-compressed formats report 8 or 16 bytes per block, and uncompressed ones report 0.
    // pixelFlags 0x40 picks an uncompressed format by bit count alone, from 8 giving GL_R8 up to
    // 32 giving GL_RGBA8.
    const Case cases[] = {
        {{.fourCC = dds::fourCC("DXT1")}, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8},
        {{.fourCC = dds::fourCC("DXT3")}, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16},
        {{.fourCC = dds::fourCC("DXT5")}, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16},
        {{.fourCC = dds::fourCC("ATI1")}, GL_COMPRESSED_RED_RGTC1, 8},
        {{.fourCC = dds::fourCC("BC5S")}, GL_COMPRESSED_SIGNED_RG_RGTC2, 16},
        {{.fourCC = 113}, GL_RGBA16F, 0},
        {{.fourCC = 116}, GL_RGBA32F, 0},
        {{.dx10Format = 98}, GL_COMPRESSED_RGBA_BPTC_UNORM, 16},
        {{.dx10Format = 80}, GL_COMPRESSED_RED_RGTC1, 8},
        {{.pixelFlags = 0x40, .rgbBitCount = 8}, GL_R8, 0},
        {{.pixelFlags = 0x40, .rgbBitCount = 16}, GL_RG8, 0},
        {{.pixelFlags = 0x40, .rgbBitCount = 24}, GL_RGB8, 0},
        {{.pixelFlags = 0x40, .rgbBitCount = 32}, GL_RGBA8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.internalFormat);
        ASSERT_TRUE(load(testsupport::writeDds(c.spec)));
        EXPECT_EQ(buffer.format.internalFormat, c.internalFormat);
        EXPECT_EQ(buffer.format.blockSize, c.blockSize);
        EXPECT_EQ(buffer.format.target, GLenum{GL_TEXTURE_2D});
        EXPECT_EQ(buffer.mipLevels, 1u);
        // Freed before the next case, since load writes into the same buffer.
        freeTextureBufferData(buffer);
    }
    EXPECT_EQ(takeLog(), "");
}

TEST_F(DdsTest, Refusals) {
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    struct Case {
        std::vector<std::uint8_t> file;
        std::string log;
    };
    const std::string unsupported =
        "[Warning] Unsupported DXGIFormat\n[Error] loadDDS error: unsupported resource format\n";
    // Three bytes cannot hold the 4-byte magic word, which gives a different message from the PNG
    // signature, whose magic is read but wrong. caps2 0x200 without face bits is an incomplete
    // cube map. A width of 0 or 70000, or a volume of depth 0, is an invalid dimension.
    const Case cases[] = {
        {{'D', 'D', 'S'}, "[Error] loadDDS error: not a DDS file or corrupt data\n"},
        {png, "[Error] loadDDS error: not a DDS file\n"},
        {testsupport::writeDds({.fourCC = 36}), unsupported},
        {testsupport::writeDds({.fourCC = dds::fourCC("RGBG")}), unsupported},
        {testsupport::writeDds({.fourCC = 114}), unsupported},
        {testsupport::writeDds({.pixelFlags = 0x20000, .rgbBitCount = 8}), unsupported},  // luminance
        {testsupport::writeDds({.pixelFlags = 0x40, .rgbBitCount = 12}), unsupported},
        {testsupport::writeDds({.fourCC = dds::fourCC("DXT1"), .caps2 = 0x200}),
         "[Error] loadDDS error: incomplete cubemaps are not supported\n"},
        {testsupport::writeDds({.width = 0, .fourCC = dds::fourCC("DXT1")}),
         "[Error] loadDDS error: invalid dimensions\n"},
        {testsupport::writeDds({.width = 70000, .fourCC = dds::fourCC("DXT1")}),
         "[Error] loadDDS error: invalid dimensions\n"},
        {testsupport::writeDds({.depth = 0, .fourCC = dds::fourCC("DXT1"), .caps2 = 0x200000}),
         "[Error] loadDDS error: invalid dimensions\n"},
    };
    for (const Case& c : cases) {
        // 77 is a marker: a refused load must leave mipLevels as it was and data empty.
        buffer.mipLevels = 77;
        EXPECT_FALSE(load(c.file));
        EXPECT_EQ(takeLog(), c.log);
        EXPECT_EQ(buffer.mipLevels, 77u);
        EXPECT_TRUE(buffer.data.empty());
    }
}

TEST_F(DdsTest, TargetsSizesAndLevels) {
    std::vector<std::uint8_t> payload(100);
    std::iota(payload.begin(), payload.end(), 0);
    const auto dxt1 = dds::fourCC("DXT1");
    // Without the volume flag 0x200000, depth 16 is ignored and the size's depth stays 0. The 100
    // payload bytes come through unchanged.
    ASSERT_TRUE(
        load(testsupport::writeDds({.depth = 16, .mipCount = 3, .fourCC = dxt1, .payload = payload})));
    EXPECT_EQ(buffer.size, (TextureSize{4, 4, 0}));  // not a volume: depth ignored
    EXPECT_EQ(buffer.mipLevels, 3u);
    EXPECT_EQ(std::vector(buffer.data.begin(), buffer.data.end()), payload);
    freeTextureBufferData(buffer);

    // With caps2 0x200000, the same depth yields a GL_TEXTURE_3D of 32×16×16.
    ASSERT_TRUE(load(testsupport::writeDds(
        {.width = 32, .height = 16, .depth = 16, .pixelFlags = 0x40, .rgbBitCount = 32, .caps2 = 0x200000})));
    EXPECT_EQ(buffer.format.target, GLenum{GL_TEXTURE_3D});
    EXPECT_EQ(buffer.size, (TextureSize{32, 16, 16}));
    freeTextureBufferData(buffer);

    // 0x200 together with all face bits 0xFC00 yields a cube map with every face.
    ASSERT_TRUE(load(testsupport::writeDds({.fourCC = dxt1, .caps2 = 0x200 | 0xFC00})));
    EXPECT_EQ(buffer.format.target, GLenum{GL_TEXTURE_CUBE_MAP});
    EXPECT_EQ(buffer.format.cubeFaces, allCubeFaces);
    freeTextureBufferData(buffer);

    // The count word without its flag, a zero count and a count beyond the chain.
    DdsSpec unflagged{.fourCC = dxt1};
    std::vector<std::uint8_t> file = testsupport::writeDds(unflagged);
    // Offset 28 follows the 4 magic bytes and six header words: size, flags, height, width, pitch
    // and depth.
    file[28] = 5;  // mip count word, flag 0x20000 not set
    ASSERT_TRUE(load(file));
    EXPECT_EQ(buffer.mipLevels, 1u);
    freeTextureBufferData(buffer);
    // Byte 10 is the third byte of the little-endian flags word at offset 8, so 0x02 there sets
    // bit 0x20000.
    file[10] |= 0x02;  // set the flag
    file[28] = 0;
    ASSERT_TRUE(load(file));
    EXPECT_EQ(buffer.mipLevels, 1u);
    freeTextureBufferData(buffer);
    file[28] = 40;
    ASSERT_TRUE(load(file));
    // A count of 40 is cut to the chain a 4×4 image has, sizes 4, 2 and 1. A flagged count of 0
    // above still gives one level.
    EXPECT_EQ(buffer.mipLevels, 3u);  // 4×4: 4, 2, 1
    EXPECT_EQ(takeLog(), "");
}

// Most tools write uncompressed data in the A8R8G8B8 and R8G8B8 layouts, whose
// masks put red in the third byte: such data goes to OpenGL as BGR(A) so red
// and blue keep their places; data with the red mask in the first byte (or no
// masks at all) stays R, G, B(, A).
TEST_F(DdsTest, ByteOrderOfUncompressedDataFollowsTheRedMask) {
    struct Case {
        std::uint32_t bits;
        std::uint32_t masks[4];
        GLenum format, internalFormat;
    };
    // Only the red mask decides the layout. Red in the third byte (0x00FF0000) gives GL_BGR or
    // GL_BGRA, while red in the first byte, or all masks zero, keeps GL_RGB or GL_RGBA. A 32-bit
    // layout without an alpha mask is still GL_RGBA8.
    const Case cases[] = {
        {32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, GL_BGRA, GL_RGBA8},
        {32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, GL_BGRA, GL_RGBA8},
        {32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, GL_RGBA, GL_RGBA8},
        {32, {0, 0, 0, 0}, GL_RGBA, GL_RGBA8},
        {24, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, GL_BGR, GL_RGB8},
        {24, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, GL_RGB, GL_RGB8},
        {24, {0, 0, 0, 0}, GL_RGB, GL_RGB8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, red mask " << c.masks[0]);
        DdsSpec spec{.pixelFlags = 0x40, .rgbBitCount = c.bits};
        // The masks go red, green, blue, alpha into the spec's array.
        std::copy(std::begin(c.masks), std::end(c.masks), spec.masks);
        ASSERT_TRUE(load(testsupport::writeDds(spec)));
        EXPECT_EQ(buffer.format.format, c.format);
        EXPECT_EQ(buffer.format.internalFormat, c.internalFormat);
        EXPECT_EQ(buffer.format.pixelType, GLenum{GL_UNSIGNED_BYTE});
        freeTextureBufferData(buffer);
    }
    EXPECT_EQ(takeLog(), "");
}

TEST_F(DdsTest, DataBeyondTheLimitIsRefusedBeforeAllocation) {
    ostrel::DecodeLimits small;
    small.maxBytes = 64;
    // The 65-byte payload is one byte over maxBytes 64.
    EXPECT_FALSE(
        load(testsupport::writeDds({.fourCC = dds::fourCC("DXT1"), .payload = std::vector<std::uint8_t>(65)}),
             small));
    EXPECT_EQ(takeLog(), "[Error] loadDDS error: data too large\n");
}

TEST_F(DdsTest, HeaderWordsLeftZeroOnAShortRead) {
    const std::vector<std::uint8_t> file = testsupport::writeDds({.width = 9, .fourCC = dds::fourCC("DXT5")});
    // The stream holds 22 bytes: the 4-byte magic, four full header words (size, flags, height,
    // width) and 2 bytes of pitchOrLinearSize.
    ostrel::ArrayStream stream(std::span<const std::uint8_t>(file).first(4 + 4 * 4 + 2));
    std::uint32_t magic = 0;
    // The magic word is read first, because readHeader starts after it.
    ASSERT_TRUE(ostrel::stream::readValue(stream, magic));
    const dds::DDSHeader header = dds::readHeader(stream);
    EXPECT_EQ(header.size, 124u);
    EXPECT_EQ(header.width, 9u);
    // The half-read word and the later fourCC both come back as 0 rather than as partial data.
    EXPECT_EQ(header.pitchOrLinearSize, 0u);
    EXPECT_EQ(header.pixelFormat.fourCC, 0u);
}

}  // namespace
}  // namespace corvale
