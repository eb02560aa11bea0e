// The 3D game shell on a real application: the renderers' update and frame
// order around a scene, the hand-over of images along the chain, the
// viewports, and a whole frame through scene renderer, post-processing,
// presentation and overlay read back from the window.
#include <corvale/game/game.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/render/deferred.h>
#include <corvale/render/hud.h>
#include <corvale/render/postproc.h>
#include <corvale/render/present.h>
#include <corvale/render/simple.h>
#include <corvale/render/view.h>
#include <corvale/resource/asset.h>

#include "support/game_fixture.h"

#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace corvale {
namespace {

class TestGame : public Game {
public:
    TestGame() : Game(160, 100, false, "3d shell test", {}) {}
};

using Journal = std::vector<std::string>;

class JournalScene : public Scene {
public:
    JournalScene(Application* app, Journal& journal) : Scene(app), journal(journal) {}
    void afterRender() override { journal.push_back("scene afterRender"); }
    Journal& journal;
};

// Renderers that write their calls into the journal and then do their work.
template <class Base>
class Recording : public Base {
public:
    Recording(const char* name, Journal& journal, const RenderHost* host, ostrel::Owner* owner)
        : Base(host, owner), name(name), journal(journal) {}
    void setScene(Scene* scene) override {
        journal.push_back(std::string(name) + (scene != nullptr ? " setScene" : " setScene none"));
        Base::setScene(scene);
    }
    void update(Time t) override {
        journal.push_back(std::string(name) + " update");
        Base::update(t);
    }
    void render() override {
        journal.push_back(std::string(name) + " render");
        Base::render();
    }
    const char* name;
    Journal& journal;
};

struct LitFrame;

class Game3DTest : public testsupport::GameFixture<TestGame> {
protected:
    // The lit scene (below) made current and loaded, then two frames; the
    // window read back. The journal keeps what the two frames wrote.
    LitFrame twoFramesOfTheLitScene();

    // Recording renderers in place of the game's, and a simple scene renderer.
    void installRecorders() {
        sceneRenderer = ostrel::memory::New<Recording<SimpleRenderer>>("scene", journal, &game->host(), game);
        sceneRenderer->createSpatialPass(0);
        game->sceneRenderer = sceneRenderer;
        game->postProcessingRenderer =
            ostrel::memory::New<Recording<PostProcRenderer>>("post", journal, &game->host(), game);
        game->presentRenderer =
            ostrel::memory::New<Recording<PresentRenderer>>("present", journal, &game->host(), game);
        game->hudRenderer = ostrel::memory::New<Recording<HUDRenderer>>("hud", journal, &game->host(), game);
        game->hudRenderer->passHUD->clear = false;
        game->setViewport(0, 0, static_cast<std::uint32_t>(game->drawableWidth),
                          static_cast<std::uint32_t>(game->drawableHeight));
    }

    SimpleRenderer* sceneRenderer = nullptr;
    Journal journal;
};

TEST_F(Game3DTest, TheShellBuildsTheDeferredChain) {
    auto* deferred = dynamic_cast<DeferredRenderer*>(game->sceneRenderer);
    ASSERT_NE(deferred, nullptr);
    ASSERT_NE(game->postProcessingRenderer, nullptr);
    ASSERT_NE(game->presentRenderer, nullptr);
    ASSERT_NE(game->hudRenderer, nullptr);
    // Motion blur reads the scene's velocities and depth from the G-buffer.
    EXPECT_EQ(game->postProcessingRenderer->motionBlurShader->gbuffer, deferred->gbuffer);
}

TEST_F(Game3DTest, WithoutASceneRendererNothingRunsAndTheFinalFrameIsNone) {
    game->sceneRenderer = nullptr;
    auto* scene = ostrel::memory::New<JournalScene>(game, journal);
    game->setCurrentScene(scene, false);
    updateUntilReady();
    game->onUpdate(step);
    game->onRender();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(game->finalFrameTexture(), 0u);
}

TEST_F(Game3DTest, UpdatesAndFramesRunTheRenderersInChainOrder) {
    installRecorders();
    auto* scene = ostrel::memory::New<JournalScene>(game, journal);
    game->setCurrentScene(scene, false);
    updateUntilReady();
    journal.clear();
    game->onUpdate(step);
    EXPECT_EQ(journal, (Journal{"scene setScene", "scene update", "post update", "present setScene",
                                "present update", "hud setScene", "hud update"}));
    // Post-processing reads the scene renderer's output.
    EXPECT_EQ(game->postProcessingRenderer->inputBuffer, sceneRenderer->outputBuffer);
    journal.clear();
    game->onRender();
    EXPECT_EQ(journal,
              (Journal{"scene render", "post render", "present render", "hud render", "scene afterRender"}));
    // The present renderer shows the chain's result, which the final-frame query gives.
    EXPECT_EQ(game->presentRenderer->inputBuffer(), game->postProcessingRenderer->doubleBuffer);
    EXPECT_EQ(game->finalFrameTexture(), game->postProcessingRenderer->doubleBuffer->colorTexture());
    EXPECT_NE(game->finalFrameTexture(), 0u);
}

TEST_F(Game3DTest, ResizesSetTheViewportsUnlessSwitchedOff) {
    installRecorders();
    game->setViewport(7, 9, 64, 48);
    EXPECT_EQ(sceneRenderer->view->x, 0);
    EXPECT_EQ(sceneRenderer->view->width, 64u);
    EXPECT_EQ(game->postProcessingRenderer->view->y, 0);
    EXPECT_EQ(game->postProcessingRenderer->workBuffer->height, 48u);
    EXPECT_EQ(game->presentRenderer->view->x, 7);
    EXPECT_EQ(game->hudRenderer->view->y, 9);
    game->onResize(1, 2);
    EXPECT_EQ(game->presentRenderer->view->x, 0);
    EXPECT_EQ(game->presentRenderer->view->width, static_cast<std::uint32_t>(game->drawableWidth));
    game->resizeViewports = false;
    game->setViewport(3, 3, 10, 10);
    game->onResize(1, 2);
    EXPECT_EQ(game->presentRenderer->view->x, 3);
}

// An 8-bit RGB pixel of the captured window, row 0 at the top.
std::array<int, 3> pixelAt(const ostrel::ImagePtr<>& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image->data().data() + (std::size_t(y) * image->width() + x) * 3;
    return {p[0], p[1], p[2]};
}

TEST_F(Game3DTest, AFrameGoesThroughTheWholeChainToTheWindow) {
    installRecorders();
    auto* scene = ostrel::memory::New<JournalScene>(game, journal);
    scene->environment->backgroundColor = {0.5f, 0.5f, 0.5f, 1.0f};
    // A shadeless box filling the middle of the view.
    auto* box = ostrel::memory::New<ShapeBox>(ostrel::Vector3f(1.0f, 1.0f, 1.0f), scene);
    Material* material = scene->addMaterial();
    material->shadeless = true;
    material->useFog = false;
    material->baseColorFactor = {0.25f, 0.5f, 1.0f, 1.0f};
    Entity* entity = scene->addEntity();
    entity->drawable = box;
    entity->material = material;
    entity->position = {0.0f, 0.0f, -4.0f};
    // An overlay rectangle over the top-left corner.
    auto* quad = ostrel::memory::New<ShapeQuad>(scene);
    Material* hudMaterial = scene->addHUDMaterial();
    hudMaterial->shader = ostrel::memory::New<HUDShader>(scene->assetManager);
    hudMaterial->baseColorFactor = {1.0f, 0.0f, 0.0f, 1.0f};
    Entity* overlay = scene->addHUDEntity();
    overlay->drawable = quad;
    overlay->material = hudMaterial;
    overlay->scale = {10.0f, 10.0f, 1.0f};
    game->setCurrentScene(scene, false);
    updateUntilReady();
    // No tone curve: the chain applies exposure 1, clamps and encodes gamma 2.2.
    game->postProcessingRenderer->tonemapper = 0;
    game->onUpdate(step);
    game->onRender();
    const ostrel::ImagePtr<> frame = game->captureScreen();
    ASSERT_NE(frame, nullptr);
    const auto encoded = [](float linear) {
        return static_cast<int>(std::lround(std::pow(linear, 1.0f / 2.2f) * 255.0f));
    };
    const std::uint32_t w = frame->width(), h = frame->height();
    const auto middle = pixelAt(frame, w / 2, h / 2);
    const std::array<int, 3> boxColour{encoded(0.25f), encoded(0.5f), 255};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(middle[c], boxColour[c], 2) << c;
    // The background was linearised by the clear and encoded again at the end.
    const auto edge = pixelAt(frame, w - 2, h - 2);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(edge[c], 128, 2) << c;
    EXPECT_EQ(pixelAt(frame, 3, 3), (std::array<int, 3>{255, 0, 0}));
}

// A scene for the shell's own chain. On the left a black metal box that only
// glows: the sun cannot light it head-on, so its radiance is its emission
// (0.25, 0.5, 1). On the right a white box lit by a sun behind the viewer. The
// background is grey 0.5, and an overlay rectangle covers the top-left corner.
JournalScene* litScene(Game* game, Journal& journal) {
    auto* scene = ostrel::memory::New<JournalScene>(game, journal);
    scene->environment->backgroundColor = {0.5f, 0.5f, 0.5f, 1.0f};
    scene->environment->ambientColor = {0.0f, 0.0f, 0.0f, 1.0f};
    scene->environment->fogStart = scene->environment->fogEnd = 0.0f;
    auto* box = ostrel::memory::New<ShapeBox>(ostrel::Vector3f(0.5f, 0.5f, 0.5f), scene);
    const auto addBox = [&](float x, Material* material) {
        Entity* entity = scene->addEntity();
        entity->drawable = box;
        entity->material = material;
        entity->position = {x, 0.0f, -5.0f};
    };
    Material* glowing = scene->addMaterial();
    glowing->linearColor = true;
    glowing->baseColorFactor = {0.0f, 0.0f, 0.0f, 1.0f};
    glowing->metallicFactor = 1.0f;
    glowing->emissionFactor = {0.25f, 0.5f, 1.0f, 1.0f};
    glowing->emissionEnergy = 1.0f;
    addBox(-1.5f, glowing);
    Material* white = scene->addMaterial();
    white->linearColor = true;
    white->baseColorFactor = {1.0f, 1.0f, 1.0f, 1.0f};
    white->metallicFactor = 0.0f;
    white->roughnessFactor = 1.0f;
    white->emissionFactor = {0.0f, 0.0f, 0.0f, 1.0f};
    addBox(1.5f, white);
    Light* sun = scene->addLight(Light::sunType);
    sun->color = {1.0f, 1.0f, 1.0f, 1.0f};
    sun->energy = 0.5f;
    auto* quad = ostrel::memory::New<ShapeQuad>(scene);
    Material* hudMaterial = scene->addHUDMaterial();
    hudMaterial->shader = ostrel::memory::New<HUDShader>(scene->assetManager);
    hudMaterial->baseColorFactor = {1.0f, 0.0f, 0.0f, 1.0f};
    Entity* overlay = scene->addHUDEntity();
    overlay->drawable = quad;
    overlay->material = hudMaterial;
    overlay->scale = {10.0f, 10.0f, 1.0f};
    return scene;
}

// Pixels of the window showing the lit scene. The two boxes are 1.5 units
// off the axis at 4.5 units, with a 60° vertical field of view; the corner
// shows the background.
struct LitFrame {
    std::array<int, 3> left, right, edge, overlay;
};

LitFrame Game3DTest::twoFramesOfTheLitScene() {
    game->setCurrentScene(litScene(game, journal), false);
    updateUntilReady();
    journal.clear();
    for (int i = 0; i < 2; ++i) {
        game->onUpdate(step);
        game->onRender();
    }
    const ostrel::ImagePtr<> frame = game->captureScreen();
    if (frame == nullptr) {
        ADD_FAILURE() << "no capture";
        return {};
    }
    const std::uint32_t w = frame->width(), h = frame->height();
    const float offset = 1.5f / (4.5f * std::tan(3.14159265f / 6.0f)) * 0.5f * static_cast<float>(h);
    return {pixelAt(frame, static_cast<std::uint32_t>(w / 2.0f - offset), h / 2),
            pixelAt(frame, static_cast<std::uint32_t>(w / 2.0f + offset), h / 2),
            pixelAt(frame, w - 2, h - 2), pixelAt(frame, 3, 3)};
}

// The shell's own chain: the deferred renderer fills its G-buffer and lights
// it, post-processing encodes, the present renderer shows, the overlay draws.
TEST_F(Game3DTest, AFrameOfA3DSceneGoesThroughTheDeferredChainToTheWindow) {
    game->postProcessingRenderer->tonemapper = 0;
    const LitFrame frame = twoFramesOfTheLitScene();
    EXPECT_EQ(game->finalFrameTexture(), game->postProcessingRenderer->doubleBuffer->colorTexture());
    const auto encoded = [](float linear) {
        return static_cast<int>(std::lround(std::pow(linear, 1.0f / 2.2f) * 255.0f));
    };
    const std::array<int, 3> glow{encoded(0.25f), encoded(0.5f), 255};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(frame.left[c], glow[c], 2) << c;
    // Lit white and grey: brighter than the background, the same in every channel.
    EXPECT_GT(frame.right[0], 160);
    EXPECT_NEAR(frame.right[1], frame.right[0], 1);
    EXPECT_NEAR(frame.right[2], frame.right[0], 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(frame.edge[c], 128, 2) << c;
    EXPECT_EQ(frame.overlay, (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(journal, (Journal{"scene afterRender", "scene afterRender"}));
}

// Without post-processing the present renderer shows the scene renderer's
// radiance itself: linear, as nothing encodes it.
TEST_F(Game3DTest, WithoutPostProcessingTheLitSceneReachesTheWindow) {
    game->postProcessingRenderer = nullptr;
    const LitFrame frame = twoFramesOfTheLitScene();
    EXPECT_EQ(game->finalFrameTexture(), game->sceneRenderer->outputBuffer->colorTexture());
    const std::array<int, 3> glow{64, 128, 255};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(frame.left[c], glow[c], 2) << c;
    const int background = static_cast<int>(std::lround(std::pow(0.5f, 2.2f) * 255.0f));
    EXPECT_GT(frame.right[0], 2 * background);
    EXPECT_NEAR(frame.right[1], frame.right[0], 1);
    EXPECT_NEAR(frame.right[2], frame.right[0], 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(frame.edge[c], background, 2) << c;
    EXPECT_EQ(frame.overlay, (std::array<int, 3>{255, 0, 0}));
}

}  // namespace
}  // namespace corvale
