// The frame and the overlay renderer drawn offscreen and read back: a 64×64
// window, pixel rows counted from the top as the overlay counts them.

#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/texture.h>
#include <corvale/graphics/world.h>
#include <corvale/render/hud.h>

#include "support/data_folder.h"
#include "support/gl_context.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Vector3f;
using testsupport::GlContext;
using Pixel = std::array<unsigned char, 4>;

struct FakeHost final : RenderHost {
    std::uint32_t windowWidth() const override { return GlContext::width; }
    std::uint32_t windowHeight() const override { return GlContext::height; }
    float pixelRatio() const override { return 2.0f; }
    EventManager* eventManager() const override { return nullptr; }
};

constexpr Pixel black{0, 0, 0, 255};
constexpr Pixel red{255, 0, 0, 255};
constexpr Pixel green{0, 255, 0, 255};
constexpr Pixel blue{0, 0, 255, 255};

// A world of overlay entities drawn by a HUD renderer that clears every frame.
class HudGlTest : public testsupport::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        scene_ = std::make_unique<Scene>(host_);
    }
    void TearDown() override {
        scene_.reset();
        GlTest::TearDown();
    }

    struct Scene {
        explicit Scene(const FakeHost& host)
            : root(nullptr),
              world(new World(&root)),
              environment(new Environment(&root)),
              quad(new ShapeQuad(&root)),
              shader(new HUDShader(&root)),
              renderer(new HUDRenderer(&host, &root)) {
            renderer->passHUD->clear = true;
            renderer->showWorld(world, nullptr);
        }
        ostrel::Owner root;
        World* world;
        Environment* environment;
        ShapeQuad* quad;
        HUDShader* shader;
        HUDRenderer* renderer;
    };

    // A foreground quad with its own overlay material.
    Entity* addQuad(Vector3f position, float width, float height, Color4f color, float opacity = 1.0f) {
        auto* material = new Material(&scene_->root);
        material->shader = scene_->shader;
        material->baseColorFactor = color;
        material->blendMode = BlendMode::Transparent;
        material->useCulling = false;
        material->depthWrite = false;
        auto* entity = new Entity(scene_->world);
        entity->layer = Entity::foregroundLayer;
        entity->drawable = scene_->quad;
        entity->material = material;
        entity->position = position;
        entity->scale = Vector3f(width, height, 1.0f);
        entity->opacity = opacity;
        return entity;
    }

    void drawFrame() {
        scene_->world->forEach([](Entity& e) {
            e.updateTransformation();
            return 0;
        });
        scene_->renderer->update(Time{1.0 / 60.0, 0.0});
        scene_->renderer->render();
    }

    // Column x, row y counted from the top.
    Pixel at(int x, int y) { return readPixel(x, GlContext::height - 1 - y); }

    FakeHost host_;
    std::unique_ptr<Scene> scene_;
};

TEST_F(HudGlTest, ClearsToTheBackgroundOrBlack) {
    drawFrame();
    EXPECT_EQ(at(0, 0), black);
    EXPECT_EQ(at(63, 63), black);
    scene_->environment->backgroundColor = Color4f::fromHex(0xBBADA0);
    scene_->renderer->showWorld(scene_->world, scene_->environment);
    drawFrame();
    EXPECT_EQ(at(31, 31), (Pixel{0xBB, 0xAD, 0xA0, 0xFF}));
}

// With an output buffer the frame goes into it and the window keeps what it
// had; the draw target is the window again afterwards.
TEST_F(HudGlTest, AnOutputBufferTakesTheFrameAndLeavesTheWindowAlone) {
    gl.glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    auto* output = new Framebuffer(GlContext::width, GlContext::height, 9, true, &scene_->root);
    scene_->renderer->outputBuffer = output;
    scene_->environment->backgroundColor = Color4f(1.0f, 0.0f, 0.0f, 1.0f);
    scene_->renderer->showWorld(scene_->world, scene_->environment);
    addQuad(Vector3f(0.0f, 0.0f, 0.0f), 10.0f, 10.0f, Color4f(0, 1, 0, 1));
    drawFrame();
    GLint drawTarget = -1;
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawTarget);
    EXPECT_EQ(drawTarget, 0);
    EXPECT_EQ(at(5, 5), blue);
    EXPECT_EQ(at(31, 31), blue);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, output->framebufferName());
    EXPECT_EQ(at(5, 5), green);
    EXPECT_EQ(at(31, 31), red);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

TEST_F(HudGlTest, AQuadCoversItsPixelRectangle) {
    addQuad(Vector3f(20.0f, 10.0f, 0.0f), 30.0f, 15.0f, Color4f(1, 0, 0, 1));
    drawFrame();
    EXPECT_EQ(at(20, 10), red);
    EXPECT_EQ(at(49, 24), red);
    EXPECT_EQ(at(35, 17), red);
    EXPECT_EQ(at(19, 10), black);
    EXPECT_EQ(at(50, 10), black);
    EXPECT_EQ(at(20, 9), black);
    EXPECT_EQ(at(20, 25), black);
    // After the pass: depth test and culling on again, blending off.
    EXPECT_TRUE(gl.glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(gl.glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(gl.glIsEnabledi(GL_BLEND, 0));
    GLboolean depthWrites = GL_FALSE;
    gl.glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
}

// The pixel projection turns sprites over (y grows downwards): a sprite whose
// material culls, as a scene's ordinary materials do, still shows its front,
// and so does its copy mirrored on one axis; mirrored on both it is a half
// turn and shows too.
TEST_F(HudGlTest, ACullingSpriteShowsPlainAndMirrored) {
    struct Case {
        const char* name;
        Vector3f position;
        Vector3f scale;
    };
    // Each covers the 10 × 10 pixels from (20, 20).
    const Case cases[] = {{"plain", {20, 20, 0}, {10, 10, 1}},
                          {"mirrored on x", {30, 20, 0}, {-10, 10, 1}},
                          {"mirrored on y", {20, 30, 0}, {10, -10, 1}},
                          {"mirrored on x and y", {30, 30, 0}, {-10, -10, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity* sprite = addQuad(c.position, 1.0f, 1.0f, Color4f(1, 0, 0, 1));
        sprite->scale = c.scale;
        sprite->material->useCulling = true;
        drawFrame();
        EXPECT_EQ(at(20, 20), red);
        EXPECT_EQ(at(29, 29), red);
        EXPECT_EQ(at(19, 20), black);
        EXPECT_EQ(at(30, 29), black);
        delete sprite;
    }
}

TEST_F(HudGlTest, PositionsSnapUpwardsToWholePixels) {
    struct Case {
        float x;
        int firstColumn;
    };
    const Case cases[] = {{10.3f, 11}, {10.0f, 10}, {-10.7f, -10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        scene_ = std::make_unique<Scene>(host_);
        addQuad(Vector3f(c.x, 0.0f, 0.0f), 20.0f, 5.0f, Color4f(0, 1, 0, 1));
        drawFrame();
        if (c.firstColumn > 0) {
            EXPECT_EQ(at(c.firstColumn - 1, 2), black);
        }
        EXPECT_EQ(at(std::max(c.firstColumn, 0), 2), green);
        EXPECT_EQ(at(c.firstColumn + 19, 2), green);
        EXPECT_EQ(at(c.firstColumn + 20, 2), black);
    }
}

TEST_F(HudGlTest, OpacitiesMultiplyAndBlendOverWhatIsDrawn) {
    auto* white = addQuad(Vector3f(0, 0, 0), 10, 10, Color4f(1, 1, 1, 1), 0.5f);
    white->material->opacity = 0.5f;
    addQuad(Vector3f(20, 0, 0), 20, 10, Color4f(1, 0, 0, 1));
    addQuad(Vector3f(30, 0, 0), 20, 10, Color4f(0, 0, 1, 0.5f));
    drawFrame();
    const Pixel dim = at(5, 5);
    EXPECT_NEAR(dim[0], 64, 1);
    EXPECT_EQ(dim[0], dim[1]);
    EXPECT_EQ(at(25, 5), red);
    const Pixel mixed = at(35, 5);
    EXPECT_NEAR(mixed[0], 128, 1);
    EXPECT_EQ(mixed[1], 0);
    EXPECT_NEAR(mixed[2], 128, 1);
    const Pixel overBlack = at(45, 5);
    EXPECT_EQ(overBlack[0], 0);
    EXPECT_NEAR(overBlack[2], 128, 1);
}

TEST_F(HudGlTest, LaterEntitiesDrawOnTop) {
    Entity* first = addQuad(Vector3f(10, 10, 0), 20, 20, Color4f(1, 0, 0, 1));
    addQuad(Vector3f(20, 20, 0), 20, 20, Color4f(0, 0, 1, 1));
    drawFrame();
    EXPECT_EQ(at(25, 25), blue);
    EXPECT_EQ(at(12, 12), red);
    scene_->world->moveEntityToEnd(first);
    drawFrame();
    EXPECT_EQ(at(25, 25), red);
    EXPECT_EQ(at(35, 35), blue);
}

TEST_F(HudGlTest, OnlyVisibleForegroundEntitiesWithADrawableAndAShaderAreDrawn) {
    addQuad(Vector3f(0, 0, 0), 8, 8, Color4f(1, 0, 0, 1))->visible = false;
    addQuad(Vector3f(10, 0, 0), 8, 8, Color4f(1, 0, 0, 1))->drawable = nullptr;
    addQuad(Vector3f(20, 0, 0), 8, 8, Color4f(1, 0, 0, 1))->layer = Entity::spatialLayer;
    addQuad(Vector3f(30, 0, 0), 8, 8, Color4f(1, 0, 0, 1))->layer = Entity::backgroundLayer;
    addQuad(Vector3f(40, 0, 0), 8, 8, Color4f(1, 0, 0, 1))->material->shader = nullptr;
    addQuad(Vector3f(50, 0, 0), 8, 8, Color4f(1, 0, 0, 1))->material = nullptr;
    addQuad(Vector3f(0, 20, 1.0f), 8, 8, Color4f(1, 0, 0, 1));    // in front of the near plane
    addQuad(Vector3f(10, 20, -5.0f), 8, 8, Color4f(0, 1, 0, 1));  // inside the depth range
    drawFrame();
    for (int x : {4, 14, 24, 34, 44, 54}) EXPECT_EQ(at(x, 4), black) << x;
    EXPECT_EQ(at(4, 24), black);
    EXPECT_EQ(at(14, 24), green);
}

// The pixel projection turns y down, which reverses every winding: the pass
// draws without culling whatever the sprite's material says of it, the
// overlay material (no culling) and a plain one as Scene::addMaterial makes
// it (opaque, culling, depth writes) alike, also when the pass meets the
// plain one after the other.
TEST_F(HudGlTest, ASpriteIsDrawnWhateverItsMaterialSaysOfCulling) {
    struct Case {
        const char* name;
        bool plainFirst;
    };
    for (const Case c : {Case{"plain material first", true}, Case{"plain material after an overlay one", false}}) {
        SCOPED_TRACE(c.name);
        Entity* overlay = addQuad(Vector3f(4, 4, 0), 20, 20, Color4f(1, 0, 0, 1));
        Entity* plain = addQuad(Vector3f(36, 36, 0), 20, 20, Color4f(0, 0, 1, 1));
        plain->material->blendMode = BlendMode::Opaque;
        plain->material->useCulling = true;
        plain->material->depthWrite = true;
        if (c.plainFirst) scene_->world->moveEntityToEnd(overlay);
        drawFrame();
        EXPECT_EQ(at(14, 14), red);
        EXPECT_EQ(at(46, 46), blue);
        delete overlay;
        delete plain;
    }
}

TEST_F(HudGlTest, AMeshDrawsOverItsBoundingBox) {
    auto* box = new ShapeBox(Vector3f(6.0f, 4.0f, 2.0f), &scene_->root);
    Entity* entity = addQuad(Vector3f(32.0f, 32.0f, -20.0f), 1.0f, 1.0f, Color4f(0, 1, 0, 1));
    entity->drawable = box;
    drawFrame();
    // The box spans -6..6 by -4..4 around (32, 32); its bounding box is a cube of 6.
    EXPECT_EQ(box->boundingBox.halfSize, Vector3f(6.0f, 6.0f, 6.0f));
    EXPECT_EQ(at(26, 28), green);
    EXPECT_EQ(at(37, 35), green);
    EXPECT_EQ(at(25, 32), black);
    EXPECT_EQ(at(38, 32), black);
    EXPECT_EQ(at(32, 27), black);
    EXPECT_EQ(at(32, 36), black);
}

TEST_F(HudGlTest, ABaseColorTextureReplacesTheColour) {
    auto* texture = new Texture(&scene_->root);
    texture->createFromColor(2, 2, 4, 8, Color4f(0, 0, 1, 1), false);
    Entity* textured = addQuad(Vector3f(10, 10, 0), 10, 10, Color4f(1, 0, 0, 1));
    textured->material->baseColorTexture = texture;
    addQuad(Vector3f(30, 10, 0), 10, 10, Color4f(1, 0, 0, 1));
    drawFrame();
    EXPECT_EQ(at(15, 15), blue);
    EXPECT_EQ(at(35, 15), red);
    GLint bound = -1;
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

// A pass that counts its updates and draws and shows each entity through the
// 3D road (renderEntity with the fallback shader).
class RecordingPass : public RenderPass {
public:
    using RenderPass::RenderPass;
    int renders = 0;
    void render() override {
        ++renders;
        if (group == nullptr) return;
        gl.glViewport(0, 0, static_cast<GLsizei>(view->width), static_cast<GLsizei>(view->height));
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        defaultShader->bind();
        group->forEach([this](Entity& e) {
            renderEntity(&e, defaultShader);
            return 0;
        });
        defaultShader->unbind();
    }
};

class PipelineGlTest : public testsupport::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        testsupport::useRepositoryDataFolder();
    }
    Pixel at(int x, int y) { return readPixel(x, GlContext::height - 1 - y); }
    FakeHost host_;
};

TEST_F(PipelineGlTest, PassesRunInOrderWhileActiveAndKeepTheirTime) {
    ostrel::Owner root(nullptr);
    auto* renderer = new Renderer(&host_, &root);
    auto* first = new RecordingPass(renderer->pipeline);
    auto* second = new RecordingPass(renderer->pipeline);
    ASSERT_EQ(renderer->pipeline->passes.length(), 2u);
    EXPECT_EQ(renderer->pipeline->passes[0], first);
    first->view = renderer->view;
    second->active = false;
    const float expected[] = {0.4f, 0.8f, 0.0f};
    for (float e : expected) {
        renderer->update(Time{0.4, 0.0});
        renderer->render();
        EXPECT_FLOAT_EQ(first->state.localTime, e);
    }
    EXPECT_EQ(first->renders, 3);
    EXPECT_EQ(second->renders, 0);
    EXPECT_EQ(second->state.localTime, 0.0f);
    EXPECT_FLOAT_EQ(first->state.pixelRatio, 2.0f);
    EXPECT_EQ(first->state.resolution, ostrel::Vector2f(64.0f, 64.0f));
    EXPECT_FLOAT_EQ(first->state.zFar, 1000.0f);
    EXPECT_TRUE(renderer->pipeline->removePass(second));
    EXPECT_FALSE(renderer->pipeline->removePass(second));
    // The fallback shader of every pass built from the data folder.
    EXPECT_NE(first->defaultShader->programName(), 0u);
    for (BaseShaderParameter* p : first->defaultShader->parameters()) EXPECT_GE(p->location, 0) << p->name;
}

// A pass that clears a target of its own, bound through bindDrawFramebuffer.
class ClearingPass : public RenderPass {
public:
    using RenderPass::RenderPass;
    Framebuffer* target = nullptr;
    Color4f color;
    void render() override {
        bindDrawFramebuffer(target->framebufferName());
        gl.glClearColor(color.r, color.g, color.b, color.a);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
};

// The renderer binds its output buffer around the pipeline: a pass that binds
// its own target on the next frame still gets it, though it was the last one
// the pass bound.
TEST_F(PipelineGlTest, APassBindsItsOwnTargetAgainAfterTheOutputBuffer) {
    ostrel::Owner root(nullptr);
    auto* renderer = new Renderer(&host_, &root);
    auto* own = new Framebuffer(GlContext::width, GlContext::height, 9, true, &root);
    auto* output = new Framebuffer(GlContext::width, GlContext::height, 9, true, &root);
    auto* pass = new ClearingPass(renderer->pipeline);
    pass->target = own;
    renderer->outputBuffer = output;
    const Pixel green{0, 0xFF, 0, 0xFF}, blue{0, 0, 0xFF, 0xFF};
    pass->color = Color4f(1, 0, 0, 1);
    renderer->render();
    output->bind();
    gl.glClearColor(0, 0, 1, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    output->unbind();
    pass->color = Color4f(0, 1, 0, 1);
    renderer->render();
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, own->framebufferName());
    EXPECT_EQ(at(5, 5), green);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, output->framebufferName());
    EXPECT_EQ(at(5, 5), blue);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

TEST_F(PipelineGlTest, ViewProjectionsPlaceAMesh) {
    struct Case {
        std::int32_t mode;
        float z;
        int inside, outside;  // columns on the middle row
    };
    // Mode 1: orthoScale 1 on a square view shows -1..1; mode 0: 60 degrees at distance
    // 2·√3 shows -2..2, so a unit half-size covers the middle half either way.
    const Case cases[] = {{1, 0.0f, 20, 12}, {0, -2.0f * std::sqrt(3.0f), 20, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ostrel::Owner root(nullptr);
        auto* world = new World(&root);
        auto* renderer = new Renderer(&host_, &root);
        auto* pass = new RecordingPass(renderer->pipeline, world->spatial);
        pass->view = renderer->view;
        renderer->view->projectionMode = c.mode;
        auto* box = new ShapeBox(Vector3f(c.mode == 1 ? 0.5f : 1.0f, 0.5f, 0.5f), &root);
        auto* entity = new Entity(world);
        entity->drawable = box;
        entity->position = Vector3f(0.0f, 0.0f, c.z);
        entity->updateTransformation();
        renderer->update(Time{0.0, 0.0});
        renderer->render();
        const Pixel centre = at(32, 32);
        EXPECT_GT(centre[0], 0);
        EXPECT_EQ(centre[0], centre[1]);
        EXPECT_EQ(at(c.inside, 32), centre);
        EXPECT_EQ(at(c.outside, 32), black);
    }
}

}  // namespace
}  // namespace corvale
