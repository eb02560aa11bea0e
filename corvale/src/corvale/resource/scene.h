#pragma once
// Scene: one screen of a game. It owns the resources of that screen (an asset
// manager with its assets and materials, a world with its entities, an
// environment, a widget manager) and runs them through a fixed life, one step
// per call of update:
//
//   update 1   beforeLoad, then the asset manager's loader thread starts (also
//              when no asset was requested);
//   update 2…  onLoading with the progress (0 to 1) while the thread runs;
//   next       the OpenGL part of every asset on this thread, loaded, afterLoad,
//              onLoading with 1, the window raised, ready;
//   then       every update: the delayed calls, the widgets, onUpdate, every
//              entity of the world in the world's order, afterUpdate.
//
// So onUpdate runs for the first time in the fourth update at the earliest, and
// input events reach the scene's handlers only from the update that finishes
// loading on (inputEnabled and loaded). A paused scene calls onPausedUpdate and
// nothing else: its entities, widgets and delayed calls stand still.
//
// An asset that fails to load is logged by the asset manager and left unloaded;
// the scene still finishes loading and runs. The loader thread touches only the
// assets; the scene polls it once per update and never waits for it, except when
// the scene is deleted: its asset manager is the first thing it owns and joins
// the thread before anything else of the scene goes.
//
// A game derives from Scene and overrides the hooks. The scene reads the
// application through SceneHost; Scene(Application*) wires the real one.
//
// What the hooks, handlers and delayed calls may delete: entities and their
// components (the world's walk and the entities' updates go on safely, see
// Entity), other scenes, and widgets from onUpdate, afterUpdate or a delayed
// call (not from a widget's own handlers, see UIWidget). They must not delete
// this scene, its world, asset manager, widget manager, environment or timer
// entity: update goes on with them. A game leaves a scene through
// BaseGame::setCurrentScene(next, true), which deletes it at the start of the
// next update.

#include <corvale/core/eventlistener.h>
#include <corvale/core/time.h>
#include <corvale/graphics/tween.h>
#include <corvale/render/pipeline.h>

#include <ostrel/memory/owner.h>

#include <cstdint>
#include <string_view>

namespace corvale {

class Application;
class Asset;
class AssetManager;
class Camera;
class Entity;
class Environment;
class FontAsset;
class FontManager;
class Light;
class Material;
class PersistentStorage;
class ShapeBox;
class UIHost;
class UIManager;
class VirtualFileSystem;
class World;

// What a scene (and its widget manager) reads from the application, besides the
// window size, pixel ratio and event manager that renderers read too. The
// application's is ApplicationSceneHost; tests give a small record of their own.
class SceneHost : public RenderHost {
public:
    virtual VirtualFileSystem& fileSystem() const = 0;
    // The application's fonts; null when there are none.
    virtual FontManager* fontManager() const = 0;
    virtual void setSystemCursor(int index) = 0;
    // Brings the window to the front (when loading is done).
    virtual void raiseWindow() = 0;

protected:
    ~SceneHost() = default;
};

// SceneHost over an Application.
class ApplicationSceneHost final : public SceneHost {
public:
    explicit ApplicationSceneHost(Application* application) : application(application) {}

    EventManager* eventManager() const override;
    VirtualFileSystem& fileSystem() const override;
    std::uint32_t windowWidth() const override;
    std::uint32_t windowHeight() const override;
    float pixelRatio() const override;
    FontManager* fontManager() const override;
    void setSystemCursor(int index) override;
    void raiseWindow() override;

    Application* application;
};

class Scene : public EventListener {
public:
    // The scene of an application, owned by it.
    explicit Scene(Application* application);
    // A scene on another host (application stays null), owned by owner.
    Scene(SceneHost& host, ostrel::Owner* owner);
    ~Scene() override;

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // With preload the asset is loaded at once, both parts, and not registered by
    // name; without, it is registered under the name and loaded with the others
    // when the scene loads. Returns the asset.
    virtual Asset* addAsset(Asset* asset, std::string_view fileName, bool preload);
    // The font asset registered under the name when there is one; otherwise a new
    // FontAsset of that height at the host's pixel ratio, owned by the asset
    // manager, passed to addAsset. Null, with an error logged, when the name is
    // registered for an asset that is not a font.
    virtual FontAsset* addFontAsset(std::string_view fileName, std::uint32_t height, bool preload);
    // A new material owned by the asset manager.
    virtual Material* addMaterial();
    // addMaterial, blended transparent, without culling and depth writes.
    virtual Material* addHUDMaterial();
    // A new entity of the world (spatial layer), under the parent when given.
    virtual Entity* addEntity(Entity* parent = nullptr);
    // Puts the entity into the world's list (once), or takes it out; recursive
    // does the same for every child, depth first. An entity attached here leaves
    // the list when it is deleted.
    virtual void attachEntity(Entity* entity, bool recursive);
    virtual void detachEntity(Entity* entity, bool recursive);
    // A new overlay entity (foreground layer, drawn in window pixels).
    virtual Entity* addHUDEntity(Entity* parent = nullptr);
    // A new camera of the world; with a parent its matrices follow at once.
    virtual Camera* addCamera(Entity* parent = nullptr);
    virtual Light* addLight(std::int32_t type, Entity* parent = nullptr);
    // A new decal entity drawn with the unit box.
    virtual Entity* addDecal(Entity* parent = nullptr);
    // A new storage of that file in the per-user folder, owned by the scene and
    // loaded at once; saved only when the caller asks.
    virtual PersistentStorage* addPersistentStorage(std::string_view fileName);
    // Calls callback once, seconds from now in scene updates (standing still
    // while paused); returns the tween that carries it.
    virtual Tween* addDelayedCall(double seconds, TweenCallback callback);

    // Hooks, empty here.
    virtual void beforeLoad() {}
    virtual void onLoading(Time /*t*/, float /*progress*/) {}
    virtual void afterLoad() {}
    virtual void onUpdate(Time /*t*/) {}
    virtual void afterUpdate(Time /*t*/) {}
    virtual void onPausedUpdate(Time /*t*/) {}
    virtual void onActivate() {}
    virtual void afterRender() {}

    // One fixed update of the scene's life (see the top of this file).
    virtual void update(Time t);

    SceneHost& host() const { return *host_; }

    // Null for a scene made on another host.
    Application* application = nullptr;
    AssetManager* assetManager = nullptr;
    World* world = nullptr;
    Environment* environment = nullptr;
    // The drawable of decals: a box of half-size (1, 1, 1).
    ShapeBox* unitBox = nullptr;
    // The stages of the life; written by update only.
    bool loadingStarted = false;
    bool loading = false;
    bool loaded = false;
    bool ready = false;
    bool inputEnabled = true;
    bool paused = false;
    // The scene's widgets; owned by the scene (releasing the asset manager's
    // assets leaves it in place).
    UIManager* uiManager = nullptr;
    // Invisible, owned by the scene and in no world; its tweens are the delayed calls.
    Entity* timerEntity = nullptr;

private:
    void create();

    ApplicationSceneHost applicationHost_{nullptr};
    SceneHost* host_;
    // What the widget manager reads from the scene.
    UIHost* uiHost_ = nullptr;
};

}  // namespace corvale
