#include <corvale/game/basegame.h>

#include <corvale/core/event.h>
#include <corvale/resource/asset.h>

#include <ostrel/memory/memory.h>

#include <utility>

namespace corvale {

BaseGame::BaseGame(unsigned width, unsigned height, bool fullscreen, std::string_view title,
                   std::vector<std::string> args, std::string_view appDataFolder)
    : Application(width, height, fullscreen, title, std::move(args), appDataFolder) {
    assetManager = ostrel::memory::New<AssetManager>(events, *vfs, this);
}

BaseGame::~BaseGame() {
    // The scenes and the renderer reach back into the game (its host) while they
    // are deleted; they go now, while the context is still up.
    releaseOwnedObjects();
    currentScene = nullptr;
    scenesToRelease.free();
}

void BaseGame::setCurrentScene(Scene* scene, bool releaseCurrent) {
    // Releasing the scene that stays current would delete it under its own updates.
    if (releaseCurrent && currentScene != nullptr && currentScene != scene) {
        bool listed = false;
        for (Scene* s : scenesToRelease) listed = listed || s == currentScene;
        if (!listed) scenesToRelease.append(currentScene);
    }
    // A scene let go that comes back before the release is kept.
    if (scene != nullptr) scenesToRelease.removeFirst(scene);
    currentScene = scene;
    if (scene == nullptr) return;
    scene->onResize(events->windowWidth, events->windowHeight);
    if (scene->loaded) scene->onActivate();
}

void BaseGame::setCurrentSceneByName(std::string_view name, bool releaseCurrent) {
    if (Scene** scene = scenes.find(name)) setCurrentScene(*scene, releaseCurrent);
}

void BaseGame::releaseScenes() {
    while (scenesToRelease.length() != 0) {
        Scene* scene = scenesToRelease[scenesToRelease.length() - 1];
        scenesToRelease.removeBack(1);
        bool owned = false;
        for (ostrel::Owned* o : ownedObjects()) owned = owned || o == static_cast<ostrel::Owned*>(scene);
        if (!owned) continue;
        // No name may lead to a deleted scene.
        std::vector<std::string> names;
        scenes.forEach([&](std::string_view name, Scene*& stored) {
            if (stored == scene) names.emplace_back(name);
            return 0;
        });
        for (const std::string& name : names) scenes.remove(name);
        // The scene's asset manager waits for its loader thread before anything
        // of the scene goes.
        deleteOwnedObject(scene);
    }
}

void BaseGame::onUpdate(Time t) {
    releaseScenes();
    if (currentScene != nullptr) currentScene->update(t);
}

}  // namespace corvale
