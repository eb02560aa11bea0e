// The 2D game shell on a real application: switching and releasing scenes (also
// while one is still loading), the viewport after a resize, and a frame of a
// scene's overlay entities read back from the window.
#include <corvale/core/event.h>
#include <corvale/game/game2d.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/render/hud.h>
#include <corvale/render/view.h>
#include <corvale/resource/asset.h>

#include "support/game_fixture.h"
#include "support/logcapture.h"

#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace corvale {
namespace {

namespace fs = std::filesystem;

class TestGame : public Game2D {
public:
    TestGame() : Game2D(320, 200, false, "game shell test", {}) {}
};

// A scene that writes what happens to it into a journal shared by the test.
class JournalScene : public Scene {
public:
    JournalScene(Application* app, std::string name, std::vector<std::string>& journal)
        : Scene(app), sceneName(std::move(name)), journal(journal) {}
    JournalScene(SceneHost& host, ostrel::Owner* owner, std::string name, std::vector<std::string>& journal)
        : Scene(host, owner), sceneName(std::move(name)), journal(journal) {}
    ~JournalScene() override { note("deleted"); }

    void beforeLoad() override {
        note("beforeLoad");
        if (slowAsset != nullptr) addAsset(slowAsset, "slow.bin", false);
    }
    void afterLoad() override { note("afterLoad"); }
    void onUpdate(Time) override { note("onUpdate"); }
    void onActivate() override { note("onActivate"); }
    void afterRender() override { note("afterRender"); }
    void onResize(int width, int height) override {
        note("onResize " + std::to_string(width) + "x" + std::to_string(height));
    }
    void note(const std::string& what) { journal.push_back(sceneName + " " + what); }

    std::string sceneName;
    std::vector<std::string>& journal;
    Asset* slowAsset = nullptr;
};

// Holds the loader thread until let go; says whether it was deleted mid-load.
class SlowAsset : public Asset {
public:
    explicit SlowAsset(ostrel::Owner* owner) : Asset(owner) {}
    ~SlowAsset() override {
        if (inLoad) deletedWhileLoading = true;
    }
    bool loadThreadSafePart(std::string_view, ostrel::InputStream&, ostrel::ReadOnlyFileSystem&,
                            AssetManager&) override {
        inLoad = true;
        started = true;
        ::testsupport::waitUntil([] { return letGo.load(); });
        inLoad = false;
        return true;
    }
    bool loadThreadUnsafePart() override { return true; }
    void release() override {}

    std::atomic<bool> inLoad{false};
    static inline std::atomic<bool> started{false};
    static inline std::atomic<bool> letGo{false};
    static inline std::atomic<bool> deletedWhileLoading{false};
};

// A working folder and a per-user folder of its own for each test.
class GameTest : public testsupport::GameFixture<TestGame> {
protected:
    void TearDown() override {
        SlowAsset::letGo = true;
        GameFixture::TearDown();
    }
    JournalScene* makeScene(const std::string& name) {
        return ostrel::memory::New<JournalScene>(game, name, journal);
    }
    static bool contains(const std::vector<std::string>& journal, const std::string& line) {
        return std::find(journal.begin(), journal.end(), line) != journal.end();
    }

    std::vector<std::string> journal;
};

TEST_F(GameTest, ASceneLetGoIsReleasedInTheNextUpdateBeforeTheNewScenesUpdate) {
    JournalScene* a = makeScene("A");
    JournalScene* b = makeScene("B");
    game->scenes.set("a", a);
    game->scenes.set("b", b);
    game->setCurrentSceneByName("a", false);
    ASSERT_EQ(game->currentScene, a);
    const std::string size =
        std::to_string(game->events->windowWidth) + "x" + std::to_string(game->events->windowHeight);
    EXPECT_EQ(journal, std::vector<std::string>{"A onResize " + size});
    updateUntilReady();
    update();

    journal.clear();
    game->setCurrentSceneByName("b", true);
    EXPECT_EQ(game->currentScene, b);
    EXPECT_EQ(journal, std::vector<std::string>{"B onResize " + size});  // B has not loaded: no onActivate
    update();
    EXPECT_EQ(journal, (std::vector<std::string>{"B onResize " + size, "A deleted", "B beforeLoad"}));
    // No name leads to the deleted scene.
    EXPECT_EQ(game->scenes.find("a"), nullptr);
    game->setCurrentSceneByName("a", true);
    EXPECT_EQ(game->currentScene, b);
    game->setCurrentSceneByName("nothing", true);
    EXPECT_EQ(game->currentScene, b);
}

TEST_F(GameTest, SwitchingBackBeforeTheReleaseKeepsTheScene) {
    JournalScene* a = makeScene("A");
    JournalScene* b = makeScene("B");
    game->setCurrentScene(a, false);
    updateUntilReady();
    game->setCurrentScene(b, true);
    game->setCurrentScene(a, true);  // A comes back, B is let go
    journal.clear();
    update();
    EXPECT_EQ(journal, (std::vector<std::string>{"B deleted", "A onUpdate", "A afterRender"}));
    // Asking to release the scene that stays current releases nothing.
    game->setCurrentScene(a, true);
    EXPECT_EQ(journal.back(), "A onActivate");
    journal.clear();
    update();
    update();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"A onUpdate", "A afterRender", "A onUpdate", "A afterRender"}));
    // A scene owned by someone else is never deleted by a switch.
    JournalScene* c = makeScene("C");
    ostrel::Owner keeper(nullptr);
    auto* outsider = ostrel::memory::New<JournalScene>(game->host(), &keeper, "D", journal);
    game->setCurrentScene(outsider, false);
    game->setCurrentScene(c, true);
    update();
    EXPECT_FALSE(contains(journal, "D deleted"));
    game->setCurrentScene(nullptr, false);
    update();
}

TEST_F(GameTest, ASceneLetGoWhileLoadingIsReleasedAfterItsLoaderThreadEnds) {
    std::ofstream("slow.bin") << "bytes";
    game->mountDirectory(fs::current_path().string());
    SlowAsset::started = false;
    SlowAsset::letGo = false;
    SlowAsset::deletedWhileLoading = false;
    JournalScene* loading = makeScene("L");
    // Owned by the scene: deleted after its asset manager.
    loading->slowAsset = ostrel::memory::New<SlowAsset>(loading);
    game->setCurrentScene(loading, false);
    update();
    ASSERT_TRUE(::testsupport::waitUntil([] { return SlowAsset::started.load(); }));
    update();
    EXPECT_TRUE(game->currentScene->loading);

    JournalScene* next = makeScene("N");
    game->setCurrentScene(next, true);
    // Most often the loader is still held when the update releases the scene;
    // when a busy machine lets the pause pass first, the test shows less but
    // passes the same.
    std::thread letGo([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SlowAsset::letGo = true;
    });
    update();
    letGo.join();
    EXPECT_TRUE(contains(journal, "L deleted"));
    EXPECT_FALSE(SlowAsset::deletedWhileLoading);
    updateUntilReady();
}

TEST_F(GameTest, AResizeSetsTheViewportToTheDrawable) {
    game->onResize(1, 2);
    EXPECT_EQ(game->renderer->view->width, static_cast<std::uint32_t>(game->drawableWidth));
    EXPECT_EQ(game->renderer->view->height, static_cast<std::uint32_t>(game->drawableHeight));
    EXPECT_EQ(game->renderer->view->x, 0);
}

TEST_F(GameTest, TimersAreStoppedBeforeTheGameReleasesWhatItOwns) {
    // The event manager is one of the objects the game releases: a timer still
    // armed then would post into it after it is gone.
    struct Witness : ostrel::Owner {
        Witness(TestGame* game, std::uint32_t& armed) : Owner(game), game(game), armed(armed) {}
        ~Witness() override { armed = game->timerCount(); }
        TestGame* game;
        std::uint32_t& armed;
    };
    std::uint32_t armed = 99;
    ostrel::memory::New<Witness>(game, armed);
    ASSERT_NE(game->addTimer(0.001, 5, true), 0);
    delete game;
    game = nullptr;
    EXPECT_EQ(armed, 0u);
}

TEST_F(GameTest, AScenePassesThroughLoadingWithoutTheWindowRaiseFunction) {
    // An SDL without a function the engine can do without is never called through it.
    const auto raise = sdl.SDL_RaiseWindow;
    sdl.SDL_RaiseWindow = nullptr;
    game->setCurrentScene(makeScene("R"), false);
    updateUntilReady();
    sdl.SDL_RaiseWindow = raise;
    EXPECT_TRUE(contains(journal, "R afterLoad"));
}

// An 8-bit RGB pixel of the captured window, row 0 at the top.
std::array<int, 3> pixelAt(const ostrel::ImagePtr<>& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image->data().data() + (std::size_t(y) * image->width() + x) * 3;
    return {p[0], p[1], p[2]};
}

TEST_F(GameTest, TheShellDrawsTheReadySceneOverlay) {
    JournalScene* scene = makeScene("S");
    scene->environment->backgroundColor = {0.0f, 0.0f, 1.0f, 1.0f};
    auto* shader = ostrel::memory::New<HUDShader>(scene->assetManager);
    auto* quad = ostrel::memory::New<ShapeQuad>(scene);
    auto addRectangle = [&](float x, float y, float w, float h, ostrel::Color4f colour) {
        Material* material = scene->addHUDMaterial();
        material->shader = shader;
        material->baseColorFactor = colour;
        Entity* entity = scene->addHUDEntity();
        entity->drawable = quad;
        entity->material = material;
        entity->position = {x, y, 0.0f};
        entity->scale = {w, h, 1.0f};
        return entity;
    };
    addRectangle(10, 20, 40, 30, {1.0f, 0.0f, 0.0f, 1.0f});
    // Later entities are drawn on top.
    addRectangle(30, 20, 40, 30, {0.0f, 1.0f, 0.0f, 1.0f});
    // Not an overlay entity: never drawn by the shell.
    Entity* spatial = scene->addEntity();
    spatial->drawable = quad;
    game->setCurrentScene(scene, false);

    // Nothing is drawn while the scene loads. (The frame is drawn and read back
    // here without the loop's swap.)
    gl.glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    game->onUpdate(step);
    game->onRender();
    EXPECT_EQ(pixelAt(game->captureScreen(), 5, 5), (std::array<int, 3>{255, 255, 255}));
    updateUntilReady();
    // The first frame is the one of the update that made the scene ready.
    const auto loaded = std::find(journal.begin(), journal.end(), "S afterLoad");
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "S afterRender"), loaded + 1);

    game->onUpdate(step);
    game->onRender();
    const ostrel::ImagePtr<> frame = game->captureScreen();
    ASSERT_NE(frame, nullptr);
    struct Probe {
        std::uint32_t x, y;
        std::array<int, 3> rgb;
    };
    const Probe probes[] = {
        {5, 5, {0, 0, 255}},    // background
        {12, 22, {255, 0, 0}},  // the first rectangle alone
        {29, 49, {255, 0, 0}},  // its last pixel left of the second
        {30, 20, {0, 255, 0}},  // the second, on top
        {69, 49, {0, 255, 0}},  // the second's last pixel
        {70, 35, {0, 0, 255}},  // right of it
        {40, 50, {0, 0, 255}},  // below both
    };
    for (const Probe& p : probes) EXPECT_EQ(pixelAt(frame, p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
    EXPECT_EQ(gl.glGetError(), GLenum{GL_NO_ERROR});
}

}  // namespace
}  // namespace corvale
