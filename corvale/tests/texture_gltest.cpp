// Textures uploaded to a real context and read back.
#include <corvale/graphics/texture.h>

#include "support/gl_context.h"
#include "support/texture_readback.h"

#include <ostrel/image/hdri.h>
#include <ostrel/image/image.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace corvale {
namespace {

using ::testing::HasSubstr;
using testsupport::readLevel;
using testsupport::TextureGlTest;

// Bytes 0, 1, 2, ... (wrapping) so that a shifted or padded row shows.
std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t start = 0) {
    // Each byte is one more than the last and wraps after 255, since iota increments a uint8_t;
    // from start 7 a 301-byte row runs 7 … 255, 0, 1 …, so a row read back shifted by a byte or
    // padded out to a boundary no longer matches.
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

// Every width chosen gives rows that are not a multiple of 4 bytes, for example 1 channel × 3 = 3
// bytes or 3 channels × 5 = 15 bytes. Uploading with GL's default 4-byte unpack alignment would
// skew such rows, so a match proves tight rows for each of the four 8-bit channel counts.
TEST_F(TextureGlTest, EveryImagePixelFormatUploadsTightRows) {
    struct Case {
        std::uint32_t channels;
        GLenum format;
        GLenum internalFormat;
    };
    const Case cases[] = {
        {1, GL_RED, GL_R8},
        {2, GL_RG, GL_RG8},
        {3, GL_RGB, GL_RGB8},
        {4, GL_RGBA, GL_RGBA8},
    };
    for (const Case& c : cases) {
        for (std::uint32_t width : {3u, 5u, 301u}) {
            SCOPED_TRACE(::testing::Message() << c.channels << " channels, width " << width);
            ostrel::ImagePtr<> image = ostrel::image::makeImage(width, 3, c.channels, 8);
            // The pattern covers the whole image buffer and starts at 7, so no two neighbouring
            // rows begin with the same byte.
            const std::vector<std::uint8_t> bytes = counting(image->data().size(), 7);
            std::copy(bytes.begin(), bytes.end(), image->data().begin());
            Texture t(nullptr);
            // Without mipmaps the texture is expected to have one level and a plain GL_LINEAR
            // minifying filter.
            t.createFromImage(*image, false);
            ASSERT_TRUE(t.valid());
            EXPECT_EQ(t.format.internalFormat, c.internalFormat);
            EXPECT_EQ(t.mipLevels, 1u);
            EXPECT_EQ(t.minFilter, GLenum{GL_LINEAR});
            EXPECT_EQ(readLevel(t, GL_TEXTURE_2D, 0, c.format, GL_UNSIGNED_BYTE, bytes.size()), bytes);
            // After the upload the unpack alignment must be back at GL's default of 4, or later
            // uploads elsewhere would read their rows differently.
            EXPECT_EQ(testsupport::glInteger(GL_UNPACK_ALIGNMENT), 4);
        }
    }
    // The values 2.0 and -1.0 lie outside [0, 1], so the readback matches only if the texture
    // stores unclamped 32-bit floats, as the expected GL_RGBA32F says.
    ostrel::HDRImage hdr(3, 1);
    for (int x = 0; x < 3; ++x) hdr.setPixelColor({0.5f * x, 2.0f, -1.0f, 1.0f}, x, 0);
    Texture t(nullptr);
    t.createFromImage(hdr, false);
    EXPECT_EQ(t.format.internalFormat, GLenum{GL_RGBA32F});
    // 48 bytes are 3 pixels × 4 channels × 4 bytes per float.
    const std::vector<std::uint8_t> back = readLevel(t, GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, 48);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), hdr.data().begin()));
}

// A 3-channel 16-bit image has no GL format here: the log shows its pixel-format code 6, which the
// ImagePixelFormats table lists as refused, and no texture name is created.
TEST_F(TextureGlTest, SixteenBitImagesAreRefused) {
    ostrel::ImagePtr<> image = ostrel::image::makeImage(2, 2, 3, 16);
    Texture t(nullptr);
    t.createFromImage(*image, true);
    EXPECT_FALSE(t.valid());
    EXPECT_EQ(t.texture, 0u);
    EXPECT_EQ(takeLog(), "[Error] Unsupported image format 6\n");
}

// A full chain has floor(log2(largest side)) + 1 levels: 300 lies between 256 and 512, so 8 + 1 =
// 9. Level 8 is 300 >> 8 = 1 texel wide and level 3 is 300 >> 3 = 37 wide. Creating again without
// mipmaps must reset both the level count and the filter.
TEST_F(TextureGlTest, MipmapsOfAnImage) {
    ostrel::ImagePtr<> image = ostrel::image::makeImage(300, 200, 3, 8);
    Texture t(nullptr);
    t.createFromImage(*image, true);
    EXPECT_EQ(t.mipLevels, 9u);
    EXPECT_EQ(t.minFilter, GLenum{GL_LINEAR_MIPMAP_LINEAR});
    // The level queries read whatever texture is bound, so this one must be bound first.
    t.bind();
    EXPECT_EQ(testsupport::levelWidth(GL_TEXTURE_2D, 8), 1);
    EXPECT_EQ(testsupport::levelWidth(GL_TEXTURE_2D, 3), 37);
    t.createFromImage(*image, false);
    EXPECT_EQ(t.mipLevels, 1u);
    EXPECT_EQ(t.minFilter, GLenum{GL_LINEAR});
}

TEST_F(TextureGlTest, UncompressedLevelsOfABuffer) {
    // An RG8 chain of 5×3: levels 5×3, 2×1, 1×1 with tight rows.
    std::vector<std::uint8_t> bytes = counting(2 * (15 + 2 + 1));
    // Depth 0 marks a 2D size; the three levels of 2 bytes per texel take 30 + 4 + 2 = 36 bytes,
    // all of the buffer.
    TextureBuffer buffer{{GL_TEXTURE_2D, GL_RG, GL_RG8, GL_UNSIGNED_BYTE, 0, 0}, {5, 3, 0}, 3, bytes};
    Texture t(nullptr);
    t.createFromBuffer(buffer, true);
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(t.mipLevels, 3u);
    EXPECT_EQ(t.minFilter, GLenum{GL_LINEAR_MIPMAP_LINEAR});
    // Level 0 rows are 10 bytes, not a multiple of 4, so padding would show here; the levels
    // follow one another at offsets 0, 30 and 34.
    EXPECT_EQ(readLevel(t, GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, 30),
              std::vector(bytes.begin(), bytes.begin() + 30));
    EXPECT_EQ(readLevel(t, GL_TEXTURE_2D, 1, GL_RG, GL_UNSIGNED_BYTE, 4),
              std::vector(bytes.begin() + 30, bytes.begin() + 34));
    EXPECT_EQ(readLevel(t, GL_TEXTURE_2D, 2, GL_RG, GL_UNSIGNED_BYTE, 2),
              std::vector(bytes.begin() + 34, bytes.end()));
    EXPECT_EQ(takeLog(), "");
}

TEST_F(TextureGlTest, CompressedChainAndItsTruncation) {
    // DXT5 stores each 4×4 block in 16 bytes.
    const TextureFormat dxt5{GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 16, 0};
    // At 256×256 there are 64×64 blocks × 16 = 65536 bytes; each halving quarters that down to
    // 8×8, which is 2×2 blocks = 64. The 4×4, 2×2 and 1×1 levels each still take one whole block,
    // hence 16 * 3.
    const std::size_t full = 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 * 3;
    std::vector<std::uint8_t> bytes = counting(full);
    Texture t(nullptr);
    t.createFromBuffer({dxt5, {256, 256, 0}, 9, bytes}, true);
    EXPECT_EQ(t.mipLevels, 9u);
    EXPECT_EQ(takeLog(), "");
    t.bind();
    // Level 7 is 2×2, one block, the second-to-last 16 bytes of the chain; the last 16 belong to
    // level 8.
    EXPECT_EQ(testsupport::compressedLevel(GL_TEXTURE_2D, 7),
              std::vector(bytes.end() - 32, bytes.end() - 16));

    // One byte short leaves the 1×1 level incomplete. The texture keeps the 8 whole levels, stays
    // valid with its mipmap filter, logs the error, and sets GL_TEXTURE_MAX_LEVEL to 7 so the
    // missing level is never sampled.
    t.createFromBuffer({dxt5, {256, 256, 0}, 9, std::span(bytes).first(full - 1)}, true);
    EXPECT_TRUE(t.valid());
    EXPECT_EQ(t.mipLevels, 8u);
    EXPECT_EQ(t.minFilter, GLenum{GL_LINEAR_MIPMAP_LINEAR});
    EXPECT_EQ(takeLog(), "[Error] Incomplete texture buffer\n");
    t.bind();
    EXPECT_EQ(testsupport::glTexInteger(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 7);
}

TEST_F(TextureGlTest, OneCompressedLevelTakesItsOwnSize) {
    // A longer buffer than the level needs: only the level's bytes are handed over.
    std::vector<std::uint8_t> bytes = counting(8 * 4 + 5);
    Texture t(nullptr);
    // An 8×8 DXT1 image is 2×2 blocks of 8 bytes, 32 bytes in all; the 5 extra bytes of the buffer
    // must not reach GL.
    t.createFromBuffer({{GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 8, 0}, {8, 8, 0}, 1, bytes},
                       true);
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(t.mipLevels, 1u);
    t.bind();
    EXPECT_EQ(testsupport::compressedLevel(GL_TEXTURE_2D, 0), std::vector(bytes.begin(), bytes.begin() + 32));
}

TEST_F(TextureGlTest, CubeFacesInOrder) {
    // Faces of 3×3 RGB with two levels each; faces and levels follow one another.
    const std::size_t faceBytes = 27 + 3;
    // Each face holds 27 bytes of its 3×3 level and 3 of its 1×1 level, so the buffer is 6 × 30 =
    // 180 bytes, counted from 1.
    std::vector<std::uint8_t> bytes = counting(6 * faceBytes, 1);
    Texture t(nullptr);
    t.createFromBuffer(
        {{GL_TEXTURE_2D, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 0, allCubeFaces}, {3, 3, 0}, 2, bytes}, false);
    ASSERT_TRUE(t.valid());
    EXPECT_TRUE(t.isCubemap());
    EXPECT_EQ(t.wrapS, GLenum{GL_CLAMP_TO_EDGE});
    EXPECT_EQ(t.mipLevels, 2u);
    const GLenum faces[] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                            GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                            GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        // Faces are stored one after another with their levels inside each, so face f starts at f
        // × 30 and its 1×1 level at f × 30 + 27.
        const auto start = bytes.begin() + f * static_cast<std::ptrdiff_t>(faceBytes);
        EXPECT_EQ(readLevel(t, faces[f], 0, GL_RGB, GL_UNSIGNED_BYTE, 27), std::vector(start, start + 27));
        EXPECT_EQ(readLevel(t, faces[f], 1, GL_RGB, GL_UNSIGNED_BYTE, 3),
                  std::vector(start + 27, start + 30));
    }
    EXPECT_EQ(takeLog(), "");
}

TEST_F(TextureGlTest, EmptyCubeMapAndFaceByFace) {
    Texture t(nullptr);
    // The readback of 100 bytes, 5×5 RGBA texels, must be all zeros from a face that was never
    // filled.
    t.createCubemap({0, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0}, 5);
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(readLevel(t, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA, GL_UNSIGNED_BYTE, 100),
              std::vector<std::uint8_t>(100, 0));

    Texture faces(nullptr);
    ostrel::ImagePtr<> oblong = ostrel::image::makeImage(100, 50, 3, 8);
    // A face that is not square is refused with a log line and no texture name is created.
    faces.setCubeFace(GL_TEXTURE_CUBE_MAP_POSITIVE_X, *oblong);
    EXPECT_EQ(takeLog(), "[Error] Cubemap face image must be square\n");
    EXPECT_FALSE(faces.valid());

    ostrel::ImagePtr<> square = ostrel::image::makeImage(3, 3, 3, 8);
    const std::vector<std::uint8_t> bytes = counting(27, 40);
    std::copy(bytes.begin(), bytes.end(), square->data().begin());
    // One square face is enough for a valid texture; its flag is bit 3 counted from POSITIVE_X,
    // value 8, matching what flagCubeFace sets in texture_test.cpp.
    faces.setCubeFace(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, *square);
    ASSERT_TRUE(faces.valid());
    EXPECT_EQ(faces.format.cubeFaces, 8u);
    EXPECT_EQ(faces.wrapT, GLenum{GL_CLAMP_TO_EDGE});
    EXPECT_EQ(readLevel(faces, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_RGB, GL_UNSIGNED_BYTE, 27), bytes);
    EXPECT_EQ(takeLog(), "");
}

TEST_F(TextureGlTest, VolumesAndTheirLevels) {
    // 4×2×8 RGBA with the full chain of 4 levels, tight.
    const TextureFormat rgba{GL_TEXTURE_3D, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0};
    // The full chain of 4×2×8 has 4 levels of 64, 2×1×4 = 8, 1×1×2 = 2 and 1 texels, each 4 bytes.
    const std::size_t total = 4 * (64 + 2 * 1 * 4 + 1 * 1 * 2 + 1);
    std::vector<std::uint8_t> bytes = counting(total);
    Texture t(nullptr);
    t.createFromBuffer({rgba, {4, 2, 8}, 4, bytes}, false);
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(t.dimensions(), 3u);
    EXPECT_EQ(t.mipLevels, 4u);
    // Level 3 is a single texel, the last 4 bytes of the buffer.
    EXPECT_EQ(readLevel(t, GL_TEXTURE_3D, 3, GL_RGBA, GL_UNSIGNED_BYTE, 4),
              std::vector(bytes.end() - 4, bytes.end()));

    // A 512 × 256 picture without a size becomes a 50³ volume.
    ostrel::ImagePtr<> picture = ostrel::image::makeImage(512, 256, 4, 8);
    // With no size given the expected edge is the largest whose cube fits in the picture: 512 ×
    // 256 = 131072 pixels, 50³ = 125000 fits and 51³ = 132651 does not.
    t.createFromImage3D(*picture, 0);
    EXPECT_EQ(t.size, (TextureSize{50, 50, 50}));
    EXPECT_EQ(t.wrapR, GLenum{GL_CLAMP_TO_EDGE});
    EXPECT_TRUE(t.valid());
    // Edge 64 needs 64³ = 262144 pixels, which the message asks for as 512×512.
    t.createFromImage3D(*picture, 64);
    EXPECT_EQ(takeLog(), "[Error] Wrong image resolution for 3D texture size 64: should be 512x512\n");

    const TextureFormat dxt1{GL_TEXTURE_3D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 8, 0};
    // A block-compressed format with a 3D target is refused with its own log line.
    t.createFromBuffer({dxt1, {4, 4, 4}, 1, bytes}, false);
    EXPECT_EQ(takeLog(), "[Error] Compressed 3D textures are not supported\n");
}

TEST_F(TextureGlTest, EquirectangularMapLooksAlongEachAxis) {
    // Top rows red, bottom rows blue, the band between in four colour stripes
    // centred on u = 0, 0.25, 0.5 and 0.75.
    ostrel::ImagePtr<> map = ostrel::image::makeImage(64, 32, 3, 8);
    // The stripe index ((x + 8) / 16) % 4 gives stripe k to x from 16k − 8 to 16k + 7, centred on
    // x = 16k, that is u = k / 4; x from 56 to 63 wraps back to stripe 0.
    const ostrel::Color4f stripes[] = {{1, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            ostrel::Color4f c = y < 8     ? ostrel::Color4f(1, 0, 0, 1)
                                : y >= 24 ? ostrel::Color4f(0, 0, 1, 1)
                                          : stripes[((x + 8) / 16) % 4];
            map->setPixelColor(c, x, y);
        }
    }
    Texture t(nullptr);
    // The faces are read back as 8×8; with mipmaps that chain has 4 levels, 8, 4, 2 and 1.
    t.createFromEquirectangularMap(*map, 8, true);
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(t.mipLevels, 4u);
    struct Case {
        GLenum face;
        std::array<std::uint8_t, 3> centre;
    };
    // Each face centre must show the stripe or band that lies along its axis: +Z the stripe at u =
    // 0.5, +X u = 0.75, −X u = 0.25, −Z u = 0, +Y the red top rows and −Y the blue bottom rows.
    const Case cases[] = {
        {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, {0, 255, 255}}, {GL_TEXTURE_CUBE_MAP_POSITIVE_X, {255, 0, 255}},
        {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, {0, 255, 0}},   {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, {255, 255, 0}},
        {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, {255, 0, 0}},   {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const std::vector<std::uint8_t> face = readLevel(t, c.face, 0, GL_RGB, GL_UNSIGNED_BYTE, 8 * 8 * 3);
        // Row 4, column 4 of an 8×8 face, at 3 bytes per texel.
        const std::size_t centre = (4 * 8 + 4) * 3;
        EXPECT_EQ((std::array{face[centre], face[centre + 1], face[centre + 2]}), c.centre);
    }
}

TEST_F(TextureGlTest, ReleaseZeroesTheName) {
    Texture t(nullptr);
    t.createBlank(4, 4, 4, 8);
    ASSERT_TRUE(t.valid());
    // After release the name is 0, so a second release has no name to delete even if GL handed the
    // old one to another texture.
    t.release();
    EXPECT_EQ(t.texture, 0u);
    EXPECT_FALSE(t.valid());
    // A later texture may get the same name; releasing the first again leaves it alone.
    Texture other(nullptr);
    other.createBlank(4, 4, 4, 8);
    t.release();
    EXPECT_TRUE(other.valid());
}

TEST_F(TextureGlTest, BindAppliesTheFields) {
    Texture t(nullptr);
    // With mipmaps the 8×8 colour fills every level; level 3 is 1×1, so its 4 bytes are the colour
    // scaled to 255.
    t.createFromColor(8, 8, 4, 8, {1, 0, 0, 1}, true);
    EXPECT_EQ(readLevel(t, GL_TEXTURE_2D, 3, GL_RGBA, GL_UNSIGNED_BYTE, 4),
              (std::vector<std::uint8_t>{255, 0, 0, 255}));
    // setRepeat(false) is expected to clamp S and R alike.
    t.setRepeat(false);
    t.magFilter = GL_NEAREST;
    t.useAnisotropicFiltering = true;
    t.anisotropy = 4.0f;
    t.bind();
    EXPECT_EQ(testsupport::glTexInteger(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(testsupport::glTexInteger(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(testsupport::glTexInteger(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    // The texture was created with mipmaps, so the minifying filter stays GL_LINEAR_MIPMAP_LINEAR
    // after the other fields change.
    EXPECT_EQ(testsupport::glTexInteger(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    GLfloat value = 0;
    gl.glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &value);
    EXPECT_EQ(value, 4.0f);
    // With anisotropic filtering off, bind is expected to write 1.0 instead of leaving the earlier
    // 4.0 in place.
    t.useAnisotropicFiltering = false;
    t.bind();
    gl.glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &value);
    EXPECT_EQ(value, 1.0f);
    t.setLodBias(0.5f);
    t.unbind();
}

TEST_F(TextureGlTest, RefusedBuffersLeaveNoGlError) {
    Texture t(nullptr);
    std::vector<std::uint8_t> bytes(64);
    // 0x1234 is 4660 in decimal, which is how the target appears in the log.
    t.createFromBuffer({{0x1234, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0}, {2, 2, 1}, 1, bytes}, false);
    EXPECT_EQ(takeLog(), "[Error] Texture creation failed: unsupported target 4660\n");
    // A packed pixel type has channel size 0 in the table (see ChannelSizeByPixelType), so the
    // format is refused.
    t.createFromBuffer(
        {{GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, GL_UNSIGNED_INT_8_8_8_8, 0, 0}, {2, 2, 1}, 1, bytes}, false);
    EXPECT_THAT(takeLog(), HasSubstr("unsupported format"));
    EXPECT_FALSE(t.valid());
    // Larger than any driver allows: refused before a name is made.
    t.createFromBuffer({{GL_TEXTURE_2D, GL_RED, GL_R8, GL_UNSIGNED_BYTE, 0, 0}, {1u << 20, 1, 1}, 1, bytes},
                       false);
    EXPECT_THAT(takeLog(), HasSubstr("exceeds the driver's maximum"));
    EXPECT_EQ(t.texture, 0u);
    // Short data: nothing is read beyond it.
    t.createFromBuffer({{GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0}, {5, 5, 1}, 1, bytes},
                       true);
    EXPECT_EQ(takeLog(), "[Error] Incomplete texture buffer\n");
    // More levels than a chain has are clamped to the chain.
    t.createFromBuffer({{GL_TEXTURE_2D, GL_RED, GL_R8, GL_UNSIGNED_BYTE, 0, 0}, {2, 2, 1}, 40, bytes}, false);
    EXPECT_EQ(t.mipLevels, 2u);
    EXPECT_EQ(takeLog(), "");
    // A compressed 1D texture does not exist.
    t.createFromBuffer({{GL_TEXTURE_1D, 0, GL_COMPRESSED_RED_RGTC1, 0, 8, 0}, {4, 1, 1}, 1, bytes}, false);
    EXPECT_EQ(takeLog(), "[Error] Compressed 1D textures are not supported\n");
}

TEST_F(TextureGlTest, OneDimensionalTexture) {
    // Three RGB levels of 5, 2 and 1 texels take 15 + 6 + 3 = 24 bytes.
    std::vector<std::uint8_t> bytes = counting(5 * 3 + 2 * 3 + 3);
    Texture t(nullptr);
    t.createFromBuffer({{GL_TEXTURE_1D, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 0, 0}, {5, 1, 1}, 3, bytes},
                       false);
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(t.dimensions(), 1u);
    EXPECT_EQ(t.mipLevels, 3u);
    // Level 1 holds the 2 texels after the 15 bytes of level 0.
    EXPECT_EQ(readLevel(t, GL_TEXTURE_1D, 1, GL_RGB, GL_UNSIGNED_BYTE, 6),
              std::vector(bytes.begin() + 15, bytes.begin() + 21));
}

}  // namespace
}  // namespace corvale
