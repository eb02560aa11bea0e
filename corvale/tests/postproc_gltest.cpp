// Post-processing drawn offscreen on 8×8 float images and read back: the chain's
// order, switches and double buffering, each filter against its formula, the
// luminance pass, automatic exposure, colour grading with look-up tables, and
// the present renderer into the window.

#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/lut.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/shadersource.h>
#include <corvale/graphics/state.h>
#include <corvale/graphics/texture.h>
#include <corvale/render/postproc.h>
#include <corvale/render/present.h>
#include <corvale/render/screensurface.h>
#include <corvale/render/view.h>

#include <corvale/core/sdlimage_loader.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/textureasset.h>

#include <ostrel/image/io/png.h>

#include "../../ostrel/tests/support/temp_directory.h"
#include "support/data_folder.h"
#include "support/gl_context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Matrix4x4f;
using testsupport::GlContext;
using RGBA = std::array<float, 4>;

// Images are side × side = 64 texels, so readTexture returns 64 entries for any full-size image.
constexpr std::uint32_t side = 8;

// Reports a side × side window at pixel ratio 1 with no event manager; width and height are plain
// members, so the present test can size the host to the GL context.
struct SmallHost final : RenderHost {
    std::uint32_t width = side;
    std::uint32_t height = side;
    std::uint32_t windowWidth() const override { return width; }
    std::uint32_t windowHeight() const override { return height; }
    float pixelRatio() const override { return 1.0f; }
    EventManager* eventManager() const override { return nullptr; }
};

// Adds `amount` to every channel of the colour: a pass whose count shows in the result.
constexpr const char* addFragment = R"(#version 430 core
in vec2 texCoord;
uniform sampler2D colorBuffer;
uniform float amount;
out vec4 fragColor;
void main() { fragColor = texture(colorBuffer, texCoord) + vec4(amount); }
)";

// A shader over a program built from the screen vertex shader and a fragment text.
class TextShader : public Shader {
public:
    // The shader owns its program; colorBuffer is set to unit 0, the unit bindParameters binds the
    // input to, and amount is fixed at construction.
    TextShader(const char* fragment, float amount, ostrel::Owner* owner)
        : Shader(build(fragment), owner, "test.TextShader") {
        addOwnedObject(program);
        createParameter<ShaderParameter<float>>("amount")->set(amount);
        createParameter<ShaderParameter<std::int32_t>>("colorBuffer")->set(0);
    }
    // The pass's input is state->colorTexture, and it goes on unit 0 before the base class uploads
    // the parameters.
    void bindParameters(GraphicsState* state) override {
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, state->colorTexture);
        Shader::bindParameters(state);
    }
    // Unbinds in the reverse order of binding.
    void unbindParameters(GraphicsState* state) override {
        Shader::unbindParameters(state);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
    }

private:
    // The vertex stage comes from the screen surface's shader file, so every test shader receives
    // texCoord from the same full-screen drawing.
    static BaseShaderProgram* build(const char* fragment) {
        const ostrel::String vertex = shader::loadShaderSource(ScreenSurface::vertexShaderPath);
        return new ShaderProgram(vertex.slice(), fragment, nullptr, nullptr);
    }
};

// An RGBA32F framebuffer filled with one colour per pixel.
Framebuffer* makeImage(ostrel::Owner* owner, const std::function<RGBA(std::uint32_t, std::uint32_t)>& pixel,
                       std::uint32_t w = side, std::uint32_t h = side, bool depth = false) {
    // With depth set, the framebuffer also has a depth texture, as the depth test below checks.
    auto* buffer = new Framebuffer(w, h, 11, depth, owner);
    // Rows go from y = 0 upward with x fastest and four floats per pixel, which is the layout
    // glTexSubImage2D reads, with row 0 at the bottom.
    std::vector<float> data;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (float c : pixel(x, y)) data.push_back(c);
    // The upload goes straight into level 0 of the colour texture, which is then unbound.
    gl.glBindTexture(GL_TEXTURE_2D, buffer->colorTexture());
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA,
                       GL_FLOAT, data.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return buffer;
}

Framebuffer* makeFlat(ostrel::Owner* owner, RGBA colour) {
    return makeImage(owner, [&](std::uint32_t, std::uint32_t) { return colour; });
}

// Every texel of a 2D texture's level 0 as RGBA floats, rows from the bottom.
std::vector<RGBA> readTexture(GLuint texture) {
    // The size is read from the texture itself, so an image of any size can be read back.
    GLint w = 0, h = 0;
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // Texel (x, y) ends up at index y × width + x.
    std::vector<RGBA> texels(static_cast<std::size_t>(w * h));
    gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// Each test gets a GL context, a renderer on an 8×8 host and an owner for everything it creates;
// data lookups are pointed at the repository's data folder.
class PostProcGlTest : public testsupport::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        root_ = std::make_unique<ostrel::Owner>(nullptr);
        post_ = new PostProcRenderer(&host_, root_.get());
    }
    // root_ is released before GlTest::TearDown, so the objects it owns go while the GL context
    // still exists.
    void TearDown() override {
        root_.reset();
        GlTest::TearDown();
    }

    // Every pass off.
    void allOff() {
        // Only the pipeline's current passes are switched off; a pass added after this call is
        // active, as the chain tests show.
        for (std::size_t i = 0; i < post_->pipeline->passes.length(); ++i)
            post_->pipeline->passes[i]->active = false;
    }
    // Only this pass on.
    void only(RenderPass* pass) {
        // Everything off first, then the one pass on.
        allOff();
        pass->active = true;
    }
    // One update and one frame over the input; the result texels.
    std::vector<RGBA> run(Framebuffer* input, double delta = 1.0 / 60.0) {
        // The default step is one sixtieth of a second; the result is read from the double
        // buffer's read side, whichever framebuffer that is after the passes.
        post_->inputBuffer = input;
        post_->update(Time{delta, 0.0});
        post_->render();
        return readTexture(post_->doubleBuffer->colorTexture());
    }

    SmallHost host_;
    std::unique_ptr<ostrel::Owner> root_;
    PostProcRenderer* post_ = nullptr;
};

// ASSERT ends the check at the first texel out of tolerance, so one bad image gives one message.
void expectAll(const std::vector<RGBA>& texels, RGBA expected, float tolerance, const char* what) {
    for (std::size_t i = 0; i < texels.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c)
            ASSERT_NEAR(texels[i][c], expected[c], tolerance) << what << " texel " << i << " channel " << c;
}

// Each active pass reads one buffer and writes the other, so after an odd count of passes the
// result is in the work buffer and after an even count it is back in the input.
TEST_F(PostProcGlTest, PassesRunInOrderAndTheResultAlternatesBetweenWorkAndInput) {
    allOff();
    Framebuffer* input = makeFlat(root_.get(), {0.25f, 0.25f, 0.25f, 0.25f});
    // No pass: the double buffer reads the input itself.
    expectAll(run(input), {0.25f, 0.25f, 0.25f, 0.25f}, 0.0f, "no pass");
    // With no pass, the input itself is the result.
    EXPECT_EQ(post_->doubleBuffer->readBuffer, input);

    std::vector<FilterPass*> added;
    for (int k = 1; k <= 4; ++k) {
        added.push_back(post_->addFilterPass(new TextShader(addFragment, 1.0f, root_.get())));
        // A fresh input each round, because an even count of passes leaves its last result in the
        // input framebuffer itself; each of k passes adds 1, giving exactly 0.25 + k.
        Framebuffer* fresh = makeFlat(root_.get(), {0.25f, 0.25f, 0.25f, 0.25f});
        const float expected = 0.25f + static_cast<float>(k);
        expectAll(run(fresh), {expected, expected, expected, expected}, 0.0f, "add passes");
        EXPECT_EQ(post_->doubleBuffer->readBuffer, k % 2 == 1 ? post_->workBuffer : fresh) << k;
    }
    // An inactive pass costs nothing and counts for nothing.
    added[1]->active = false;
    // Three of the four passes are active: 0 + 3 = 3, an odd count, so the work buffer holds the
    // result.
    expectAll(run(makeFlat(root_.get(), {0, 0, 0, 0})), {3, 3, 3, 3}, 0.0f, "one off");
    EXPECT_EQ(post_->doubleBuffer->readBuffer, post_->workBuffer);
}

TEST_F(PostProcGlTest, TheOrderOfPassesIsTheOrderOfTheirEffects) {
    allOff();
    // (x + 1) × 2 differs from x × 2 + 1.
    constexpr const char* doubleFragment = R"(#version 430 core
in vec2 texCoord;
uniform sampler2D colorBuffer;
uniform float amount;
out vec4 fragColor;
void main() { fragColor = texture(colorBuffer, texCoord) * amount; }
)";
    post_->addFilterPass(new TextShader(addFragment, 1.0f, root_.get()));
    post_->addFilterPass(new TextShader(doubleFragment, 2.0f, root_.get()));
    // 0.5 + 1 = 1.5, doubled to 3; the other order would give 2.
    expectAll(run(makeFlat(root_.get(), {0.5f, 0.5f, 0.5f, 0.5f})), {3, 3, 3, 3}, 0.0f, "add then double");
}

// Checks each switch's default and that every set call reaches its pass's active flag; the glow
// switch turns on three passes at once.
TEST_F(PostProcGlTest, SwitchesSetTheActiveFlagsOfTheirPasses) {
    EXPECT_FALSE(post_->filterPass1Enabled());
    EXPECT_FALSE(post_->glowEnabled());
    EXPECT_TRUE(post_->filterPass4Enabled());
    EXPECT_TRUE(post_->filterPass5->active);
    post_->setFilterPass1Enabled(true);
    post_->setFilterPass2Enabled(true);
    post_->setGlowEnabled(true);
    post_->setFilterPass3Enabled(true);
    post_->setFilterPass4Enabled(false);
    post_->setFilterPass6Enabled(true);
    post_->setFilterPass7Enabled(true);
    EXPECT_TRUE(post_->filterPass1->active && post_->filterPass1Enabled());
    EXPECT_TRUE(post_->filterPass2->active && post_->filterPass2Enabled());
    EXPECT_TRUE(post_->brightPass->active && post_->blurPass->active && post_->glowPass->active);
    EXPECT_TRUE(post_->glowEnabled());
    EXPECT_TRUE(post_->filterPass3Enabled() && post_->filterPass6Enabled() && post_->filterPass7Enabled());
    EXPECT_FALSE(post_->filterPass4Enabled());
    // The luminance pass follows automatic exposure at the update.
    post_->autoExposure = true;
    // The luminance pass's flag is taken from autoExposure during update, not when the field is
    // set.
    post_->update(Time{0.0, 0.0});
    EXPECT_TRUE(post_->luminancePass->active);
    // Everything on at once draws a frame without a GL error.
    Framebuffer* input = makeImage(
        root_.get(),
        [](std::uint32_t x, std::uint32_t y) {
            // x × 0.2 reaches 1.4, above 1, so the chain also sees values outside the display
            // range.
            return RGBA{x * 0.2f, y * 0.1f, 0.5f, 1.0f};
        },
        side, side, true);
    // Switched back on after being turned off above, so every filter draws.
    post_->setFilterPass4Enabled(true);
    const auto texels = run(input);
    for (const RGBA& t : texels)
        for (float c : t) EXPECT_TRUE(std::isfinite(c));
}

// The pass sets the filters of the texture it samples: nearest by default, and linear once
// linearFiltering is set. filterOf also checks that the min and mag filters agree.
TEST_F(PostProcGlTest, FilterPassesSampleTheirInputNearestUnlessLinearFilteringIsSet) {
    only(post_->filterPass4);
    Framebuffer* input = makeFlat(root_.get(), {0.5f, 0.5f, 0.5f, 1.0f});
    const auto filterOf = [](GLuint texture) {
        GLint value = 0;
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        GLint mag = 0;
        gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(value, mag);
        return value;
    };
    run(input);
    EXPECT_EQ(post_->filterPass4->minFilter, GL_NEAREST);
    EXPECT_EQ(filterOf(input->colorTexture()), GL_NEAREST);
    post_->linearFiltering = true;
    run(input);
    EXPECT_EQ(filterOf(input->colorTexture()), GL_LINEAR);
}

// ---- tone mapping ------------------------------------------------------------------

float hable(float x) {
    // The −E/F term makes hable(0) = 0, since (D E) / (D F) − E / F = 0.
    const float A = 0.15f, B = 0.50f, C = 0.10f, D = 0.20f, E = 0.02f, F = 0.30f;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

float curve(int mode, float x) {
    switch (mode) {
        case 1:
            // Mode 1 is x / (1 + x), so 1 maps to 0.5 and 6 to about 0.857.
            return x / (1.0f + x);
        case 2:
            // Mode 2 is divided by its own value at 11.2, so an input of 11.2 maps to 1.
            return hable(x) / hable(11.2f);
        case 3:
            // Modes 3 and 4 are rational curves that give 0 at 0; mode 3 at 1 gives 2.54 / 3.16,
            // about 0.80.
            return (x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f);
        case 4:
            return (x * (0.5f * x + 0.3f)) / (x * (0.5f * x + 1.0f) + 0.4f);
        default:
            // Any other mode is the identity, which gamma22 then clamps.
            return x;
    }
}

// Clamps to [0, 1] before the 1/2.2 power, so 0.5 becomes about 0.73 and anything above 1 becomes
// 1.
float gamma22(float x) {
    return std::pow(std::clamp(x, 0.0f, 1.0f), 1.0f / 2.2f);
}

// The channels get v, v/2 and 2v for four inputs, so each curve is checked at twelve values from 0
// to 12 at exposure 1; the exposure scales the input before the curve, and alpha stays 1.
TEST_F(PostProcGlTest, ToneMappingFollowsEachCurveThenGamma) {
    only(post_->filterPass4);
    const std::array<float, 4> inputs{0.0f, 0.18f, 1.0f, 6.0f};
    Framebuffer* input = makeImage(root_.get(), [&](std::uint32_t x, std::uint32_t) {
        const float v = inputs[x % 4];
        return RGBA{v, v * 0.5f, v * 2.0f, 1.0f};
    });
    struct Case {
        int mode;
        float exposure;
    };
    for (const Case c : {Case{0, 1.0f}, Case{1, 1.0f}, Case{2, 1.0f}, Case{3, 1.0f}, Case{3, 2.0f},
                         Case{4, 1.0f}, Case{1, 0.5f}}) {
        post_->tonemapper = c.mode;
        post_->exposure = c.exposure;
        const auto texels = run(input);
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Row 0 of the result: texels 0 to 3 hold the four inputs.
            const RGBA& t = texels[x];
            const float v = inputs[x] * c.exposure;
            const float expected[3] = {gamma22(curve(c.mode, v)), gamma22(curve(c.mode, v * 0.5f)),
                                       gamma22(curve(c.mode, v * 2.0f))};
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(t[ch], expected[ch], 2e-3f) << "mode " << c.mode << " exposure " << c.exposure
                                                        << " input " << inputs[x] << " ch " << ch;
            EXPECT_EQ(t[3], 1.0f);
        }
    }
    // With the switch the curve is mixed with the clamped colour by the factor.
    post_->tonemapper = 1;
    post_->exposure = 1.0f;
    post_->tonemapSwitch = true;
    post_->tonemapFactor = 0.25f;
    const auto texels = run(input);
    const float v = inputs[2];
    // For v = 1: 0.75 × 1 + 0.25 × 0.5 = 0.875, then gamma.
    EXPECT_NEAR(texels[2][0], gamma22(0.75f * std::min(v, 1.0f) + 0.25f * curve(1, v)), 2e-3f);
}

// adaptExposure moves the exposure toward key / L, with L clamped from below at 0.1, by the
// fraction speed × delta of the gap, and stops at the target.
TEST_F(PostProcGlTest, AutomaticExposureAdaptsTowardsTheKeyOverTheAverageLuminance) {
    TonemapShader& shader = *post_->tonemapShader;
    float luminance = 0.25f;
    // The shader reads the luminance through this pointer at each call, so changing the local
    // variable changes the next step.
    shader.luminanceSource = &luminance;
    shader.autoExposure = true;
    shader.keyValue = 0.5f;
    shader.adaptationSpeed = 2.0f;
    shader.exposure = 1.0f;
    // target 2: one step of 2 × 0.1 of the way.
    shader.adaptExposure(0.1);
    EXPECT_FLOAT_EQ(shader.exposure, 1.2f);
    // A luminance that is not a number leaves it.
    luminance = std::numeric_limits<float>::quiet_NaN();
    shader.adaptExposure(0.1);
    EXPECT_FLOAT_EQ(shader.exposure, 1.2f);
    // The luminance is clamped to 0.1: target 5; a long frame goes all the way, not beyond.
    luminance = 0.0f;
    shader.adaptExposure(10.0);
    EXPECT_FLOAT_EQ(shader.exposure, 5.0f);
    // Off: nothing moves.
    shader.autoExposure = false;
    luminance = 1.0f;
    shader.adaptExposure(0.1);
    EXPECT_FLOAT_EQ(shader.exposure, 5.0f);
}

// The luminance pass averages the Rec. 709 luma of the input, and that frame's tone mapping adapts
// from the average.
TEST_F(PostProcGlTest, TheLuminancePassAveragesTheImageAndFeedsExposure) {
    only(post_->filterPass4);
    post_->autoExposure = true;
    post_->tonemapper = 0;
    post_->keyValue = 0.5f;
    // Half the pixels bright: the average luminance is that of the mean colour.
    Framebuffer* input = makeImage(root_.get(), [](std::uint32_t x, std::uint32_t) {
        return x < side / 2 ? RGBA{1.0f, 0.5f, 0.25f, 1.0f} : RGBA{0.0f, 0.0f, 0.0f, 1.0f};
    });
    run(input, 1.0 / 60.0);
    EXPECT_EQ(post_->luminancePass->maxLevel, 5);
    // Half the pixels have luma 0.2126 + 0.3576 + 0.0181 ≈ 0.588 and half have 0, so the average
    // is about 0.294.
    const float expected = 0.5f * (0.2126f * 1.0f + 0.7152f * 0.5f + 0.0722f * 0.25f);
    EXPECT_NEAR(post_->luminancePass->averageLuminance, expected, 2e-3f);
    // The exposure used by that frame's tone mapping moved 2/60 of the way to key / L.
    const float exposure = post_->tonemapShader->exposure;
    // Key 0.5 over 0.294 is about 1.70, and the step is 2/60 of the gap: 1 + 0.70 × 2/60 ≈ 1.023.
    EXPECT_NEAR(exposure, 1.0f + (0.5f / expected - 1.0f) * (2.0f / 60.0f), 0.02f);
    // The fixed exposure no longer reaches the shader while adapting.
    post_->exposure = 7.0f;
    // A zero step adapts nothing, so the exposure could only change here if the fixed 7 were
    // applied.
    run(input, 0.0);
    EXPECT_FLOAT_EQ(post_->tonemapShader->exposure, exposure);
}

// ---- colour grading ----------------------------------------------------------------

TEST_F(PostProcGlTest, ColourMatricesMapKnownColours) {
    // Applies a colour matrix to (r, g, b, 1), so offsets in the fourth column take effect.
    const auto apply = [](const Matrix4x4f& m, RGBA c) {
        const ostrel::Vector4f v = m.transform(ostrel::Vector4f(c[0], c[1], c[2], 1.0f));
        return RGBA{v.x, v.y, v.z, 1.0f};
    };
    const RGBA colour{0.2f, 0.4f, 0.8f, 1.0f};
    const RGBA brighter = apply(ColorGradingShader::brightness(0.1f), colour);
    // Brightness 0.1 adds 0.1: 0.2 becomes 0.3, and 0.8 becomes 0.9.
    EXPECT_NEAR(brighter[0], 0.3f, 1e-6f);
    EXPECT_NEAR(brighter[2], 0.9f, 1e-6f);
    const RGBA contrasted = apply(ColorGradingShader::contrast(2.0f), colour);
    // Contrast 2 scales about 0.5: (0.2 − 0.5) × 2 + 0.5 = −0.1, and 0.8 gives 1.1; the matrix
    // does not clamp.
    EXPECT_NEAR(contrasted[0], -0.1f, 1e-6f);
    EXPECT_NEAR(contrasted[2], 1.1f, 1e-6f);
    // Saturation 0 gives the luma on every channel; 1 leaves the colour.
    const float luma = 0.2126f * 0.2f + 0.7152f * 0.4f + 0.0722f * 0.8f;
    const RGBA grey = apply(ColorGradingShader::saturation(0.0f), colour);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(grey[c], luma, 1e-6f);
    const RGBA same = apply(ColorGradingShader::saturation(1.0f), colour);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(same[c], colour[c], 1e-6f);

    // The renderer's setters combine brightness × contrast × saturation on the GPU.
    only(post_->filterPass5);
    post_->setBrightness(0.1f);
    post_->setContrast(0.5f);
    post_->setSaturation(0.0f);
    const auto texels = run(makeFlat(root_.get(), colour));
    // Saturation acts first (luma 0.386 on every channel), then contrast 0.5 about 0.5 (0.5 ×
    // 0.386 + 0.25), then brightness (+0.1), giving about 0.543; that is the product B × C × S
    // applied to a column vector.
    const float expected = 0.5f * luma + 0.25f + 0.1f;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(texels[0][c], expected, 2e-3f);
    // A matrix set directly holds until the next adjustment.
    post_->setColorMatrix(Matrix4x4f::identity());
    // Texel 5's blue comes back as 0.8, unchanged by the identity.
    EXPECT_NEAR(run(makeFlat(root_.get(), colour))[5][2], 0.8f, 1e-3f);
}

// The 512×512 look-up picture of a mapping of (r, g, b) steps 0..63.
std::vector<std::uint8_t> lookupPicture(const std::function<RGBA(float, float, float)>& map) {
    // Tiles of 64 × 64 lie in an 8 × 8 grid: within a tile, x % 64 is the red step and y % 64 the
    // green step, and the tile's index (y / 64) × 8 + x / 64 is the blue step. Pixel (130, 70)
    // holds red 2/63, green 6/63 and blue 10/63.
    std::vector<std::uint8_t> bytes(512 * 512 * 4);
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 0; x < 512; ++x) {
            const std::uint32_t blue = (y / 64) * 8 + x / 64;
            const RGBA c = map(static_cast<float>(x % 64) / 63.0f, static_cast<float>(y % 64) / 63.0f,
                               static_cast<float>(blue) / 63.0f);
            // Each channel is rounded to the nearest of 256 steps.
            for (int k = 0; k < 4; ++k)
                bytes[(y * 512 + x) * 4 + k] = static_cast<std::uint8_t>(std::lround(c[k] * 255.0f));
        }
    return bytes;
}

// Each table, whether a 3D volume or the flat picture, is graded through the colour-grading pass:
// the identity must give the input back and the swap must exchange red and blue, within two 8-bit
// steps (1/128).
TEST_F(PostProcGlTest, LookUpTablesGradeThroughTheVolumeAndThePicture) {
    only(post_->filterPass5);
    const std::array<RGBA, 4> colours{RGBA{0.1f, 0.5f, 0.9f, 1.0f}, RGBA{0.0f, 0.0f, 0.0f, 1.0f},
                                      RGBA{1.0f, 1.0f, 1.0f, 1.0f}, RGBA{0.7f, 0.3f, 0.45f, 1.0f}};
    Framebuffer* input =
        makeImage(root_.get(), [&](std::uint32_t x, std::uint32_t) { return colours[x % colours.size()]; });
    const auto identity = [](float r, float g, float b) { return RGBA{r, g, b, 1.0f}; };
    const auto swapRB = [](float r, float g, float b) { return RGBA{b, g, r, 1.0f}; };

    for (const bool volume : {true, false}) {
        for (const bool swapped : {false, true}) {
            // std::function(swapRB) gives the conditional expression a single type, and the
            // identity lambda converts to it.
            std::vector<std::uint8_t> bytes = lookupPicture(swapped ? std::function(swapRB) : identity);
            TextureBuffer buffer;
            // An 8-bit RGBA 2D picture of 512 × 512 with one level.
            buffer.format = {GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0};
            buffer.size = {512, 512, 1};
            buffer.mipLevels = 1;
            buffer.data = bytes;
            auto* table = new Texture(root_.get());
            // createLUTTexture builds the volume from the picture; the other branch keeps the
            // picture as a plain 2D texture.
            if (volume)
                lut::createLUTTexture(buffer, *table);
            else
                table->createFromBuffer(buffer, false);
            // Clamping keeps samples near 0 and 1 from wrapping to the table's opposite edge.
            table->wrapS = table->wrapT = GL_CLAMP_TO_EDGE;
            ASSERT_TRUE(table->valid());
            // Each round's table replaces the last one, while root_ still owns the earlier ones.
            post_->colorLookupTable = table;
            const auto texels = run(input);
            for (std::size_t i = 0; i < colours.size(); ++i) {
                const RGBA& in = colours[i];
                const RGBA expected = swapped ? RGBA{in[2], in[1], in[0], 1.0f} : in;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(texels[i][c], expected[c], 1.0f / 128.0f)
                        << (volume ? "3D" : "2D") << (swapped ? " swap" : " identity") << " colour " << i;
            }
        }
    }
    // Mode 0 leaves the table out.
    post_->setColorGradingFlag(0);
    EXPECT_EQ(post_->colorGradingFlag(), 0);
    // The last table swapped red and blue, so red coming back as 0.1 rather than 0.9 shows that
    // the table is not used.
    EXPECT_NEAR(run(input)[0][0], colours[0][0], 1e-3f);
}

TEST_F(PostProcGlTest, ALookUpTableLoadsAsAnAssetAndStaysTheAssets) {
    // The library's PNG reader, whatever SDL2_image would do with the file.
    unloadSdlImage();
    ::testsupport::TempDirectory folder;
    const std::vector<std::uint8_t> bytes = lookupPicture([](float r, float g, float b) {
        return RGBA{b, g, r, 1.0f};
    });
    // A 512 × 512 picture of four 8-bit channels, filled byte for byte from the look-up picture
    // and saved as PNG in the temporary folder that the manager mounts.
    ostrel::ImagePtr<> picture = ostrel::image::makeImage(512, 512, 4, 8);
    std::copy(bytes.begin(), bytes.end(), picture->data().begin());
    ostrel::png::savePNGToFile(*picture, folder / "swap.png");
    VirtualFileSystem vfs;
    auto* manager = new AssetManager(nullptr, vfs, root_.get());
    manager->mountDirectory(folder.path().string());

    // Loading through the manager yields a 3D texture clamped on all three axes, which becomes the
    // renderer's table and is kept by the manager's asset of kind lookUpTable.
    ASSERT_TRUE(post_->loadColorLookupTable(manager, "swap.png"));
    Texture* table = post_->colorLookupTable;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(post_->lutTexture, table);
    EXPECT_EQ(table->bindTarget(), static_cast<GLenum>(GL_TEXTURE_3D));
    EXPECT_EQ(table->wrapR, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    auto* asset = dynamic_cast<TextureAsset*>(manager->getAsset("swap.png"));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->kind, TextureAssetKind::lookUpTable);
    EXPECT_EQ(asset->texture, table);

    only(post_->filterPass5);
    const auto texels = run(makeFlat(root_.get(), {0.2f, 0.5f, 0.8f, 1.0f}));
    // The swap maps (0.2, 0.5, 0.8) to (0.8, 0.5, 0.2).
    EXPECT_NEAR(texels[0][0], 0.8f, 1.0f / 128.0f);
    EXPECT_NEAR(texels[0][2], 0.2f, 1.0f / 128.0f);

    // The same name again takes the manager's asset; the table stays alive.
    ASSERT_TRUE(post_->loadColorLookupTable(manager, "swap.png"));
    EXPECT_EQ(post_->colorLookupTable, table);
    EXPECT_TRUE(table->valid());
    // A file that gives no texture leaves the table as it was.
    EXPECT_FALSE(post_->loadColorLookupTable(manager, "missing.png"));
    EXPECT_EQ(post_->colorLookupTable, table);
}

// ---- the other filters -------------------------------------------------------------

TEST_F(PostProcGlTest, EveryFilterLeavesAFlatImageFlat) {
    // A filter that averages or shifts neighbouring texels gives a flat image back unchanged, so
    // each pass must return the flat colour within 2e-3; denoise is an extra pass added just for
    // this test.
    const RGBA flat{0.3f, 0.6f, 0.2f, 1.0f};
    Framebuffer* input = makeImage(
        root_.get(), [&](std::uint32_t, std::uint32_t) { return flat; }, side, side, true);
    auto* denoisePass = post_->addFilterPass(new DenoiseShader(root_.get()));
    struct Case {
        const char* name;
        RenderPass* pass;
        float tolerance;
    };
    for (const Case c :
         {Case{"depth of field", post_->filterPass1, 2e-3f}, Case{"motion blur", post_->filterPass2, 2e-3f},
          Case{"sharpening", post_->filterPass6, 2e-3f}, Case{"fxaa", post_->filterPass7, 2e-3f},
          Case{"denoise", denoisePass, 2e-3f}, Case{"colour grading", post_->filterPass5, 2e-3f}}) {
        only(c.pass);
        post_->switchShaderFlag = true;
        const auto texels = run(input);
        expectAll(texels, flat, c.tolerance, c.name);
    }
    // Lens distortion keeps the centre of a non-flat image.
    only(post_->filterPass3);
    post_->lensDistortionValues = {1.0f, 0.5f};
    Framebuffer* ramp = makeImage(root_.get(), [](std::uint32_t x, std::uint32_t y) {
        return RGBA{static_cast<float>(x), static_cast<float>(y), 0.0f, 1.0f};
    });
    // Nearest sampling, so the centre pixel's value is a single texel's own rather than a blend.
    post_->linearFiltering = false;
    const auto lens = run(ramp);
    // The pixel just off the centre samples within half a texel of itself.
    EXPECT_NEAR(lens[4 * side + 4][0], 4.0f, 0.01f);
    EXPECT_NEAR(lens[4 * side + 4][1], 4.0f, 0.01f);
    // A corner samples further out (outside: black).
    EXPECT_EQ(lens[0][0], 0.0f);
}

// Glow adds nothing to a flat image below the threshold; to a flat bright image it adds intensity
// × (L − threshold) / L × colour, since the blur leaves a flat image flat.
TEST_F(PostProcGlTest, GlowAddsTheBlurredBrightPartsOnly) {
    allOff();
    post_->setGlowEnabled(true);
    post_->glowThreshold = 0.8f;
    post_->glowIntensity = 0.5f;
    // Below the threshold nothing glows.
    const RGBA dim{0.5f, 0.5f, 0.5f, 1.0f};
    expectAll(run(makeFlat(root_.get(), dim)), dim, 2e-3f, "dim");
    // A flat bright image glows by intensity × (L − threshold) / L × colour.
    const RGBA bright{2.0f, 2.0f, 2.0f, 1.0f};
    // 0.5 × 1.2 / 2 × 2 = 0.6, so each colour channel should read 2.6.
    const float glow = 0.5f * (2.0f - 0.8f) / 2.0f * 2.0f;
    expectAll(run(makeFlat(root_.get(), bright)), {2.0f + glow, 2.0f + glow, 2.0f + glow, 1.0f}, 5e-3f,
              "bright");
}

// Zero iterations must leave the output as it was, while one iteration blurs once along each axis.
TEST_F(PostProcGlTest, BlurSpreadsAnImpulseSymmetricallyAndNothingForZeroIterations) {
    // The blur pass alone, between real framebuffers.
    Framebuffer* input = makeImage(root_.get(), [](std::uint32_t x, std::uint32_t y) {
        return x == 4 && y == 4 ? RGBA{1.0f, 1.0f, 1.0f, 1.0f} : RGBA{0.0f, 0.0f, 0.0f, 0.0f};
    });
    Framebuffer* second = makeFlat(root_.get(), {0, 0, 0, 0});
    Framebuffer* output = makeFlat(root_.get(), {9, 9, 9, 9});
    BlurPass& blur = *post_->blurPass;
    // The pass is driven by hand, with the renderer's view and three framebuffers of its own.
    blur.view = post_->view;
    blur.inputBuffer = input;
    blur.secondBuffer = second;
    blur.outputBuffer = output;
    blur.iterations = 0;
    blur.render();
    expectAll(readTexture(output->colorTexture()), {9, 9, 9, 9}, 0.0f, "zero iterations");

    blur.iterations = 1;
    blur.update(Time{0.0, 0.0});
    // Nearest filtering makes each tap read a single texel, so the weights show exactly.
    gl.glBindTexture(GL_TEXTURE_2D, input->colorTexture());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    blur.render();
    const auto texels = readTexture(output->colorTexture());
    const auto at = [&](int x, int y) { return texels[static_cast<std::size_t>(y * side + x)][0]; };
    // The centre keeps its own weight once per axis: 0.227027².
    EXPECT_NEAR(at(4, 4), 0.227027f * 0.227027f, 1e-4f);
    // Left equals right, up equals down, and a horizontal neighbour equals a vertical one.
    EXPECT_NEAR(at(3, 4), at(5, 4), 1e-6f);
    EXPECT_NEAR(at(4, 2), at(4, 6), 1e-6f);
    EXPECT_NEAR(at(3, 4), at(4, 3), 1e-6f);
    EXPECT_GT(at(4, 4), at(3, 4));
    float sum = 0.0f;
    for (const RGBA& t : texels) sum += t[0];
    // The image keeps all of it but the outermost tap of each pass, which falls
    // beyond the edge (the impulse sits four pixels from the far edge).
    EXPECT_NEAR(sum, (1.0f - 0.016216f) * (1.0f - 0.016216f), 1e-3f);
}

// extraShader is added as one more filter pass and left as the only active one; its grain shifts
// each texel by at most about 0.04, not all by the same amount, and the mean of the 64 texels
// stays within 0.01 of 0.5.
TEST_F(PostProcGlTest, FilmGrainKeepsTheMean) {
    auto* grain = post_->addFilterPass(post_->extraShader);
    only(grain);
    const auto texels = run(makeFlat(root_.get(), {0.5f, 0.5f, 0.5f, 1.0f}));
    float sum = 0.0f;
    bool varies = false;
    for (const RGBA& t : texels) {
        sum += t[0];
        EXPECT_LE(std::abs(t[0] - 0.5f), 0.041f);
        varies = varies || std::abs(t[0] - texels[0][0]) > 1e-3f;
    }
    EXPECT_TRUE(varies);
    EXPECT_NEAR(sum / static_cast<float>(texels.size()), 0.5f, 0.01f);
}

// After one pass the result is the work buffer, yet its depth is the input's depth texture.
TEST_F(PostProcGlTest, TheChainsDepthIsTheInputsWhicheverBufferIsRead) {
    allOff();
    Framebuffer* input = makeImage(
        root_.get(),
        [](std::uint32_t, std::uint32_t) {
            return RGBA{0, 0, 0, 0};
        },
        side, side, true);
    post_->addFilterPass(new TextShader(addFragment, 1.0f, root_.get()));
    run(input);
    EXPECT_EQ(post_->doubleBuffer->readBuffer, post_->workBuffer);
    EXPECT_EQ(post_->doubleBuffer->depthTexture(), input->depthTexture());
    EXPECT_NE(input->depthTexture(), 0u);
}

// The work buffer takes the full viewport, while the scaled and glow buffers take a third of each
// side, rounded down: 100 becomes 33 and 50 becomes 16.
TEST_F(PostProcGlTest, ViewportSizesTheBuffersWithTheGlowScale) {
    post_->setViewport(0, 0, 100, 50);
    EXPECT_EQ(post_->workBuffer->width, 100u);
    EXPECT_EQ(post_->workBuffer->height, 50u);
    EXPECT_EQ(post_->scaledBuffer->width, 33u);
    EXPECT_EQ(post_->scaledBuffer->height, 16u);
    EXPECT_EQ(post_->glowBufferA->width, 33u);
    EXPECT_EQ(post_->glowBufferB->height, 16u);
    // A tiny view keeps buffers of at least one pixel.
    post_->setViewport(0, 0, 2, 1);
    EXPECT_EQ(post_->scaledBuffer->width, 1u);
    EXPECT_TRUE(post_->scaledBuffer->isComplete());
}

// Without an input buffer, the render leaves the double buffer reading nothing.
TEST_F(PostProcGlTest, NothingIsDrawnWithoutAnInput) {
    post_->update(Time{0.0, 0.0});
    post_->render();
    EXPECT_EQ(post_->doubleBuffer->readBuffer, nullptr);
}

// ---- presentation -------------------------------------------------------------------

TEST_F(PostProcGlTest, PresentCopiesToTheWindowNearestOrScaled) {
    // The window host takes the GL context's size, so the present renderer fills the whole default
    // framebuffer.
    SmallHost windowHost;
    windowHost.width = GlContext::width;
    windowHost.height = GlContext::height;
    auto* present = new PresentRenderer(&windowHost, root_.get());
    // A 4×4 image of distinct texels stretched over the 64×64 window.
    Framebuffer* image = makeImage(
        root_.get(),
        [](std::uint32_t x, std::uint32_t y) {
            // Red and green step by thirds across the four columns and rows; the image's alpha is
            // 0.25, yet the window shows 255.
            return RGBA{x / 3.0f, y / 3.0f, 0.5f, 0.25f};
        },
        4, 4);
    present->setInputBuffer(image);
    EXPECT_EQ(present->inputBuffer(), image);
    present->nearestFiltering = true;
    present->update(Time{0.0, 0.0});
    present->render();
    // Each texel covers 16 × 16 window pixels, so with nearest sampling pixel x shows column x /
    // 16: x = 40 gives 2/3, that is red 170, while 15 and 16 fall on either side of a border.
    for (int x : {0, 15, 16, 40, 63})
        for (int y : {0, 17, 47, 63}) {
            const auto pixel = readPixel(x, y);
            EXPECT_NEAR(pixel[0], std::lround((x / 16) / 3.0 * 255.0), 1) << x << "," << y;
            EXPECT_NEAR(pixel[1], std::lround((y / 16) / 3.0 * 255.0), 1) << x << "," << y;
            // 0.5 × 255 rounds to 128.
            EXPECT_NEAR(pixel[2], 128, 1);
            EXPECT_EQ(pixel[3], 255);
        }
    GLint filter = 0;
    gl.glBindTexture(GL_TEXTURE_2D, image->colorTexture());
    gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    // Turned off, the filters go back to linear and the value scales the colour.
    present->nearestFiltering = false;
    present->presentValue = 0.5f;
    present->render();
    gl.glBindTexture(GL_TEXTURE_2D, image->colorTexture());
    gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(filter, GL_LINEAR);
    // Blue becomes 0.5 × 0.5 × 255 ≈ 64. Pixel 16 then lies about halfway between the centres of
    // columns 0 and 1, so its red is about the mean of 0 and 1/3, halved by the present value:
    // about 21.
    EXPECT_NEAR(readPixel(0, 0)[2], 64, 1);
    // Linear sampling between texel centres blends the neighbours.
    EXPECT_NEAR(readPixel(16, 0)[0], std::lround(0.5 * (0.5 * (0.0 + 1.0 / 3.0)) * 255.0), 3);
}

}  // namespace
}  // namespace corvale
