// Compute shaders dispatched on the test context and read back.

#include <corvale/compute/computeshader.h>
#include <corvale/graphics/texture.h>

#include "support/data_folder.h"
#include "support/texture_readback.h"

#include <vector>

namespace corvale {
namespace {

using testsupport::readLevel;

// An RGBA8 2D texture of w × h texels from bytes (or zeros).
Texture* makeTexture(ostrel::Owner* owner, std::uint32_t w, std::uint32_t h,
                     std::vector<std::uint8_t> bytes = {}, GLenum format = GL_RGBA,
                     GLenum internalFormat = GL_RGBA8) {
    // GL_RGB texels take three bytes and every other format four, so an 8×8 RGBA texture of zeros
    // gets 8·8·4 = 256 bytes. Only an empty vector is filled, and the product starts from
    // std::size_t so it is not computed in 32 bits.
    const std::uint32_t channels = format == GL_RGB ? 3 : 4;
    if (bytes.empty()) bytes.assign(std::size_t{w} * h * channels, 0);
    return testsupport::makeTexture2D(owner, w, h, format, internalFormat, GL_UNSIGNED_BYTE, bytes);
}

// Marks the texel of each work group's id, so the groups launched can be counted.
constexpr const char* markGroups = R"(#version 430 core
layout(local_size_x = 16, local_size_y = 16) in;
layout(rgba8, binding = 0) writeonly uniform image2D marks;
void main() {
    if (gl_LocalInvocationIndex == 0u) imageStore(marks, ivec2(gl_WorkGroupID.xy), vec4(1.0));
}
)";

// Every shader and texture a test creates is owned by root_. TearDown clears those objects before
// the base fixture tears down, the reverse of SetUp's order.
class ComputeGlTest : public testsupport::TextureGlTest {
protected:
    void SetUp() override {
        TextureGlTest::SetUp();
        testsupport::useRepositoryDataFolder();
    }
    void TearDown() override {
        root_.clearOwnedObjects();
        TextureGlTest::TearDown();
    }
    // Reads mip level 0 as RGBA unsigned bytes, four per texel whatever the texture's own format,
    // so a 4×4 texture yields 64 bytes in row order.
    std::vector<std::uint8_t> read(Texture& texture) {
        const std::size_t bytes = std::size_t{texture.width()} * texture.height() * 4;
        return readLevel(texture, GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    }
    ostrel::Owner root_{nullptr};
};

// groupCount is the ceiling of items over group size, as a 64-bit result. For example, 100 items
// in groups of 16 need 7 groups, because 6·16 = 96 falls short. A group size of 0 gives 0. With
// 0xFFFFFFFF items, items + group − 1 no longer fits in 32 bits.
TEST(ComputeShaderGroups, CountsAreCeilingsInSixtyFourBits) {
    struct Case {
        std::uint32_t items, group;
        std::uint64_t groups;
    };
    for (const Case c : {Case{100, 16, 7}, Case{96, 16, 6}, Case{1, 16, 1}, Case{0, 16, 0}, Case{5, 0, 0},
                         Case{0xFFFFFFFFu, 0xFFFFFFFFu, 1}, Case{0xFFFFFFFFu, 2, 0x80000000u}})
        EXPECT_EQ(ComputeShader::groupCount(c.items, c.group), c.groups) << c.items << "/" << c.group;
}

TEST_F(ComputeGlTest, DispatchLaunchesTheCeilingOfWorkGroups) {
    // The local size 16×16×1 matches the shader's layout, so 100×100 items need 7×7 groups. Each
    // group stores 1.0, which is 255 in rgba8, at its id's texel, leaving row and column 7 of the
    // 8×8 texture at zero.
    auto* shader = new ComputeShader(new ComputeProgram(markGroups, nullptr), 16, 16, 1, &root_);
    Texture* marks = makeTexture(&root_, 8, 8);
    ASSERT_TRUE(shader->bindImageTexture(0, *marks, GL_WRITE_ONLY));
    // The texture-update barrier makes the image stores visible to the readback that follows.
    ASSERT_TRUE(shader->dispatch(100, 100, 1, GL_TEXTURE_UPDATE_BARRIER_BIT));
    const std::vector<std::uint8_t> texels = read(*marks);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(texels[(y * 8 + x) * 4], x < 7 && y < 7 ? 255 : 0) << x << "," << y;
    // dispatch must leave no program bound and texture unit 0 active.
    EXPECT_EQ(testsupport::glInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(testsupport::glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
}

TEST_F(ComputeGlTest, RefusedDispatchesLaunchNothingAndRaiseNoGlError) {
    auto* zeroGroup = new ComputeShader(new ComputeProgram(markGroups, nullptr), 16, 0, 1, &root_);
    EXPECT_FALSE(zeroGroup->dispatch(100, 100, 1, 0));
    EXPECT_NE(takeLog().find("work-group size 16x0x1 has a 0"), std::string::npos);

    auto* tooMany = new ComputeShader(new ComputeProgram(markGroups, nullptr), 1, 1, 1, &root_);
    // 0xFFFFFFFF groups in one axis exceed the driver's maximum, so the dispatch is refused rather
    // than passed on.
    EXPECT_FALSE(tooMany->dispatch(0xFFFFFFFFu, 1, 1, 0));
    EXPECT_NE(takeLog().find("work groups exceed the driver's maximum"), std::string::npos);

    // An unlinked program: nothing at all happens (the compiler's report is expected).
    gl.glDebugMessageControl(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr,
                             GL_FALSE);
    auto* broken =
        new ComputeShader(new ComputeProgram("#version 430 core\nnot glsl", nullptr), 8, 8, 1, &root_);
    EXPECT_FALSE(broken->dispatch(8, 8, 1, GL_ALL_BARRIER_BITS));
    takeLog();

    // An RGB8 texture cannot be an image: refused before the driver sees it.
    auto* shader = new ComputeShader(new ComputeProgram(markGroups, nullptr), 16, 16, 1, &root_);
    Texture* rgb = makeTexture(&root_, 4, 4, {}, GL_RGB, GL_RGB8);
    EXPECT_FALSE(shader->bindImageTexture(0, *rgb, GL_WRITE_ONLY));
    EXPECT_FALSE(shader->dispatch(16, 16, 1, 0));
    // 32849 is the value of GL_RGB8. The failed bind also makes the dispatch above return false.
    EXPECT_NE(takeLog().find("internal format 32849 cannot be bound as an image"), std::string::npos);
    // The refusal lasts one dispatch only.
    Texture* rgba = makeTexture(&root_, 4, 4);
    // A successful bind to the same unit clears the refusal, so the next dispatch goes ahead.
    ASSERT_TRUE(shader->bindImageTexture(0, *rgba, GL_WRITE_ONLY));
    EXPECT_TRUE(shader->dispatch(16, 16, 1, GL_TEXTURE_UPDATE_BARRIER_BIT));
}

TEST_F(ComputeGlTest, ResampleReducesByAreaMeansAndEnlargesBilinearly) {
    auto* shader = new ResampleShader(&root_);
    ASSERT_NE(shader->programName(), 0u);

    // 8×8 → 4×4: each output texel is the mean of a 2×2 block.
    std::vector<std::uint8_t> gradient(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = &gradient[(y * 8 + x) * 4];
            // Red 10x + 20y peaks at 210, green 200 − 8x and blue 4y stay within 0..255, so no
            // channel wraps in the cast.
            p[0] = static_cast<std::uint8_t>(10 * x + 20 * y);
            p[1] = static_cast<std::uint8_t>(200 - 8 * x);
            p[2] = static_cast<std::uint8_t>(4 * y);
            p[3] = 255;
        }
    shader->inputTexture = makeTexture(&root_, 8, 8, gradient);
    shader->outputTexture = makeTexture(&root_, 4, 4);
    ASSERT_TRUE(shader->resample());
    std::vector<std::uint8_t> out = read(*shader->outputTexture);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t* p = &out[(j * 4 + i) * 4];
            // Block (i, j) covers x = 2i, 2i+1 and y = 2j, 2j+1, so its mean red is 10(2i + 0.5) +
            // 20(2j + 0.5) = 20i + 40j + 15. For block (0, 0), the inputs 0, 10, 20 and 30 average
            // 15. Green gives 200 − 16i − 4 and blue 8j + 2 the same way.
            EXPECT_EQ(p[0], 20 * i + 40 * j + 15) << i << "," << j;
            EXPECT_EQ(p[1], 200 - 16 * i - 4) << i << "," << j;
            EXPECT_EQ(p[2], 8 * j + 2) << i << "," << j;
            EXPECT_EQ(p[3], 255);
        }

    // 2×1 → 4×1 enlarges: texel centres at 1/4 and 3/4 between the inputs, the
    // edges clamped.
    shader->inputTexture = makeTexture(&root_, 2, 1, {0, 0, 0, 255, 200, 100, 40, 255});
    shader->outputTexture = makeTexture(&root_, 4, 1);
    ASSERT_TRUE(shader->resample());
    out = read(*shader->outputTexture);
    // Output centres map to input positions −0.25, 0.25, 0.75 and 1.25. Clamped to 0..1 and
    // blended between red 0 and 200, they give 0, 50, 150 and 200.
    const int reds[4] = {0, 50, 150, 200};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i * 4], reds[i]) << i;
    // Green at output 1 is 0.25·100 = 25, and blue at output 2 is 0.75·40 = 30.
    EXPECT_EQ(out[1 * 4 + 1], 25);
    EXPECT_EQ(out[2 * 4 + 2], 30);
}

TEST_F(ComputeGlTest, ResampleRefusesTexturesOfAnotherFormat) {
    // This shader is built for GL_RGBA16F (34842), so the RGBA8 (32856) textures are refused with
    // both values in the log. A null input texture is refused too.
    auto* shader = new ResampleShader(&root_, GL_RGBA16F);
    shader->inputTexture = makeTexture(&root_, 4, 4);
    shader->outputTexture = makeTexture(&root_, 2, 2);
    EXPECT_FALSE(shader->resample());
    EXPECT_NE(takeLog().find("textures must be 2D of internal format 34842, not 32856"), std::string::npos);
    shader->inputTexture = nullptr;
    EXPECT_FALSE(shader->resample());
}

}  // namespace
}  // namespace corvale
