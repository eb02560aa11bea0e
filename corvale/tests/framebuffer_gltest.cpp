/*
 * GL tests for Framebuffer and GBuffer, run in a live context through the RenderTargetGlTest
 * fixture, whose helpers draw (fill), read pixels back (readColor, readDepth), query texture
 * parameters and collect logged messages (takeLog). Each test builds render targets, checks their
 * GL objects with queries, draws into them and reads the result back. Good paths expect an empty
 * log, and refused inputs expect a specific logged message with no GL error. Format codes index
 * the colour formats in the table of the first test, so code 9 is GL_RGBA8, 10 is GL_RGBA16F and
 * 11 is GL_RGBA32F. Tests that change the clear depth or viewport reset them, because the context
 * outlives each test.
 */
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/render/pipeline.h>

#include "support/render_target.h"

#include <array>
#include <functional>
#include <string>

namespace corvale {
namespace {

using testsupport::glInteger;

using FramebufferGlTest = testsupport::RenderTargetGlTest;
using testsupport::Rgba;

// Checks each of the four channels on its own, so one failure names the case and the channel; a
// tolerance of 0 demands exact equality.
void expectColor(const Rgba& actual, const Rgba& expected, float tolerance, const std::string& what) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
}

// Builds every format code both with and without depth, so 24 framebuffers in all, and draws into
// and reads back each one.
TEST_F(FramebufferGlTest, EveryFormatIsMadeAttachedDrawnAndReadBack) {
    struct Case {
        GLenum internalFormat;
        int channels;
        bool eightBit;
    };
    // Indexed by format code: entry i is what framebuffer::colorFormat(i) must report, together
    // with the channel count and whether the format clamps to 0..1.
    const std::array<Case, framebuffer::formatCount> cases{{
        {GL_R8, 1, true},
        {GL_R16F, 1, false},
        {GL_R32F, 1, false},
        {GL_RG8, 2, true},
        {GL_RG16F, 2, false},
        {GL_RG32F, 2, false},
        {GL_RGB8, 3, true},
        {GL_RGB16F, 3, false},
        {GL_RGB32F, 3, false},
        {GL_RGBA8, 4, true},
        {GL_RGBA16F, 4, false},
        {GL_RGBA32F, 4, false},
    }};
    // Float targets keep values beyond 0..1; 8-bit ones clamp them.
    const Rgba drawn{0.25f, 0.5f, 2.0f, 0.75f};
    for (std::uint32_t code = 0; code < framebuffer::formatCount; ++code) {
        for (const bool depth : {false, true}) {
            // Tags every assertion, for example "format 3 with depth", so a failure names its
            // case.
            const std::string what = "format " + std::to_string(code) + (depth ? " with depth" : "");
            const Case& c = cases[code];
            // A 5x3 size, not a square one, so a swapped width and height would show up in the
            // size checks below.
            Framebuffer fb(5, 3, code, depth, nullptr);
            ASSERT_TRUE(fb.isComplete()) << what;
            EXPECT_TRUE(gl.glIsFramebuffer(fb.framebufferName())) << what;
            EXPECT_EQ(framebuffer::colorFormat(code).internalFormat, c.internalFormat) << what;
            EXPECT_EQ(textureLevelInteger(fb.colorTexture(), GL_TEXTURE_INTERNAL_FORMAT),
                      static_cast<GLint>(c.internalFormat))
                << what;
            EXPECT_EQ(textureLevelInteger(fb.colorTexture(), GL_TEXTURE_WIDTH), 5) << what;
            EXPECT_EQ(textureLevelInteger(fb.colorTexture(), GL_TEXTURE_HEIGHT), 3) << what;
            // Colour textures are expected to filter linearly and clamp at the edges.
            EXPECT_EQ(textureInteger(fb.colorTexture(), GL_TEXTURE_MIN_FILTER), GL_LINEAR) << what;
            EXPECT_EQ(textureInteger(fb.colorTexture(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE) << what;
            if (depth) {
                ASSERT_NE(fb.depthTexture(), 0u) << what;
                EXPECT_EQ(textureLevelInteger(fb.depthTexture(), GL_TEXTURE_INTERNAL_FORMAT),
                          GL_DEPTH24_STENCIL8)
                    << what;
                // The depth-stencil texture is expected to use nearest filtering.
                EXPECT_EQ(textureInteger(fb.depthTexture(), GL_TEXTURE_MAG_FILTER), GL_NEAREST) << what;
            } else {
                EXPECT_EQ(fb.depthTexture(), 0u) << what;
            }

            fb.bind();
            // bind must make this framebuffer the draw framebuffer, and unbind must restore 0.
            EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(fb.framebufferName()));
            fill(5, 3, drawn);
            fb.unbind();
            EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);

            // Channels a format lacks read back as 0, and a missing alpha reads back as 1. For
            // GL_RG8 this gives {0.25, 0.5, 0, 1}; for GL_RGB8 the blue 2.0 clamps, giving {0.25,
            // 0.5, 1, 1}.
            Rgba expected{0.0f, 0.0f, 0.0f, 1.0f};
            for (int k = 0; k < c.channels; ++k)
                expected[k] = c.eightBit ? std::min(drawn[k], 1.0f) : drawn[k];
            // 8-bit targets get 1/255 of slack for quantization: 0.25 is stored as 64/255 =
            // 0.25098. Float targets must match exactly. Pixel (4,2) is the far corner, so the
            // fill covered the whole 5x3 target.
            expectColor(readColor(fb.framebufferName(), 0, 4, 2), expected, c.eightBit ? 1.0f / 255 : 0.0f,
                        what);
            expectColor(readColor(fb.framebufferName(), 0, 0, 0), expected, c.eightBit ? 1.0f / 255 : 0.0f,
                        what);
        }
    }
    // No message may be logged across all 24 cases.
    EXPECT_EQ(takeLog(), "");
}

// Format 9 (GL_RGBA8) with a depth-stencil texture, to show that depth writes land in that
// texture.
TEST_F(FramebufferGlTest, DepthIsWrittenAndTestedInItsDepthTexture) {
    Framebuffer fb(4, 4, 9, true, nullptr);
    ASSERT_TRUE(fb.isComplete());
    fb.bind();
    gl.glViewport(0, 0, 4, 4);
    // Clearing to 1.0 lets the first fill pass the depth test.
    gl.glClearDepth(1.0);
    gl.glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    gl.glEnable(GL_DEPTH_TEST);
    // NDC z -0.5 maps to window depth (z+1)/2 = 0.25 under the default depth range.
    fill(4, 4, {1.0f, 0.0f, 0.0f, 1.0f}, -0.5f);  // depth 0.25
    // z 0.5 gives depth 0.75, which is not less than the stored 0.25, so this green fill must be
    // rejected.
    fill(4, 4, {0.0f, 1.0f, 0.0f, 1.0f}, 0.5f);   // behind: rejected
    gl.glDisable(GL_DEPTH_TEST);
    fb.unbind();
    EXPECT_NEAR(readDepth(fb.framebufferName(), 1, 1), 0.25f, 1e-6f);
    expectColor(readColor(fb.framebufferName(), 0, 1, 1), {1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, "front");
}

// Resizing must remake both textures at the new size and keep the framebuffer complete.
TEST_F(FramebufferGlTest, ResizeRemakesEveryObjectAtTheNewSize) {
    Framebuffer fb(4, 4, 10, true, nullptr);
    const GLuint oldColor = fb.colorTexture();
    const GLuint oldDepth = fb.depthTexture();
    fb.resize(6, 2);
    ASSERT_TRUE(fb.isComplete());
    EXPECT_EQ(fb.width, 6u);
    EXPECT_EQ(fb.height, 2u);
    // The driver may hand a freed name out again: only the others must be gone.
    for (const GLuint old : {oldColor, oldDepth}) {
        // A freed name may be reused for one of the new textures, so only names that are not
        // reused must be gone.
        if (old != fb.colorTexture() && old != fb.depthTexture()) {
            EXPECT_FALSE(gl.glIsTexture(old));
        }
    }
    EXPECT_EQ(textureLevelInteger(fb.colorTexture(), GL_TEXTURE_WIDTH), 6);
    EXPECT_EQ(textureLevelInteger(fb.colorTexture(), GL_TEXTURE_HEIGHT), 2);
    EXPECT_EQ(textureLevelInteger(fb.depthTexture(), GL_TEXTURE_WIDTH), 6);
    // The same size is made again as well.
    fb.resize(6, 2);
    EXPECT_TRUE(fb.isComplete());

    // After a release, both texture names read as 0 and the framebuffer reports incomplete.
    fb.releaseFramebuffer();
    EXPECT_EQ(fb.colorTexture(), 0u);
    EXPECT_EQ(fb.depthTexture(), 0u);
    EXPECT_FALSE(fb.isComplete());
}

// Ownership goes to the owner: the test never deletes fb, and deleting the owner must free both
// textures and the framebuffer.
TEST_F(FramebufferGlTest, OwnerDeletionReleasesEveryObject) {
    ostrel::Owner* owner = new ostrel::Owner(nullptr);
    auto* fb = new Framebuffer(4, 4, 9, true, owner);
    const GLuint names[] = {fb->colorTexture(), fb->depthTexture()};
    const GLuint framebuffer = fb->framebufferName();
    delete owner;
    for (const GLuint name : names) EXPECT_FALSE(gl.glIsTexture(name));
    EXPECT_FALSE(gl.glIsFramebuffer(framebuffer));
}

// Format 11 (GL_RGBA32F) on both sides, so the colour 3.0 survives unclamped and the blit is
// checked exactly.
TEST_F(FramebufferGlTest, BlitsCopyColourAndDepthIntoTheBoundDrawFramebuffer) {
    Framebuffer source(4, 4, 11, true, nullptr);
    Framebuffer target(4, 4, 11, true, nullptr);
    source.bind();
    gl.glClearDepth(0.5);
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    fill(4, 4, {0.125f, 0.25f, 3.0f, 1.0f});
    target.bind();
    gl.glClearDepth(1.0);
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    // The blit copies into whatever draw framebuffer is bound (here target) and must leave the
    // read binding at 0 afterwards.
    source.blitColorBuffer();
    EXPECT_EQ(glInteger(GL_READ_FRAMEBUFFER_BINDING), 0);
    // A colour blit must not touch depth, so target still holds its cleared 1.0.
    EXPECT_FLOAT_EQ(readDepth(target.framebufferName(), 2, 2), 1.0f);
    // Only now does source's 0.5 depth reach target.
    source.blitDepthBuffer();
    target.unbind();
    expectColor(readColor(target.framebufferName(), 0, 3, 3), {0.125f, 0.25f, 3.0f, 1.0f}, 0.0f, "blit");
    EXPECT_FLOAT_EQ(readDepth(target.framebufferName(), 2, 2), 0.5f);

    // Without depth the depth blit does nothing (it would be a GL error).
    Framebuffer flat(4, 4, 11, false, nullptr);
    target.bind();
    // flat has no depth texture, so this call must neither change target's depth nor log anything.
    flat.blitDepthBuffer();
    target.unbind();
    EXPECT_FLOAT_EQ(readDepth(target.framebufferName(), 2, 2), 0.5f);
    EXPECT_EQ(takeLog(), "");
}

// Each bad width, height or format code must give an empty, incomplete framebuffer and a logged
// reason, with no GL error.
TEST_F(FramebufferGlTest, HostileFormatsAndSizesAreRefusedWithoutAGlError) {
    const GLint maxSize = glInteger(GL_MAX_TEXTURE_SIZE);
    struct Case {
        std::uint32_t width, height, format;
        const char* logged;
    };
    // Codes 12 and 0xFFFFFFFF fall outside the format table. Zero sides, one past
    // GL_MAX_TEXTURE_SIZE, and maximal 32-bit sides are refused by size. The over-maximum case
    // only matches "refused" because its exact text would depend on the driver's limit.
    const Case cases[] = {
        {4, 4, 12, "unknown colour format code 12"},
        {4, 4, 0xFFFFFFFFu, "unknown colour format code 4294967295"},
        {0, 4, 9, "size 0x4 refused"},
        {4, 0, 9, "size 4x0 refused"},
        {static_cast<std::uint32_t>(maxSize) + 1, 4, 9, "refused"},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 11, "size 4294967295x4294967295 refused"},
    };
    for (const Case& c : cases) {
        Framebuffer fb(c.width, c.height, c.format, true, nullptr);
        EXPECT_FALSE(fb.isComplete());
        EXPECT_EQ(fb.colorTexture(), 0u);
        EXPECT_EQ(fb.depthTexture(), 0u);
        const std::string log = takeLog();
        // Every refusal shares this prefix, followed by the case's own reason.
        EXPECT_NE(log.find("Framebuffer.createFramebuffer failed: "), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // Everything else is harmless on it.
        fb.bind();
        // Binding a framebuffer that failed to build must leave the default framebuffer bound.
        EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
        fb.blitColorBuffer();
        fb.blitDepthBuffer();
        fb.unbind();
        // And a later good size makes it whole.
        if (c.format < framebuffer::formatCount) {
            fb.resize(2, 2);
            EXPECT_TRUE(fb.isComplete());
        }
    }
    // An unknown code yields a zeroed format, with both internalFormat and pixelType equal to 0.
    EXPECT_EQ(framebuffer::colorFormat(12).internalFormat, 0u);
    EXPECT_EQ(framebuffer::colorFormat(12).pixelType, 0u);
}

// bindDrawFramebuffer caches the bound name. If a step rebinds GL without telling that cache, the
// second bindDrawFramebuffer call would be skipped and the query would not return a's name.
TEST_F(FramebufferGlTest, BindingsKeepThePipelinesDrawBindingCacheHonest) {
    // Clears a cached name left over from an earlier test, which could otherwise match a name in
    // this context.
    forgetDrawFramebuffer();  // a name of an earlier test's context
    Framebuffer a(2, 2, 9, false, nullptr);
    Framebuffer b(2, 2, 9, false, nullptr);
    Framebuffer radiance(2, 2, 10, false, nullptr);
    GBuffer gbuffer(2, 2, &radiance, nullptr);
    const auto boundAfter = [&](const std::function<void()>& step) {
        bindDrawFramebuffer(a.framebufferName());
        step();
        bindDrawFramebuffer(a.framebufferName());
        return static_cast<GLuint>(glInteger(GL_DRAW_FRAMEBUFFER_BINDING));
    };
    EXPECT_EQ(boundAfter([&] { b.bind(); }), a.framebufferName());
    EXPECT_EQ(boundAfter([&] { a.unbind(); }), a.framebufferName());
    EXPECT_EQ(boundAfter([&] { gbuffer.bind(); }), a.framebufferName());
    EXPECT_EQ(boundAfter([&] { gbuffer.clear(); }), a.framebufferName());
    // Merely constructing a framebuffer (code 0, GL_R8) must keep the cache in step, even though
    // construction binds nothing visible to the test.
    EXPECT_EQ(boundAfter([&] { Framebuffer made(2, 2, 0, false, nullptr); }), a.framebufferName());
    // Remade under a name that may be the old one: deleting the bound one left 0 bound.
    const GLuint afterResize = boundAfter([&] { a.resize(3, 3); });
    EXPECT_EQ(afterResize, a.framebufferName());
    const GLuint afterGBufferResize = boundAfter([&] { gbuffer.resize(3, 3); });
    EXPECT_EQ(afterGBufferResize, a.framebufferName());
    a.unbind();
}

// The same fixture under its own name, so G-buffer tests are grouped apart.
class GBufferGlTest : public FramebufferGlTest {};

// The G-buffer has its own colour targets and depth-stencil, and borrows the radiance
// framebuffer's colour texture (format 10, GL_RGBA16F) at attachment 5.
TEST_F(GBufferGlTest, AttachmentsHaveTheirFormatsAndTheRadianceTexture) {
    Framebuffer radiance(8, 4, 10, true, nullptr);
    GBuffer gbuffer(8, 4, &radiance, nullptr);
    ASSERT_TRUE(gbuffer.isComplete());
    struct Attachment {
        GLenum point;
        GLuint texture;
        GLenum internalFormat;
    };
    const Attachment attachments[] = {
        {GL_COLOR_ATTACHMENT0, gbuffer.colorTexture(), GL_RGBA8},
        {GL_COLOR_ATTACHMENT1, gbuffer.normalTexture(), GL_RGB16F},
        {GL_COLOR_ATTACHMENT2, gbuffer.pbrTexture(), GL_RGBA8},
        {GL_COLOR_ATTACHMENT3, gbuffer.emissionTexture(), GL_RGB16F},
        {GL_COLOR_ATTACHMENT4, gbuffer.velocityTexture(), GL_RGB16F},
        {GL_COLOR_ATTACHMENT5, radiance.colorTexture(), GL_RGBA16F},
        {GL_DEPTH_STENCIL_ATTACHMENT, gbuffer.depthTexture(), GL_DEPTH24_STENCIL8},
    };
    // Attachment queries need the G-buffer bound; the binding is reset to 0 before the texture
    // checks.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, gbuffer.framebuffer());
    for (const Attachment& a : attachments) {
        GLint name = 0;
        gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, a.point,
                                                 GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        EXPECT_EQ(static_cast<GLuint>(name), a.texture) << std::hex << a.point;
        EXPECT_NE(a.texture, 0u);
    }
    // Draw buffer i must route to colour attachment i for every colour target.
    for (int i = 0; i < GBuffer::colorTargets; ++i)
        EXPECT_EQ(glInteger(static_cast<GLenum>(GL_DRAW_BUFFER0 + i)),
                  static_cast<GLint>(GL_COLOR_ATTACHMENT0 + i));
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Every attachment, the borrowed one included, must share the 8-pixel width, linear filtering
    // and edge clamping.
    for (const Attachment& a : attachments) {
        EXPECT_EQ(textureLevelInteger(a.texture, GL_TEXTURE_INTERNAL_FORMAT),
                  static_cast<GLint>(a.internalFormat));
        EXPECT_EQ(textureLevelInteger(a.texture, GL_TEXTURE_WIDTH), 8);
        EXPECT_EQ(textureInteger(a.texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(textureInteger(a.texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    }
    EXPECT_EQ(takeLog(), "");
}

TEST_F(GBufferGlTest, ClearZeroesTheSixTargetsAndTheDepthButNotTheStencil) {
    Framebuffer radiance(4, 4, 10, true, nullptr);
    GBuffer gbuffer(4, 4, &radiance, nullptr);
    ASSERT_TRUE(gbuffer.isComplete());
    gbuffer.bind();
    const Rgba ones{1.0f, 1.0f, 1.0f, 1.0f};
    // Filling every target with ones, and depth-stencil with 1.0 and 7, makes the effect of clear
    // visible.
    for (GLint i = 0; i < GBuffer::colorTargets; ++i) gl.glClearBufferfv(GL_COLOR, i, ones.data());
    gl.glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 7);
    gbuffer.unbind();

    // clear is expected to use the current clear depth: the 0.75 set here is what the depth reads
    // back as.
    gl.glClearDepth(0.75);
    gbuffer.clear();
    // clear must leave the default framebuffer bound.
    EXPECT_EQ(glInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    for (int i = 0; i < GBuffer::colorTargets; ++i) {
        const Rgba texel = readColor(gbuffer.framebuffer(), i, 3, 1);
        // Targets without alpha read it back as 1.
        const bool hasAlpha = i == 0 || i == 2 || i == 5;
        expectColor(texel, {0.0f, 0.0f, 0.0f, hasAlpha ? 0.0f : 1.0f}, 0.0f, "target " + std::to_string(i));
    }
    // Clearing the G-buffer also clears the borrowed radiance texture.
    expectColor(readColor(radiance.framebufferName(), 0, 0, 0), {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, "radiance");
    EXPECT_FLOAT_EQ(readDepth(gbuffer.framebuffer(), 2, 2), 0.75f);
    GLubyte stencil = 0;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, gbuffer.framebuffer());
    gl.glReadPixels(2, 2, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The stencil written before the clear must survive it.
    EXPECT_EQ(stencil, 7);
    // Restores the clear depth and viewport for later tests that share the context.
    gl.glClearDepth(1.0);
    gl.glViewport(0, 0, testsupport::GlContext::width, testsupport::GlContext::height);
}

TEST_F(GBufferGlTest, ResizeRemakesItsTexturesAndAttachesTheRadianceBufferAgain) {
    Framebuffer radiance(4, 4, 10, true, nullptr);
    GBuffer gbuffer(4, 4, &radiance, nullptr);
    const GLuint oldNormal = gbuffer.normalTexture();
    // The radiance buffer is resized first, so the G-buffer attaches its new 6x6 texture.
    radiance.resize(6, 6);
    gbuffer.resize(6, 6);
    ASSERT_TRUE(gbuffer.isComplete());
    // The old normal texture must be gone unless its name was reused, including by the radiance
    // buffer.
    if (gbuffer.normalTexture() != oldNormal) {
        EXPECT_FALSE(gl.glIsTexture(oldNormal) && oldNormal != radiance.colorTexture() &&
                     oldNormal != radiance.depthTexture());
    }
    EXPECT_EQ(textureLevelInteger(gbuffer.velocityTexture(), GL_TEXTURE_WIDTH), 6);
    GLint name = 0;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, gbuffer.framebuffer());
    gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT5,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(static_cast<GLuint>(name), radiance.colorTexture());

    // The radiance texture is not the G-buffer's to delete.
    const GLuint radianceTexture = radiance.colorTexture();
    // Releasing the G-buffer must leave the borrowed radiance texture alive.
    gbuffer.releaseFramebuffer();
    EXPECT_TRUE(gl.glIsTexture(radianceTexture));
    EXPECT_EQ(gbuffer.colorTexture(), 0u);
    EXPECT_FALSE(gbuffer.isComplete());
}

TEST_F(GBufferGlTest, RefusedSizesAndAMissingRadianceBufferRaiseNoGlError) {
    // A 0x0 size is refused and logged, yet clear, bind and unbind must still run without a GL
    // error.
    GBuffer empty(0, 0, nullptr, nullptr);
    EXPECT_FALSE(empty.isComplete());
    EXPECT_EQ(empty.colorTexture(), 0u);
    EXPECT_NE(takeLog().find("GBuffer.createFramebuffer failed: size 0x0 refused"), std::string::npos);
    empty.clear();
    empty.bind();
    empty.unbind();

    // With no radiance buffer the G-buffer logs this and still builds complete, without attachment
    // 5.
    GBuffer noRadiance(4, 4, nullptr, nullptr);
    EXPECT_NE(takeLog().find("no radiance buffer texture"), std::string::npos);
    EXPECT_TRUE(noRadiance.isComplete());
    noRadiance.clear();
    // clear writes 1.0 here because the clear depth is back at its default.
    EXPECT_FLOAT_EQ(readDepth(noRadiance.framebuffer(), 0, 0), 1.0f);
    // Restores the viewport that the clear may have changed.
    gl.glViewport(0, 0, testsupport::GlContext::width, testsupport::GlContext::height);
}

}  // namespace
}  // namespace corvale
