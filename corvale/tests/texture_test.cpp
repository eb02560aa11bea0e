// The texture records and tables that need no OpenGL context.
#include <corvale/graphics/texture.h>

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvale {
namespace {

// Only log capture is needed, for the takeLog checks; these tests make no GL calls.
class TextureTableTest : public testsupport::LogCapture {};

// For an uncompressed format the count comes from the client format; when the client format is 0
// it comes from a compressed internal format. Depth-stencil counts as 1.
TEST_F(TextureTableTest, ChannelCountsCoverTheFormatsAndTheCompressedOnes) {
    struct Case {
        std::uint32_t format;
        std::uint32_t internalFormat;
        std::uint32_t channels;
    };
    const Case cases[] = {
        {GL_RED, GL_R8, 1},
        {GL_RG, GL_RG8, 2},
        {GL_RGB, GL_RGB8, 3},
        {GL_BGRA, GL_RGBA8, 4},
        {GL_RGBA_INTEGER, GL_RGBA8UI, 4},
        {GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8, 1},
        {0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3},
        {0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4},
        {0, GL_COMPRESSED_SIGNED_RG_RGTC2, 2},
        {0, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 3},
        {0, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 4},
        {0, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 4},
        {0, GL_RGBA8, 0},
        {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0},  // not in the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.internalFormat);
        TextureFormat f;
        f.format = c.format;
        f.internalFormat = c.internalFormat;
        EXPECT_EQ(f.numChannels(), c.channels);
    }
}

// Channel size follows the pixel type, and pixelSize multiplies it by the 4 channels of GL_RGBA.
// Double and packed types are absent from the table and give 0.
TEST_F(TextureTableTest, ChannelSizeByPixelType) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {GL_BYTE, 1},  {GL_UNSIGNED_BYTE, 1}, {GL_SHORT, 2},  {GL_UNSIGNED_SHORT, 2},       {GL_INT, 4},
        {GL_FLOAT, 4}, {GL_HALF_FLOAT, 2},    {GL_DOUBLE, 0}, {GL_UNSIGNED_INT_8_8_8_8, 0}, {0, 0},
    };
    for (const auto& [type, bytes] : cases) {
        TextureFormat f{GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, type, 0, 0};
        EXPECT_EQ(f.channelSize(), bytes) << type;
        EXPECT_EQ(f.pixelSize(), bytes * 4) << type;
    }
}

// Exactly 45 enums in 0x8000–0x9FFF count as compressed; the RGBA variant of DXT1 is not among
// them.
TEST_F(TextureTableTest, FortyFiveCompressedFormats) {
    int count = 0;
    for (std::uint32_t f = 0x8000; f < 0xA000; ++f) count += isCompressedFormat(f) ? 1 : 0;
    EXPECT_EQ(count, 45);
    EXPECT_TRUE(isCompressedFormat(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_FALSE(isCompressedFormat(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT));
    EXPECT_FALSE(isCompressedFormat(GL_RGBA8));
}

// Codes 0 to 3 are 8-bit images of 1 to 4 channels and code 8 is float RGBA; every other listed
// code is refused, and the format is compared only when a code is supported.
TEST_F(TextureTableTest, ImagePixelFormats) {
    struct Case {
        std::uint32_t pixelFormat;
        bool supported;
        TextureFormat format;
    };
    const Case cases[] = {
        {0, true, {GL_TEXTURE_2D, GL_RED, GL_R8, GL_UNSIGNED_BYTE, 0, 0}},
        {1, true, {GL_TEXTURE_2D, GL_RG, GL_RG8, GL_UNSIGNED_BYTE, 0, 0}},
        {2, true, {GL_TEXTURE_2D, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 0, 0}},
        {3, true, {GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0}},
        {4, false, {}},
        {5, false, {}},
        {6, false, {}},
        {7, false, {}},
        {8, true, {GL_TEXTURE_2D, GL_RGBA, GL_RGBA32F, GL_FLOAT, 0, 0}},
        {9, false, {}},
    };
    for (const Case& c : cases) {
        TextureFormat f;
        EXPECT_EQ(texture::detectTextureFormat(c.pixelFormat, f), c.supported) << c.pixelFormat;
        if (c.supported) {
            EXPECT_EQ(f, c.format) << c.pixelFormat;
        }
    }
}

// The format starts as a cubemap, so the checks prove the mapping changes internal format and
// block size but keeps target and cube faces. Some codes share a result: 98 and 99, and 134 and
// 135.
TEST_F(TextureTableTest, DxgiFormatsKeepTargetAndFaces) {
    struct Case {
        std::uint32_t dxgi;
        std::uint32_t internalFormat;
        std::uint32_t blockSize;
    };
    const Case cases[] = {
        {2, GL_RGBA32F, 0},
        {10, GL_RGBA16F, 0},
        {28, GL_RGBA8, 0},
        {49, GL_RG8, 0},
        {61, GL_R8, 0},
        {71, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8},
        {74, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16},
        {77, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16},
        {80, GL_COMPRESSED_RED_RGTC1, 8},
        {81, GL_COMPRESSED_SIGNED_RED_RGTC1, 8},
        {83, GL_COMPRESSED_RG_RGTC2, 16},
        {84, GL_COMPRESSED_SIGNED_RG_RGTC2, 16},
        {95, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 16},
        {96, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 16},
        {98, GL_COMPRESSED_RGBA_BPTC_UNORM, 16},
        {99, GL_COMPRESSED_RGBA_BPTC_UNORM, 16},
        {134, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 16},
        {135, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 16},
    };
    for (const Case& c : cases) {
        TextureFormat f;
        f.target = GL_TEXTURE_CUBE_MAP;
        f.cubeFaces = allCubeFaces;
        ASSERT_TRUE(texture::dxgiFormatToTextureFormat(c.dxgi, f)) << c.dxgi;
        EXPECT_EQ(f.internalFormat, c.internalFormat) << c.dxgi;
        EXPECT_EQ(f.blockSize, c.blockSize) << c.dxgi;
        EXPECT_EQ(f.target, std::uint32_t{GL_TEXTURE_CUBE_MAP});
        EXPECT_EQ(f.cubeFaces, allCubeFaces);
    }
    EXPECT_EQ(takeLog(), "");
    // Each refused code leaves a default format and logs one warning per call.
    for (std::uint32_t dxgi : {0u, 11u, 13u, 16u, 34u, 41u, 54u, 68u, 69u, 136u}) {
        TextureFormat f;
        EXPECT_FALSE(texture::dxgiFormatToTextureFormat(dxgi, f)) << dxgi;
        EXPECT_EQ(f, TextureFormat{});
        EXPECT_EQ(takeLog(), "[Warning] Unsupported DXGIFormat\n");
    }
}

TEST_F(TextureTableTest, LevelAndBufferSizes) {
    const TextureFormat dxt5{GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 16, 0};
    // The DXT5 chain sum is the one traced in CompressedChainAndItsTruncation.
    EXPECT_EQ(texture::bufferBytes(dxt5, {256, 256, 0}, 9), 65536u + 16384 + 4096 + 1024 + 256 + 64 + 16 * 3);
    // 5×3 texels round up to 2×1 blocks of 16 bytes.
    EXPECT_EQ(texture::levelBytes(dxt5, 5, 3, 1), 2u * 1 * 16);
    const TextureFormat rgb{GL_TEXTURE_2D, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 0, 0};
    // 3 texels × 3 bytes give 9-byte rows; padded to 4 bytes they would be 12, so 24 in all.
    EXPECT_EQ(texture::levelBytes(rgb, 3, 2, 1), 18u);  // tight rows
    TextureFormat cube = rgb;
    cube.cubeFaces = allCubeFaces;
    // Six faces, each with levels of 4×4, 2×2 and 1×1 RGB texels: 48, 12 and 3 bytes.
    EXPECT_EQ(texture::bufferBytes(cube, {4, 4, 1}, 3), 6u * (48 + 12 + 3));
    TextureFormat volume = rgb;
    volume.target = GL_TEXTURE_3D;
    // The 4×2×8 chain has 64, 8, 2 and 1 texels, at 3 bytes each.
    EXPECT_EQ(texture::bufferBytes(volume, {4, 2, 8}, 4), 3u * (64 + 2 * 1 * 4 + 1 * 1 * 2 + 1));
    // Sizes that do not fit in 64 bits are refused, never wrapped.
    TextureFormat huge{GL_TEXTURE_3D, GL_RGBA, GL_RGBA32F, GL_FLOAT, 0, 0};
    // 0xFFFFFFFF³ texels × 16 bytes is far past 2⁶⁴, so the result is empty instead of a wrapped
    // count.
    EXPECT_FALSE(texture::levelBytes(huge, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF));
    // A default format has pixel size 0, so no size is given.
    EXPECT_FALSE(texture::levelBytes(TextureFormat{}, 1, 1, 1));
}

TEST_F(TextureTableTest, MipChainLengths) {
    // The length is floor(log2(largest side)) + 1: 300 gives 9, 256 gives 9, 255 gives 8, 1 gives
    // 1, and 0 is also one level.
    EXPECT_EQ(texture::fullMipChain(300, 200), 9u);
    EXPECT_EQ(texture::fullMipChain(256, 1), 9u);
    EXPECT_EQ(texture::fullMipChain(255, 1), 8u);
    EXPECT_EQ(texture::fullMipChain(1, 1), 1u);
    EXPECT_EQ(texture::fullMipChain(0, 0), 1u);
    // The three-argument form counts depth too: 64 gives 6 + 1 = 7.
    EXPECT_EQ(texture::fullMipChain(64, 64, 64), 7u);
}

// Each face matrix turns +Z into that face's axis; an enum that is not a face, such as 0, gives
// the identity.
TEST_F(TextureTableTest, CubeFaceMatricesLookDownTheirAxes) {
    struct Case {
        GLenum face;
        float x, y, z;
    };
    const Case cases[] = {
        {GL_TEXTURE_CUBE_MAP_POSITIVE_X, 1, 0, 0}, {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, -1, 0, 0},
        {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, 1, 0}, {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, -1, 0},
        {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, 0, 1}, {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, 0, -1},
    };
    for (const Case& c : cases) {
        const ostrel::Vector3f d =
            texture::cubeFaceMatrix(c.face).transformDirection(ostrel::Vector3f(0, 0, 1));
        EXPECT_NEAR(d.x, c.x, 1e-6) << c.face;
        EXPECT_NEAR(d.y, c.y, 1e-6) << c.face;
        EXPECT_NEAR(d.z, c.z, 1e-6) << c.face;
    }
    EXPECT_EQ(texture::cubeFaceMatrix(0).elements, ostrel::Matrix4x4f::identity().elements);
}

// All of these only read or write fields, so they work before any context exists.
TEST_F(TextureTableTest, FieldsAndQueriesWithoutContext) {
    Texture t(nullptr);
    EXPECT_EQ(t.texture, 0u);
    EXPECT_EQ(t.mipLevels, 1u);
    EXPECT_EQ(t.minFilter, GLenum{GL_LINEAR});
    EXPECT_EQ(t.wrapR, GLenum{GL_REPEAT});
    EXPECT_FALSE(t.valid());
    t.setRepeat(false);
    EXPECT_EQ(t.wrapS, GLenum{GL_CLAMP_TO_EDGE});
    t.setMipmapFiltering(true);
    EXPECT_TRUE(t.mipmapFiltering());
    t.flagCubeFace(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y);
    t.flagCubeFace(GL_TEXTURE_CUBE_MAP_POSITIVE_Z);
    // GL_TEXTURE_2D is not a face and adds no bit; NEGATIVE_Y sets 8 and POSITIVE_Z sets 16, bits
    // 3 and 4 counted from POSITIVE_X.
    t.flagCubeFace(GL_TEXTURE_2D);
    EXPECT_EQ(t.format.cubeFaces, 8u | 16u);
    EXPECT_TRUE(t.isCubemap());
    // Any face bit makes isCubemap true, while dimensions still reads 0 from the target of 0.
    EXPECT_EQ(t.dimensions(), 0u);
    t.format = {GL_TEXTURE_3D, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0};
    EXPECT_EQ(t.dimensions(), 3u);
    EXPECT_TRUE(t.hasAlpha());
    EXPECT_EQ(t.pixelSize(), 4u);
    // A release without a context forgets nothing it never had.
    t.release();
    EXPECT_EQ(takeLog(), "");
}

}  // namespace
}  // namespace corvale
