// The post-processing filters on pictures where their effect is known: depth
// of field blurs an edge as far as its blur radius and only out of focus, and
// spreads a point over a disc of that radius, motion blur smears a box the
// deferred renderer draws moving, along its motion, FXAA softens a
// stair-step edge and leaves a straight one, and sharpening raises the
// contrast at an edge.

#include <corvale/graphics/entity.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/render/deferred.h>
#include <corvale/render/postproc.h>
#include <corvale/render/view.h>

#include "support/data_folder.h"
#include "support/deferred_scene.h"
#include "support/gl_context.h"
#include "support/render_host.h"
#include "support/render_target.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Vector3f;
using testsupport::Rgba;

// A grey picture read back: one value per pixel, rows from the bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<float> grey;
    float at(int x, int y) const { return grey[static_cast<std::size_t>(y * width + x)]; }
};

bool intermediate(float v, float low, float high) {
    const float margin = 0.02f * (high - low);
    return v > low + margin && v < high - margin;
}

class PostProcessEffectsGlTest : public testsupport::TextureGlTest {
protected:
    void SetUp() override {
        TextureGlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        root = std::make_unique<ostrel::Owner>(nullptr);
    }
    void TearDown() override {
        root.reset();
        TextureGlTest::TearDown();
    }

    // A chain over w × h pictures with only `pass` running.
    PostProcRenderer* chain(std::uint32_t w, std::uint32_t h, FilterPass* PostProcRenderer::*pass) {
        host = std::make_unique<testsupport::SizedHost>(w, h);
        post = new PostProcRenderer(host.get(), root.get());
        for (std::size_t i = 0; i < post->pipeline->passes.length(); ++i)
            post->pipeline->passes[i]->active = false;
        (post->*pass)->active = true;
        return post;
    }

    // An RGBA32F picture with a depth-stencil target: grey levels from the
    // function, the depth cleared to one value.
    Framebuffer* picture(int w, int h, const std::function<float(int x, int y)>& grey, float depth = 1.0f) {
        auto* image = new Framebuffer(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 11, true,
                                      root.get());
        std::vector<float> texels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float v = grey(x, y);
                texels.insert(texels.end(), {v, v, v, 1.0f});
            }
        gl.glBindTexture(GL_TEXTURE_2D, image->colorTexture());
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, texels.data());
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        image->bind();
        gl.glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, 0);
        image->unbind();
        return image;
    }

    // The red channel of a framebuffer's colour.
    static Picture read(const Framebuffer& image) {
        Picture p{static_cast<int>(image.width), static_cast<int>(image.height), {}};
        std::vector<Rgba> texels(static_cast<std::size_t>(p.width * p.height));
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, image.framebufferName());
        gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
        gl.glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_FLOAT, texels.data());
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        for (const Rgba& t : texels) p.grey.push_back(t[0]);
        return p;
    }

    // A chain over w × h pictures with only depth of field running, focused by
    // hand at 2 units: the blur grows from nothing 1 unit beyond the focus to
    // its most 1 unit further (on the near side from 0.5 units before the
    // focus, over 0.5 units); the largest blur has a radius of `largest` pixels.
    void depthOfField(std::uint32_t w, std::uint32_t h, float largest) {
        chain(w, h, &PostProcRenderer::filterPass1);
        DepthOfFieldSettings& dof = post->dofSettings;
        dof.manualFocus = true;
        dof.focalDepth = 2.0f;
        dof.farStart = 1.0f;
        dof.farDistance = 1.0f;
        dof.nearStart = 0.5f;
        dof.nearDistance = 0.5f;
        dof.maxBlur = largest / 32.0f;
    }

    // The depth buffer's value for a point that far in front of the chain's camera.
    float depthAt(float distance) const {
        const ostrel::Vector4f clip =
            post->view->projectionMatrix().transform(ostrel::Vector4f(0.0f, 0.0f, -distance, 1.0f));
        return clip.z / clip.w * 0.5f + 0.5f;
    }

    // One update and one frame of the chain over the input; its result.
    Picture run(Framebuffer* input) {
        post->inputBuffer = input;
        post->update(Time{1.0 / 60.0, 0.0});
        post->render();
        return read(*post->doubleBuffer->readBuffer);
    }

    std::unique_ptr<ostrel::Owner> root;
    std::unique_ptr<testsupport::SizedHost> host;
    PostProcRenderer* post = nullptr;
};

// A vertical edge between black and white at x = 16 of a 32 × 4 picture,
// all of it at one distance from the camera, focused by hand with a largest
// blur radius of 4 pixels. The edge is blurred over the radius the distance
// gives: intermediate grey within most of it, the picture untouched beyond
// it, and nothing at all in focus.
TEST_F(PostProcessEffectsGlTest, DepthOfFieldBlursAnEdgeAsFarAsItsRadiusOutOfFocus) {
    depthOfField(32, 4, 4.0f);
    struct Case {
        const char* name;
        float distance;
        float radius;  // pixels
    };
    for (const Case c : {Case{"in focus", 2.5f, 0.0f}, Case{"half blurred beyond", 3.5f, 2.0f},
                         Case{"blurred beyond", 10.0f, 4.0f}, Case{"blurred before", 0.5f, 4.0f}}) {
        SCOPED_TRACE(c.name);
        Framebuffer* edge = picture(
            32, 4, [](int x, int) { return x < 16 ? 0.0f : 1.0f; }, depthAt(c.distance));
        const Picture out = run(edge);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 32; ++x) {
                const float v = out.at(x, y), original = x < 16 ? 0.0f : 1.0f;
                const float fromEdge = std::abs(static_cast<float>(x) + 0.5f - 16.0f);
                if (fromEdge > c.radius)
                    EXPECT_EQ(v, original) << "untouched at " << x << ", " << y;
                else if (fromEdge < 0.6f * c.radius)
                    EXPECT_TRUE(intermediate(v, 0.0f, 1.0f)) << "blurred at " << x << ", " << y << ": " << v;
                if (x > 0) EXPECT_GE(v, out.at(x - 1, y)) << "rising across the edge at " << x << ", " << y;
            }
    }
    const std::string log = takeLog();
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
}

// A white point in the middle of a black 64 × 64 picture, all of it at one
// distance, focused by hand as the edge above with a largest blur radius of
// 20 pixels. Out of focus the point spreads over a disc of the radius the
// distance gives (half the largest 1.5 units beyond the focus or 0.75 units
// before it, all of it further off): the farthest pixel it reaches lies that
// far from it, give or take the pixel grid. In focus nothing changes.
TEST_F(PostProcessEffectsGlTest, DepthOfFieldSpreadsAPointOverTheRadiusItsDistanceGives) {
    constexpr int side = 64, centre = 32;
    depthOfField(side, side, 20.0f);
    struct Case {
        const char* name;
        float distance;
        float radius;  // pixels
    };
    for (const Case c : {Case{"in focus", 2.5f, 0.0f}, Case{"half blurred beyond", 3.5f, 10.0f},
                         Case{"half blurred before", 1.25f, 10.0f}, Case{"blurred beyond", 10.0f, 20.0f},
                         Case{"blurred before", 0.5f, 20.0f}}) {
        SCOPED_TRACE(c.name);
        const auto point = [](int x, int y) { return x == centre && y == centre ? 1.0f : 0.0f; };
        const Picture out = run(picture(side, side, point, depthAt(c.distance)));
        if (c.radius == 0.0f) {
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    EXPECT_EQ(out.at(x, y), point(x, y)) << "at " << x << ", " << y;
            continue;
        }
        // How far from the point the farthest pixel it reaches lies.
        float reach = 0.0f;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (out.at(x, y) > 0.0f)
                    reach = std::max(
                        reach, std::hypot(static_cast<float>(x - centre), static_cast<float>(y - centre)));
        EXPECT_GE(reach, c.radius - 1.0f) << "the point's spread falls short of the radius";
        EXPECT_LE(reach, c.radius + 1.0f) << "the point spreads beyond the radius";
    }
    const std::string log = takeLog();
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
}

// The deferred renderer draws a glowing box (radiance 1 on black) at rest,
// then moved right by 0.45 units at 4.5 units: 0.05 / tan 30° of the view in
// one frame. Motion blur at a frame-rate ratio of 1 and strength 1 averages
// each pixel of the box over that motion, centred on the pixel: within half
// of it from the box's left and right edges the box mixes with the black it
// moves over; its top and bottom edges, along the motion, stay sharp, and so
// does everything at rest.
TEST_F(PostProcessEffectsGlTest, MotionBlurSmearsAMovingBoxAlongItsMotion) {
    constexpr int side = testsupport::GlContext::width;
    gl.glEnable(GL_DEPTH_TEST);
    testsupport::SizedHost sceneHost(side, side);
    const testsupport::DeferredScene scene(sceneHost, root.get(), Color4f(0.0f, 0.0f, 0.0f, 1.0f));
    DeferredRenderer* deferred = scene.renderer;
    auto* glow = new Material(root.get());
    glow->linearColor = true;
    glow->baseColorFactor = Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    glow->emissionFactor = Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    auto* box = new Entity(scene.world);
    box->drawable = new ShapeBox(Vector3f(1.0f, 1.0f, 0.5f), root.get());
    box->material = glow;
    box->position = Vector3f(0.0f, 0.0f, -5.0f);

    chain(side, side, &PostProcRenderer::filterPass2);
    post->setActiveCamera(scene.camera);
    post->motionBlurShader->gbuffer = deferred->gbuffer;
    post->motionBlurFramerate = 60;
    post->motionBlurValues = ostrel::Vector4f(1.0f, 0.01f, 1.0f, 0.0f);
    const auto frame = [&](float x) {
        box->position.x = x;
        box->update(Time{0.0, 0.0});
        deferred->update(Time{1.0 / 60.0, 0.0});
        deferred->render();
        const Picture drawn = read(*deferred->outputBuffer);
        return std::pair{drawn, run(deferred->outputBuffer)};
    };
    frame(0.0f);  // the first frame's previous matrices are the identity; the first blur is skipped
    const auto [still, stillBlurred] = frame(0.0f);
    ASSERT_EQ(still.at(32, 32), 1.0f);
    EXPECT_EQ(stillBlurred.grey, still.grey) << "nothing moved, nothing smears";

    const auto [moved, blurred] = frame(0.45f);
    // The box's edges in pixels, and how far the shutter reaches either side.
    const float unit = 32.0f / (4.5f * std::tan(3.14159265f / 6.0f));
    const float left = 32.0f + (0.45f - 1.0f) * unit, right = 32.0f + (0.45f + 1.0f) * unit;
    const float bottom = 32.0f - unit, top = 32.0f + unit;
    const float reach = 0.5f * 0.45f * unit;
    int smeared = 0, rows = 0;
    for (int y = 0; y < side; ++y) {
        const float cy = static_cast<float>(y) + 0.5f;
        if (cy > bottom && cy < top) ++rows;
        for (int x = 0; x < side; ++x) {
            const float cx = static_cast<float>(x) + 0.5f;
            const bool inBox = cx > left && cx < right && cy > bottom && cy < top;
            const float fromEdge = std::min(cx - left, right - cx);
            const float v = blurred.at(x, y);
            if (!inBox || fromEdge > reach + 0.3f) {
                EXPECT_EQ(v, moved.at(x, y)) << "sharp at " << x << ", " << y;
            } else if (fromEdge < reach - 0.3f) {
                EXPECT_TRUE(intermediate(v, 0.0f, 1.0f)) << "smeared at " << x << ", " << y << ": " << v;
                ++smeared;
            }
        }
    }
    // The smeared band is three columns inside each edge, over every row of the box.
    EXPECT_EQ(smeared, 6 * rows);
    const std::string log = takeLog();
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
}

// FXAA on 16 × 16 black and white pictures: a stair-step edge (white where
// x > 2y, one step up every two pixels) is softened where it steps into a
// ramp of greys, while a straight edge along the pixel grid, and every pixel
// away from an edge, is left as it is. With the chain's switch off the pass
// changes nothing.
TEST_F(PostProcessEffectsGlTest, FxaaSoftensAStairStepEdgeAndNothingElse) {
    chain(16, 16, &PostProcRenderer::filterPass7);
    const auto stairs = [](int x, int y) { return x > 2 * y ? 1.0f : 0.0f; };
    const auto straight = [](int x, int) { return x >= 8 ? 1.0f : 0.0f; };
    struct Case {
        const char* name;
        std::function<float(int, int)> grey;
        bool on;
        bool softened;
    };
    for (const Case& c : {Case{"stairs", stairs, true, true}, Case{"straight edge", straight, true, false},
                          Case{"stairs with the switch off", stairs, false, false}}) {
        SCOPED_TRACE(c.name);
        post->switchShaderFlag = c.on;
        const Picture out = run(picture(16, 16, c.grey));
        int softened = 0, edgePixels = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float original = c.grey(x, y);
                // Beside the edge: a pixel of the other colour among its eight neighbours.
                bool besideEdge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && nx < 16 && ny >= 0 && ny < 16 && c.grey(nx, ny) != original)
                            besideEdge = true;
                    }
                const float v = out.at(x, y);
                // Black turns to white along each row: softened, a ramp.
                if (x > 0) EXPECT_GE(v, out.at(x - 1, y)) << "rising at " << x << ", " << y;
                if (!c.softened || !besideEdge) {
                    EXPECT_EQ(v, original) << "kept at " << x << ", " << y;
                    continue;
                }
                ++edgePixels;
                if (intermediate(v, 0.0f, 1.0f)) ++softened;
            }
        if (c.softened) EXPECT_GT(softened, edgePixels / 3) << "of " << edgePixels << " beside the edge";
    }
}

// An edge from 0.4 to 0.6 at x = 8 of a 16 × 4 picture: sharpening adds
// strength × (4 × the pixel − its four neighbours), so the two pixels at the
// edge move apart by 0.2 × strength each and the rest stays (to the half
// floats of the chain's buffers).
TEST_F(PostProcessEffectsGlTest, SharpeningRaisesTheContrastAtAnEdge) {
    chain(16, 4, &PostProcRenderer::filterPass6);
    const auto step = [](int x, int) { return x < 8 ? 0.4f : 0.6f; };
    for (const float strength : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "strength " << strength);
        post->sharpeningStrength = strength;
        const Picture out = run(picture(16, 4, step));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) {
                const float want = x == 7   ? 0.4f - 0.2f * strength
                                   : x == 8 ? 0.6f + 0.2f * strength
                                            : step(x, y);
                EXPECT_NEAR(out.at(x, y), want, 1e-3f) << x << ", " << y;
            }
    }
}

}  // namespace
}  // namespace corvale
