#pragma once
// BaseGame: the application class a game derives from. It adds the game's asset
// manager, scenes by name and the current scene to Application; every update
// releases the scene a switch let go, then updates the current scene.
//
// Switching: setCurrentScene makes a scene current at once (it gets the window
// size through onResize, and onActivate when it has loaded before). A scene let
// go with releaseCurrent is deleted at the start of the next update, never
// during its own update; it leaves the dictionary then. A released scene that
// becomes current again before that update is kept, and asking to release the
// scene that stays current is ignored. Deleting a scene that is still loading
// waits for its loader thread first.
//
// Scenes in the dictionary and scenes made with the game as owner die with the
// game; a scene owned by something else is never deleted by a switch.
// currentScene is a plain pointer: a scene is not deleted other than through a
// switch while it is current (nor while it waits in scenesToRelease).

#include <corvale/core/application.h>
#include <corvale/resource/scene.h>

#include <ostrel/container/array.h>
#include <ostrel/container/dict.h>

#include <string>
#include <string_view>
#include <vector>

namespace corvale {

class AssetManager;

class BaseGame : public Application {
public:
    BaseGame(unsigned width, unsigned height, bool fullscreen, std::string_view title,
             std::vector<std::string> args, std::string_view appDataFolder);
    ~BaseGame() override;

    // Makes the scene current (null: none). With releaseCurrent, the scene that
    // was current is deleted at the next update.
    virtual void setCurrentScene(Scene* scene, bool releaseCurrent);
    // setCurrentScene of the scene stored under the name; nothing when none is.
    virtual void setCurrentSceneByName(std::string_view name, bool releaseCurrent);

    // Releases the scenes let go, then updates the current scene.
    void onUpdate(Time t) override;

    // What scenes and renderers read from this application.
    ApplicationSceneHost& host() { return host_; }

    // The game's own assets, owned by the game.
    AssetManager* assetManager = nullptr;
    // Scenes by name; a game stores its scenes here (the dictionary copies the
    // names) for setCurrentSceneByName.
    ostrel::Dict<Scene*> scenes;
    Scene* currentScene = nullptr;
    // The scenes let go by a switch since the last update.
    ostrel::Array<Scene*> scenesToRelease;

private:
    void releaseScenes();

    ApplicationSceneHost host_{this};
};

}  // namespace corvale
