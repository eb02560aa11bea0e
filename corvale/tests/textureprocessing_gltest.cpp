// Look-up tables and the texture-processing shaders drawn into textures and
// read back.

#include <corvale/compute/textureprocessing.h>
#include <corvale/graphics/lut.h>
#include <corvale/graphics/texture.h>
#include <corvale/render/screensurface.h>

#include "support/data_folder.h"
#include "support/texture_readback.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace corvale {
namespace {

using testsupport::glInteger;
using testsupport::glTexInteger;
using testsupport::makeTexture2D;
using testsupport::readLevel;

// The base fixture supplies the GL context, and every texture, shader and surface a test makes is
// owned by root_.
class TextureProcessingGlTest : public testsupport::TextureGlTest {
protected:
    void SetUp() override {
        TextureGlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        // Scissoring stays enabled for every test, so the processing draws run with it on and the
        // whole-texture checks must still hold.
        gl.glEnable(GL_SCISSOR_TEST);
    }
    void TearDown() override {
        // Owned GL objects are released here, before the base fixture tears down.
        root_.clearOwnedObjects();
        TextureGlTest::TearDown();
    }
    // root_ has no owner of its own; TearDown clears what it holds.
    ostrel::Owner root_{nullptr};
};

TEST_F(TextureProcessingGlTest, LutPictureBecomesAClampedLinear3DTexture) {
    // The identity table: tile i holds blue 4i, texel (l, k) red 4l and green 4k.
    std::vector<std::uint8_t> bytes(512 * 512 * 3);
    // Pixel (x, y) lies in tile (y / 64) × 8 + x / 64 of an 8×8 grid of 64×64 tiles. For example,
    // (130, 70) is tile 10, with red 8, green 24 and blue 40. Every value is at most 4 × 63 = 252,
    // so it fits in a byte.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            std::uint8_t* p = &bytes[(y * 512 + x) * 3];
            p[0] = static_cast<std::uint8_t>(4 * (x % 64));
            p[1] = static_cast<std::uint8_t>(4 * (y % 64));
            p[2] = static_cast<std::uint8_t>(4 * ((y / 64) * 8 + x / 64));
        }
    TextureBuffer buffer;
    buffer.format = {GL_TEXTURE_2D, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 0, 0};
    buffer.size = {512, 512, 1};
    buffer.mipLevels = 1;
    buffer.data = bytes;
    auto* texture = new Texture(&root_);
    // The 512×512 RGB picture is expected to become a 64×64×64 RGBA8 volume.
    lut::createLUTTexture(buffer, *texture);
    ASSERT_TRUE(texture->valid());
    EXPECT_EQ(texture->format.target, static_cast<std::uint32_t>(GL_TEXTURE_3D));
    EXPECT_EQ(texture->format.internalFormat, static_cast<std::uint32_t>(GL_RGBA8));
    const std::vector<std::uint8_t> volume =
        readLevel(*texture, GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, 64 * 64 * 64 * 4);
    ASSERT_EQ(volume.size(), 64u * 64 * 64 * 4);
    for (const int i : {0, 1, 37, 63})
        for (const int k : {0, 5, 63})
            for (const int l : {0, 1, 62}) {
                // Slice i, row k, column l gives the texel offset ((i × 64 + k) × 64 + l) × 4. The
                // picture has no alpha, so 255 is expected.
                const std::uint8_t* t = &volume[((i * 64 + k) * 64 + l) * 4];
                EXPECT_EQ(t[0], 4 * l);
                EXPECT_EQ(t[1], 4 * k);
                EXPECT_EQ(t[2], 4 * i);
                EXPECT_EQ(t[3], 255);
            }
    EXPECT_EQ(glTexInteger(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(glTexInteger(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    for (const GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        EXPECT_EQ(glTexInteger(GL_TEXTURE_3D, wrap), GL_CLAMP_TO_EDGE);

    // A wrong picture leaves the texture as it was.
    const GLuint name = texture->texture;
    // At half the required size, the call must log the error and leave the existing texture, name
    // and all, untouched.
    buffer.size = {256, 256, 1};
    lut::createLUTTexture(buffer, *texture);
    EXPECT_EQ(texture->texture, name);
    EXPECT_TRUE(texture->valid());
    EXPECT_EQ(takeLog(), "[Error] GPUImage LUT size should be 512x512\n");
}

TEST_F(TextureProcessingGlTest, CombinerPacksTheRedChannelsOfItsSources) {
    auto* surface = new ScreenSurface(&root_);
    auto* shader = new TextureCombinerShader(&root_);
    ASSERT_NE(shader->programName(), 0u);
    // Plane k holds 10i + 50k cast to a byte, so plane 3 at i = 15 wraps 300 to 44. The
    // expectations read the same stored bytes, so the wrap cancels out.
    std::vector<std::uint8_t> planes[4];
    for (int k = 0; k < 4; ++k) {
        planes[k].resize(16);
        for (int i = 0; i < 16; ++i) planes[k][i] = static_cast<std::uint8_t>(10 * i + 50 * k);
    }
    // Source 2 is never set, so the blue channel must come out 0.
    for (int k : {0, 1, 3})
        shader->sources[k] = makeTexture2D(&root_, 4, 4, GL_RED, GL_R8, GL_UNSIGNED_BYTE, planes[k]);
    // The output starts at 99 everywhere, so any texel the draw misses shows up.
    std::vector<std::uint8_t> zeros(4 * 4 * 4, 99);
    Texture* output = makeTexture2D(&root_, 4, 4, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, zeros);
    ASSERT_TRUE(textureprocessing::combineTextures(*shader, *surface, *output));
    // Units 0 to 3 are empty again, unit 0 active, the window's framebuffer and viewport back.
    for (int unit = 0; unit < 4; ++unit) {
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), 0) << unit;
    }
    gl.glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    GLint viewport[4] = {};
    gl.glGetIntegerv(GL_VIEWPORT, viewport);
    // Only the width is compared: after drawing into the 4×4 target, the viewport is back at the
    // window's size.
    EXPECT_EQ(viewport[2], testsupport::GlContext::width);
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);
    const std::vector<std::uint8_t> texels =
        readLevel(*output, GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, 64);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(texels[i * 4 + 0], planes[0][i]) << i;
        EXPECT_EQ(texels[i * 4 + 1], planes[1][i]) << i;
        EXPECT_EQ(texels[i * 4 + 2], 0) << i;
        EXPECT_EQ(texels[i * 4 + 3], planes[3][i]) << i;
    }
}

// The equirectangular coordinates of a direction, as the engine maps them.
std::array<float, 2> longitudeLatitude(ostrel::Vector3f d) {
    constexpr float pi = std::numbers::pi_v<float>;
    // u is atan2(x, z) shifted by π and divided by 2π, so it runs 0 to 1 around the vertical axis.
    // v is acos(y) / π, which is 0 at the top pole. Direction (0, 0, 1) gives (0.5, 0.5). The
    // clamp keeps acos defined when a normalized y rounds just past ±1.
    return {(std::atan2(d.x, d.z) + pi) / (2.0f * pi), std::acos(std::clamp(d.y, -1.0f, 1.0f)) / pi};
}

TEST_F(TextureProcessingGlTest, GeneratedCubeFacesLookUpTheirDirectionsInTheSource) {
    // A source whose texel shows its own coordinates: sampling gives (u, v) back.
    constexpr std::uint32_t w = 64, h = 32, faceSize = 8;
    std::vector<float> source(w * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = &source[(y * w + x) * 4];
            // Each texel stores its own centre, e.g. x = 0 gives 0.5 / 64. Because the stored
            // values are linear in position, linear sampling between centres returns the
            // coordinates it was sampled at.
            p[0] = (x + 0.5f) / w;
            p[1] = (y + 0.5f) / h;
            p[2] = 0.25f;
            p[3] = 1.0f;
        }
    auto* surface = new ScreenSurface(&root_);
    auto* shader = new CubemapGeneratorShader(&root_);
    shader->source = makeTexture2D(&root_, w, h, GL_RGBA, GL_RGBA32F, GL_FLOAT,
                                   {reinterpret_cast<std::uint8_t*>(source.data()), source.size() * 4});
    auto* cube = new Texture(&root_);
    cube->createCubemap({GL_TEXTURE_CUBE_MAP, GL_RGBA, GL_RGBA32F, GL_FLOAT, 0, 0}, faceSize);
    ASSERT_TRUE(textureprocessing::generateCubemap(*shader, *surface, *cube));
    EXPECT_EQ(shader->face, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X));

    int checked = 0;
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
        const std::vector<std::uint8_t> bytes =
            readLevel(*cube, face, 0, GL_RGBA, GL_FLOAT, faceSize * faceSize * 16);
        const auto* texels = reinterpret_cast<const float*>(bytes.data());
        const ostrel::Matrix4x4f rotation = texture::cubeFaceMatrix(face);
        for (std::uint32_t t = 0; t < faceSize; ++t)
            for (std::uint32_t s = 0; s < faceSize; ++s) {
                const float sc = (s + 0.5f) / faceSize, tc = (t + 0.5f) / faceSize;
                // Texel (s, t) is placed in the face's own frame. s runs x from -1 to 1 left to
                // right, t runs y from 1 to -1 top to bottom, at z = 1. The face matrix then turns
                // this into a world direction.
                const ostrel::Vector3f local(2.0f * sc - 1.0f, 1.0f - 2.0f * tc, 1.0f);
                const auto [u, v] = longitudeLatitude(rotation.transformDirection(local.normalized()));
                // Away from the seam and the poles, where the source wraps or clamps.
                if (u < 1.0f / w || u > 1.0f - 1.0f / w || v < 1.0f / h || v > 1.0f - 1.0f / h) continue;
                const float* p = &texels[(t * faceSize + s) * 4];
                // The 2e-3 tolerance is well under one source texel (1/64 in u, 1/32 in v).
                EXPECT_NEAR(p[0], u, 2e-3) << face << " " << s << "," << t;
                EXPECT_NEAR(p[1], v, 2e-3) << face << " " << s << "," << t;
                EXPECT_FLOAT_EQ(p[2], 0.25f);
                ++checked;
            }
    }
    // At least 288 of the 384 texels must be compared, so the skipped border cannot hide a failed
    // generation.
    EXPECT_GT(checked, 6 * 8 * 8 * 3 / 4);
}

TEST_F(TextureProcessingGlTest, PrefilterAtRoughnessZeroCopiesAndRougherAverages) {
    // A source cube whose faces are flat colours.
    constexpr std::uint32_t size = 8;
    // The faces are in GL order +X, −X, +Y, −Y, +Z, −Z, each one flat colour with opaque alpha.
    const float colours[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    std::vector<float> faces;
    for (const auto& c : colours)
        for (std::uint32_t i = 0; i < size * size; ++i) faces.insert(faces.end(), {c[0], c[1], c[2], 1.0f});
    TextureBuffer buffer;
    buffer.format = {GL_TEXTURE_CUBE_MAP, GL_RGBA, GL_RGBA32F, GL_FLOAT, 0, allCubeFaces};
    buffer.size = {size, size, 1};
    buffer.mipLevels = 1;
    // data is a byte view over the floats: 6 faces × 64 texels × 4 floats × 4 bytes.
    buffer.data = {reinterpret_cast<std::uint8_t*>(faces.data()), faces.size() * 4};
    auto* source = new Texture(&root_);
    source->createFromBuffer(buffer, false);
    source->generateMipmap();
    ASSERT_TRUE(source->isCubemap());

    auto* surface = new ScreenSurface(&root_);
    auto* shader = new CubemapPrefilterShader(&root_);
    shader->source = source;
    auto* target = new Texture(&root_);
    target->createCubemap({GL_TEXTURE_CUBE_MAP, GL_RGBA, GL_RGBA32F, GL_FLOAT, 0, 0}, size);
    // The first pass runs with the shader's initial settings and must reproduce each face to
    // within 1e-5.
    ASSERT_TRUE(textureprocessing::prefilterCubemap(*shader, *surface, *target, 0));
    for (int f = 0; f < 6; ++f) {
        const std::vector<std::uint8_t> bytes =
            readLevel(*target, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA, GL_FLOAT, size * size * 16);
        const auto* texels = reinterpret_cast<const float*>(bytes.data());
        for (std::uint32_t i = 0; i < size * size; ++i)
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(texels[i * 4 + c], colours[f][c], 1e-5) << f << " " << i;
    }

    // Rough: the centre of a face keeps mostly its own colour but takes in its
    // neighbours' (the +X centre gains green and blue, never beyond its own red).
    shader->roughness = 0.8f;
    shader->sampleCountLog2 = 6.0f;
    ASSERT_TRUE(textureprocessing::prefilterCubemap(*shader, *surface, *target, 0));
    const std::vector<std::uint8_t> bytes =
        readLevel(*target, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA, GL_FLOAT, size * size * 16);
    // The float offset is (4 × 8 + 4) × 4 = 144, the texel in row 4, column 4 of the 8×8 face.
    const float* centre = reinterpret_cast<const float*>(bytes.data()) + (4 * size + 4) * 4;
    EXPECT_GT(centre[0], 0.4f);
    EXPECT_LE(centre[0], 1.0f + 1e-5f);
    // Around +X, green can only come from the −Y and +Z faces, and blue from +Y, +Z and −Z.
    EXPECT_GT(centre[1], 0.05f);
    EXPECT_GT(centre[2], 0.05f);
}

TEST_F(TextureProcessingGlTest, DrawingIntoWhatIsNotATargetIsRefused) {
    auto* surface = new ScreenSurface(&root_);
    auto* generator = new CubemapGeneratorShader(&root_);
    auto* flat = new Texture(&root_);
    // A texture that was never created gives the combiner nothing to draw into.
    EXPECT_FALSE(textureprocessing::combineTextures(*new TextureCombinerShader(&root_), *surface, *flat));
    std::vector<std::uint8_t> bytes(16 * 4, 0);
    Texture* plain = makeTexture2D(&root_, 4, 4, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, bytes);
    // A 2D texture cannot take six faces, so generation is refused.
    EXPECT_FALSE(textureprocessing::generateCubemap(*generator, *surface, *plain));
    EXPECT_EQ(
        takeLog(),
        "[Error] corvale.compute.textureprocessing.TextureCombinerShader: no texture to draw into\n"
        "[Error] corvale.compute.textureprocessing.CubemapGeneratorShader: the target is not a cube map\n");
    // A combination goes into a 2D texture: a cube map is refused before GL sees it.
    auto* cube = new Texture(&root_);
    cube->createCubemap({GL_TEXTURE_CUBE_MAP, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0}, 4);
    ASSERT_TRUE(cube->valid());
    EXPECT_FALSE(textureprocessing::combineTextures(*new TextureCombinerShader(&root_), *surface, *cube));
    EXPECT_EQ(gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_NE(takeLog().find("TextureCombinerShader"), std::string::npos);
}

TEST_F(TextureProcessingGlTest, ALevelBeyondTheTexturesChainIsRefusedBeforeGlSeesIt) {
    auto* surface = new ScreenSurface(&root_);
    auto* prefilter = new CubemapPrefilterShader(&root_);
    auto* combiner = new TextureCombinerShader(&root_);
    auto* cube = new Texture(&root_);
    cube->createCubemap({GL_TEXTURE_CUBE_MAP, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0}, 8);
    std::vector<std::uint8_t> bytes(16 * 4, 0);
    Texture* plain = makeTexture2D(&root_, 4, 4, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, bytes);
    ASSERT_TRUE(cube->valid());
    ASSERT_NE(prefilter->programName(), 0u);
    ASSERT_NE(combiner->programName(), 0u);
    // Drains the messages from setup, so each case compares only its own log line.
    takeLog();

    // An 8×8 cube map has levels 0 to 3, a 4×4 texture levels 0 to 2.
    struct Case {
        bool cube;
        std::uint32_t level;
        const char* message;
    };
    const Case cases[] = {
        {true, 4, "CubemapPrefilterShader: level 4 is beyond the 4 levels of the texture"},
        {true, 20, "CubemapPrefilterShader: level 20 is beyond the 4 levels of the texture"},
        {true, 32, "CubemapPrefilterShader: level 32 is beyond the 4 levels of the texture"},
        {false, 3, "TextureCombinerShader: level 3 is beyond the 3 levels of the texture"},
        {false, 4000000000u, "TextureCombinerShader: level 4000000000 is beyond the 3 levels of the texture"},
    };
    for (const Case& c : cases) {
        const bool drawn =
            c.cube ? textureprocessing::prefilterCubemap(*prefilter, *surface, *cube, c.level)
                   : textureprocessing::renderToTexture(*combiner, *surface, *plain, GL_TEXTURE_2D, c.level);
        EXPECT_FALSE(drawn) << c.level;
        EXPECT_EQ(takeLog(), std::string("[Error] corvale.compute.textureprocessing.") + c.message + "\n");
        // The refusal comes before any GL call, so no GL error is pending.
        EXPECT_EQ(gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.level;
    }
}

}  // namespace
}  // namespace corvale
