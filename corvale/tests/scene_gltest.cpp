// Scenes on a small host of their own: the life of a scene with good, broken,
// missing and slow assets loaded through the real asset manager and its loader
// thread, the order of an update, pausing, input, the factories and the per-user
// storage made through a scene.
#include <corvale/core/event.h>
#include <corvale/core/persistent.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/entitycomponent.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/world.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/scene.h>
#include <corvale/text/fontasset.h>
#include <corvale/ui/uimanager.h>
#include <corvale/ui/widget.h>

#include "../../ostrel/tests/support/deadline.h"
#include "../../ostrel/tests/support/temp_directory.h"
#include "support/data_folder.h"
#include "support/gl_context.h"
#include "support/logcapture.h"
#include "support/scoped.h"

#include <ostrel/memory/memory.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvale {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testsupport::TempDirectory;

struct NoWindow : EventManagerHost {};

// The host of the scenes under test: a folder of files, an event manager
// without a window, a window of 320 × 200.
class TestSceneHost : public SceneHost {
public:
    TestSceneHost() : events(noWindow, nullptr, nullptr) {}

    EventManager* eventManager() const override { return const_cast<EventManager*>(&events); }
    VirtualFileSystem& fileSystem() const override { return const_cast<VirtualFileSystem&>(vfs); }
    std::uint32_t windowWidth() const override { return 320; }
    std::uint32_t windowHeight() const override { return 200; }
    float pixelRatio() const override { return 1.0f; }
    FontManager* fontManager() const override { return nullptr; }
    void setSystemCursor(int index) override { cursor = index; }
    void raiseWindow() override { ++raised; }

    NoWindow noWindow;
    EventManager events;
    VirtualFileSystem vfs;
    int cursor = 0;
    int raised = 0;
};

// One step of a scene's life as the hooks saw it.
struct Step {
    int update;
    std::string what;
    float progress = 0.0f;
};

class RecordingScene : public Scene {
public:
    using Scene::Scene;

    void beforeLoad() override {
        record("beforeLoad");
        if (onBeforeLoad) onBeforeLoad(*this);
    }
    void onLoading(Time, float progress) override { record("onLoading", progress); }
    void afterLoad() override { record("afterLoad"); }
    void onUpdate(Time) override { record("onUpdate"); }
    void afterUpdate(Time) override { record("afterUpdate"); }
    void onPausedUpdate(Time) override { record("onPausedUpdate"); }
    void onKeyDown(int key) override { record("key " + std::to_string(key)); }
    void delayed(Tween*) { record("delayed"); }

    void update(Time t) override {
        ++updates;
        Scene::update(t);
    }
    void record(std::string what, float progress = 0.0f) {
        steps.push_back({updates, std::move(what), progress});
    }
    // The update numbers of the steps named so.
    std::vector<int> when(const std::string& what) const {
        std::vector<int> numbers;
        for (const Step& s : steps)
            if (s.what == what) numbers.push_back(s.update);
        return numbers;
    }
    std::vector<std::string> whatIn(int update) const {
        std::vector<std::string> names;
        for (const Step& s : steps)
            if (s.update == update) names.push_back(s.what);
        return names;
    }

    int updates = 0;
    std::vector<Step> steps;
    std::function<void(RecordingScene&)> onBeforeLoad;
};

// An asset whose parts succeed or fail as asked; the slow one holds the loader
// thread until the test lets it go.
class ProbeAsset : public Asset {
public:
    enum class Mode { good, brokenFile, brokenGl, slow };

    ProbeAsset(Mode mode, ostrel::Owner* owner) : Asset(owner), mode(mode) {}
    ~ProbeAsset() override {
        if (inLoad.load()) deletedWhileLoading = true;
    }

    bool loadThreadSafePart(std::string_view, ostrel::InputStream&, ostrel::ReadOnlyFileSystem&,
                            AssetManager&) override {
        inLoad = true;
        loaderThread = std::this_thread::get_id();
        if (mode == Mode::slow) {
            started = true;
            ::testsupport::waitUntil([] { return letGo.load(); });
        }
        inLoad = false;
        return mode != Mode::brokenFile;
    }
    bool loadThreadUnsafePart() override {
        mainThread = std::this_thread::get_id();
        ++glParts;
        return mode != Mode::brokenGl;
    }
    void release() override {}

    Mode mode;
    std::thread::id loaderThread;
    std::thread::id mainThread;
    int glParts = 0;
    std::atomic<bool> inLoad{false};
    static inline std::atomic<bool> started{false};
    static inline std::atomic<bool> letGo{false};
    static inline std::atomic<bool> deletedWhileLoading{false};
};

class SceneTest : public testsupport::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // The widget manager's overlay shader.
        testsupport::useRepositoryDataFolder();
        host.vfs.mountDirectory(folder.path().string());
        ProbeAsset::started = false;
        ProbeAsset::letGo = false;
        ProbeAsset::deletedWhileLoading = false;
    }
    void TearDown() override {
        ProbeAsset::letGo = true;
        for (Scene* scene : scenes) ostrel::memory::Delete(scene);
        log.reset();
        GlTest::TearDown();
    }
    RecordingScene* makeScene() {
        scenes.push_back(ostrel::memory::New<RecordingScene>(host, nullptr));
        return static_cast<RecordingScene*>(scenes.back());
    }
    // Updates until the scene is ready.
    static void updateUntilReady(RecordingScene& scene, Time t = step) {
        ASSERT_TRUE(::testsupport::waitUntil([&] { return bool(scene.ready); }, [&] {
            scene.update(t);
            if (!scene.ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
    }
    void pressKey(int key) {
        Event event;
        event.type = EventType::KeyDown;
        event.key = key;
        host.events.numEvents = 0;
        host.events.addEvent(event);
    }

    static constexpr Time step{0.25, 0.0};
    std::optional<testsupport::ScopedLogCapture> log{std::in_place};
    TempDirectory folder;
    TestSceneHost host;
    std::vector<Scene*> scenes;
};

TEST_F(SceneTest, AssetsLoadInTwoPhasesAndFailuresLeaveTheSceneRunning) {
    for (const char* name : {"a_good.bin", "b_slow.bin", "c_broken.bin", "e_brokengl.bin", "f_preload.bin"})
        folder.write(name, "bytes");
    RecordingScene* scene = makeScene();
    ProbeAsset *good = nullptr, *slow = nullptr, *broken = nullptr, *missing = nullptr, *brokenGl = nullptr,
               *preloaded = nullptr;
    scene->onBeforeLoad = [&](RecordingScene& s) {
        auto make = [&](ProbeAsset::Mode mode, const char* name) {
            auto* asset = ostrel::memory::New<ProbeAsset>(mode, s.assetManager);
            EXPECT_EQ(s.addAsset(asset, name, false), asset);
            return asset;
        };
        good = make(ProbeAsset::Mode::good, "a_good.bin");
        slow = make(ProbeAsset::Mode::slow, "b_slow.bin");
        broken = make(ProbeAsset::Mode::brokenFile, "c_broken.bin");
        missing = make(ProbeAsset::Mode::good, "d_missing.bin");
        brokenGl = make(ProbeAsset::Mode::brokenGl, "e_brokengl.bin");
        // Loaded at once on this thread, both parts, and not registered.
        preloaded = ostrel::memory::New<ProbeAsset>(ProbeAsset::Mode::good, s.assetManager);
        EXPECT_EQ(s.addAsset(preloaded, "f_preload.bin", true), preloaded);
    };

    scene->update(step);
    EXPECT_EQ(scene->whatIn(1), std::vector<std::string>{"beforeLoad"});
    ASSERT_NE(preloaded, nullptr);
    EXPECT_TRUE(preloaded->threadSafePartLoaded && preloaded->threadUnsafePartLoaded);
    EXPECT_EQ(preloaded->loaderThread, std::this_thread::get_id());
    EXPECT_EQ(scene->assetManager->getAsset("f_preload.bin"), nullptr);

    // While the slow asset holds the loader thread, the scene polls and goes on.
    ASSERT_TRUE(::testsupport::waitUntil([] { return ProbeAsset::started.load(); }));
    for (int i = 0; i < 3; ++i) {
        scene->update(step);
        ASSERT_FALSE(scene->steps.empty());
        EXPECT_EQ(scene->steps.back().what, "onLoading");
        EXPECT_FLOAT_EQ(scene->steps.back().progress, 0.4f);  // the second of five
        EXPECT_FALSE(scene->loaded);
    }
    ProbeAsset::letGo = true;
    updateUntilReady(*scene);
    const int loadedIn = scene->updates;
    scene->update(step);

    // Phases: beforeLoad, onLoading while loading, then in one update afterLoad
    // and onLoading(1); logic from the next update on.
    EXPECT_EQ(scene->when("beforeLoad"), std::vector<int>{1});
    EXPECT_EQ(scene->when("afterLoad"), std::vector<int>{loadedIn});
    EXPECT_EQ(scene->whatIn(loadedIn), (std::vector<std::string>{"afterLoad", "onLoading"}));
    EXPECT_EQ(scene->steps[scene->steps.size() - 3].progress, 1.0f);
    EXPECT_EQ(scene->whatIn(loadedIn + 1), (std::vector<std::string>{"onUpdate", "afterUpdate"}));
    float previous = 0.0f;
    for (const Step& s : scene->steps) {
        if (s.what != "onLoading") continue;
        EXPECT_GE(s.progress, previous);
        EXPECT_LE(s.progress, 1.0f);
        previous = s.progress;
    }
    EXPECT_EQ(host.raised, 1);

    // The thread-safe parts ran on the loader thread, the OpenGL parts here.
    EXPECT_TRUE(good->threadSafePartLoaded && good->threadUnsafePartLoaded);
    EXPECT_NE(good->loaderThread, std::this_thread::get_id());
    EXPECT_EQ(good->mainThread, std::this_thread::get_id());
    EXPECT_TRUE(slow->threadSafePartLoaded && slow->threadUnsafePartLoaded);
    EXPECT_FALSE(broken->threadSafePartLoaded);
    EXPECT_EQ(broken->glParts, 0);
    EXPECT_FALSE(missing->threadSafePartLoaded);
    EXPECT_TRUE(brokenGl->threadSafePartLoaded);
    EXPECT_FALSE(brokenGl->threadUnsafePartLoaded);
    const std::string text = log->take();
    EXPECT_THAT(text, HasSubstr("Failed to load asset \"c_broken.bin\""));
    EXPECT_THAT(text, HasSubstr("Cannot find file \"d_missing.bin\""));
    EXPECT_THAT(text, HasSubstr("Failed to load asset \"e_brokengl.bin\""));
    EXPECT_THAT(text, Not(HasSubstr("a_good.bin")));
}

TEST_F(SceneTest, WithoutAssetsLogicAndInputStartInTheFourthUpdateAtTheEarliest) {
    struct Case {
        bool inputEnabled;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        RecordingScene* scene = makeScene();
        scene->inputEnabled = c.inputEnabled;
        for (int i = 0; i < 8; ++i) {
            pressKey(4 + i);
            scene->update(step);
            // The loader thread has nothing to load, but a busy machine may
            // still hold it back over a few updates: wait for it to end.
            ::testsupport::waitUntil([&] { return !(scene->loading && scene->assetManager->isLoading()); });
        }
        host.events.numEvents = 0;
        ASSERT_TRUE(scene->ready);
        EXPECT_EQ(scene->when("beforeLoad"), std::vector<int>{1});
        const std::vector<int> afterLoad = scene->when("afterLoad");
        ASSERT_EQ(afterLoad.size(), 1u);
        EXPECT_GE(afterLoad[0], 3);
        const std::vector<int> logic = scene->when("onUpdate");
        ASSERT_FALSE(logic.empty());
        EXPECT_EQ(logic.front(), afterLoad[0] + 1);
        EXPECT_EQ(logic.back(), 8);
        // No registered asset: the progress stays 0 until the final 1.
        for (const Step& s : scene->steps) {
            if (s.what == "onLoading" && s.update != afterLoad[0]) {
                EXPECT_EQ(s.progress, 0.0f);
            }
        }
        // Keys reach the scene from the first update of its logic on, and only
        // with input enabled.
        std::vector<int> keys;
        for (const Step& s : scene->steps)
            if (s.what.starts_with("key ")) keys.push_back(s.update);
        if (c.inputEnabled) {
            EXPECT_EQ(keys, logic);
            EXPECT_EQ(scene->whatIn(logic.front()).front(), "key " + std::to_string(4 + logic.front() - 1));
        } else {
            EXPECT_TRUE(keys.empty());
        }
    }
}

// Counts the updates of its entity in the scene's record.
class RecordingComponent : public EntityComponent {
public:
    RecordingComponent(RecordingScene& scene, Entity* entity)
        : EntityComponent(nullptr, entity), scene(scene) {}
    void update(Time) override { scene.record("entity"); }
    RecordingScene& scene;
};

// Records its updates in the scene's record.
class RecordingWidget : public UIWidget {
public:
    explicit RecordingWidget(RecordingScene& scene) : UIWidget(scene.uiManager, nullptr), scene(scene) {}
    void update(Time t) override {
        UIWidget::update(t);
        scene.record("widget");
    }
    RecordingScene& scene;
};

TEST_F(SceneTest, AnUpdateRunsDelayedCallsWidgetsLogicAndEntitiesInOrder) {
    RecordingScene* scene = makeScene();
    updateUntilReady(*scene);
    auto* widget = ostrel::memory::New<RecordingWidget>(*scene);
    Entity* entity = scene->addEntity();
    ostrel::memory::New<RecordingComponent>(*scene, entity);
    // Two updates of 0.25 s.
    scene->addDelayedCall(0.5, TweenCallback::bind<&RecordingScene::delayed>(scene));
    scene->steps.clear();
    const int first = scene->updates + 1;
    for (int i = 0; i < 3; ++i) scene->update(step);
    const std::vector<std::string> plain = {"widget", "onUpdate", "entity", "afterUpdate"};
    EXPECT_EQ(scene->whatIn(first), plain);
    EXPECT_EQ(scene->whatIn(first + 1),
              (std::vector<std::string>{"delayed", "widget", "onUpdate", "entity", "afterUpdate"}));
    EXPECT_EQ(scene->whatIn(first + 2), plain);
    // The widget's entities are overlay entities of the world; the timer entity
    // is in no world.
    EXPECT_EQ(widget->entity->layer, Entity::foregroundLayer);
    EXPECT_EQ(widget->entity->world, scene->world);
    EXPECT_EQ(scene->timerEntity->world, nullptr);
    EXPECT_FALSE(scene->timerEntity->visible);
}

namespace {

// Records its updates under its own name.
class NamedComponent : public EntityComponent {
public:
    NamedComponent(RecordingScene& scene, Entity* entity, std::string name)
        : EntityComponent(nullptr, entity), scene(scene), name(std::move(name)) {}
    void update(Time) override { scene.record(name); }
    RecordingScene& scene;
    std::string name;
};

// In its second update it removes its entity (an effect that has burnt out),
// or itself (a one-shot behaviour), through their owners.
class ExpiringComponent : public EntityComponent {
public:
    ExpiringComponent(RecordingScene& scene, Entity* entity, bool wholeEntity)
        : EntityComponent(nullptr, entity), scene(scene), wholeEntity(wholeEntity) {}
    void update(Time) override {
        if (++updates < 2) return;
        if (wholeEntity)
            scene.world->deleteOwnedObject(entity);
        else
            entity->deleteOwnedObject(this);
    }
    RecordingScene& scene;
    bool wholeEntity;
    int updates = 0;
};

// Removes an entity when a tween ends.
struct Remover {
    World* world;
    Entity* entity;
    void remove(Tween*) { world->deleteOwnedObject(entity); }
};

}  // namespace

// Effects that remove themselves when they end, as the scene updates them: a
// fade-out whose end removes its entity, a component that removes its entity,
// a component that removes itself. Nothing removed is read afterwards, the
// components after one that removed itself still run in that update, and the
// entities after them are updated as ever.
TEST_F(SceneTest, EffectsThatRemoveThemselvesWhenTheyEnd) {
    RecordingScene* scene = makeScene();
    updateUntilReady(*scene);
    Entity* fading = scene->addEntity();
    Remover remover{scene->world, fading};
    // Two updates of 0.25 s.
    fading->tweenOpacity(1.0f, 0.0f, 0.5, Easing::linear)->onComplete =
        TweenCallback::bind<&Remover::remove>(&remover);
    ostrel::memory::New<NamedComponent>(*scene, fading, "fading");
    Entity* burning = scene->addEntity();
    ostrel::memory::New<ExpiringComponent>(*scene, burning, true);
    ostrel::memory::New<NamedComponent>(*scene, burning, "burning");
    Entity* once = scene->addEntity();
    ostrel::memory::New<ExpiringComponent>(*scene, once, false);
    ostrel::memory::New<NamedComponent>(*scene, once, "after the one-shot");
    ostrel::memory::New<NamedComponent>(*scene, scene->addEntity(), "bystander");
    const std::size_t entities = scene->world->length();
    scene->steps.clear();
    const int first = scene->updates + 1;
    for (int i = 0; i < 3; ++i) scene->update(step);
    const std::vector<std::string> all = {"onUpdate",           "fading",    "burning",
                                          "after the one-shot", "bystander", "afterUpdate"};
    EXPECT_EQ(scene->whatIn(first), all);
    EXPECT_EQ(scene->whatIn(first + 1),
              (std::vector<std::string>{"onUpdate", "after the one-shot", "bystander", "afterUpdate"}));
    EXPECT_EQ(scene->whatIn(first + 2),
              (std::vector<std::string>{"onUpdate", "after the one-shot", "bystander", "afterUpdate"}));
    EXPECT_EQ(scene->world->length(), entities - 2);
    EXPECT_EQ(once->components.length(), 1u);
}

TEST_F(SceneTest, APausedSceneStandsStill) {
    RecordingScene* scene = makeScene();
    updateUntilReady(*scene);
    Entity* entity = scene->addHUDEntity();
    entity->tweenPosition({0, 0, 0}, {100, 0, 0}, 1.0, Easing::linear);
    scene->addDelayedCall(0.25, TweenCallback::bind<&RecordingScene::delayed>(scene));
    scene->steps.clear();
    scene->paused = true;
    for (int i = 0; i < 4; ++i) scene->update(step);
    for (const Step& s : scene->steps) EXPECT_EQ(s.what, "onPausedUpdate");
    EXPECT_EQ(scene->steps.size(), 4u);
    EXPECT_EQ(entity->position.x, 0.0f);
    scene->paused = false;
    scene->update(step);
    EXPECT_EQ(scene->when("delayed").size(), 1u);
    EXPECT_EQ(entity->position.x, 25.0f);
}

TEST_F(SceneTest, Factories) {
    RecordingScene* scene = makeScene();
    World* world = scene->world;

    Entity* parent = scene->addEntity();
    parent->position = {10, 20, 30};
    parent->updateTransformation();
    parent->updateAbsoluteTransformation();
    Entity* child = scene->addEntity(parent);
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(child->layer, Entity::spatialLayer);
    Entity* overlay = scene->addHUDEntity();
    EXPECT_EQ(overlay->layer, Entity::foregroundLayer);
    int foreground = 0;
    world->foreground->forEach([&](Entity& e) { foreground += &e == overlay; });
    EXPECT_EQ(foreground, 1);

    Entity* decal = scene->addDecal();
    EXPECT_TRUE(decal->decal);
    EXPECT_EQ(decal->drawable, static_cast<Drawable*>(scene->unitBox));

    Camera* camera = scene->addCamera(parent);
    EXPECT_EQ(camera->parent, parent);
    EXPECT_EQ(camera->positionAbsolute().x, 10.0f);
    EXPECT_EQ(camera->positionAbsolute().z, 30.0f);

    Light* light = scene->addLight(Light::sunType, nullptr);
    EXPECT_EQ(light->type, Light::sunType);
    EXPECT_EQ(light->world, world);

    Material* material = scene->addHUDMaterial();
    EXPECT_EQ(material->blendMode, BlendMode::Transparent);
    EXPECT_FALSE(material->useCulling);
    EXPECT_FALSE(material->depthWrite);
    Material* plain = scene->addMaterial();
    EXPECT_EQ(plain->blendMode, BlendMode::Opaque);
    bool ownedByAssets = false;
    for (ostrel::Owned* o : scene->assetManager->ownedObjects()) ownedByAssets |= o == plain;
    EXPECT_TRUE(ownedByAssets);
    EXPECT_EQ(world->length(), 6u);
}

TEST_F(SceneTest, AttachAndDetachKeepTheWorldListSound) {
    RecordingScene* scene = makeScene();
    World* world = scene->world;
    auto count = [&](Entity* e) {
        int n = 0;
        for (Entity* listed : world->entities) n += listed == e;
        return n;
    };
    // A family owned elsewhere, in no world.
    ostrel::Owner elsewhere(nullptr);
    auto* root = ostrel::memory::New<Entity>(&elsewhere);
    auto* child = ostrel::memory::New<Entity>(&elsewhere);
    auto* grandchild = ostrel::memory::New<Entity>(&elsewhere);
    child->setParent(root);
    grandchild->setParent(child);

    scene->attachEntity(root, false);
    EXPECT_EQ(count(root), 1);
    EXPECT_EQ(count(child), 0);
    scene->attachEntity(root, true);
    EXPECT_EQ(count(root), 1);  // once, however often attached
    EXPECT_EQ(count(child), 1);
    EXPECT_EQ(count(grandchild), 1);

    scene->detachEntity(child, true);
    EXPECT_EQ(count(child), 0);
    EXPECT_EQ(count(grandchild), 0);
    EXPECT_EQ(count(root), 1);

    // An attached entity deleted by its owner leaves the list.
    elsewhere.deleteOwnedObject(root);
    EXPECT_EQ(count(root), 0);
    for (int i = 0; i < 5; ++i) scene->update(step);
}

TEST_F(SceneTest, FontAssetsByName) {
    RecordingScene* scene = makeScene();
    FontAsset* first = scene->addFontAsset("fonts/a.ttf", 16, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(scene->addFontAsset("fonts/a.ttf", 20, false), first);
    // Preloaded fonts are not registered, so each call makes a new one.
    FontAsset* pre1 = scene->addFontAsset("fonts/b.ttf", 16, true);
    FontAsset* pre2 = scene->addFontAsset("fonts/b.ttf", 16, true);
    EXPECT_NE(pre1, nullptr);
    EXPECT_NE(pre1, pre2);
    // A name registered for something else is not a font.
    scene->addAsset(ostrel::memory::New<ProbeAsset>(ProbeAsset::Mode::good, scene->assetManager), "c.bin",
                    false);
    log->take();
    EXPECT_EQ(scene->addFontAsset("c.bin", 16, false), nullptr);
    EXPECT_THAT(log->take(), HasSubstr("[Error] Asset \"c.bin\" is not a font"));
}

TEST_F(SceneTest, PersistentStorageThroughTheScene) {
    TempDirectory user;
    testsupport::ScopedEnvironment environment;
    environment.set("APPDATA", user.path().c_str());
    host.vfs.setAppDataFolder("corvale_scene_test");

    RecordingScene* scene = makeScene();
    PersistentStorage* storage = scene->addPersistentStorage("scores.conf");
    ASSERT_NE(storage, nullptr);
    storage->props->set(DPropType::String, "player", "Ada Lovelace");
    storage->props->set(DPropType::Number, "best", "2048");
    EXPECT_TRUE(storage->save());
    EXPECT_TRUE(user.exists("corvale_scene_test/scores.conf"));

    RecordingScene* other = makeScene();
    PersistentStorage* again = other->addPersistentStorage("scores.conf");
    ASSERT_NE(again->props->find("player"), nullptr);
    EXPECT_EQ(again->props->get("player").type, DPropType::String);
    EXPECT_EQ(again->props->get("player").toString(), "Ada Lovelace");
    EXPECT_EQ(again->props->get("best").type, DPropType::Number);
    EXPECT_EQ(again->props->get("best").toInt(), 2048);
    // Owned by the scene.
    bool owned = false;
    for (ostrel::Owned* o : other->ownedObjects()) owned |= o == again;
    EXPECT_TRUE(owned);
}

TEST_F(SceneTest, DeletingASceneWhileItLoadsWaitsForItsLoaderThread) {
    folder.write("slow.bin", "bytes");
    RecordingScene* scene = makeScene();
    scene->onBeforeLoad = [](RecordingScene& s) {
        // Owned by the scene itself, not by its asset manager.
        s.addAsset(ostrel::memory::New<ProbeAsset>(ProbeAsset::Mode::slow, &s), "slow.bin", false);
    };
    scene->update(step);
    ASSERT_TRUE(::testsupport::waitUntil([] { return ProbeAsset::started.load(); }));
    // Most often the loader is still held when the deletion starts; when a busy
    // machine lets the pause pass first, the test shows less but passes the same.
    std::thread letGo([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ProbeAsset::letGo = true;
    });
    scenes.clear();
    ostrel::memory::Delete(static_cast<Scene*>(scene));
    letGo.join();
    EXPECT_FALSE(ProbeAsset::deletedWhileLoading);
}

}  // namespace
}  // namespace corvale
