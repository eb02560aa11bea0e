/*
 * Implements the scene's hosts, construction, factory methods and per-update stepping.
 * ApplicationSceneHost answers each query from the Application's fields, and SceneUIHost passes
 * the widget manager's requests on to the scene and its host. Both constructors end in create,
 * which builds the owned objects with the scene as their owner. update keeps the life's stage in
 * the loadingStarted, loading and loaded flags and returns after each change, so each call does
 * one stage.
 */
#include <corvale/resource/scene.h>

#include <corvale/core/application.h>
#include <corvale/core/logger.h>
#include <corvale/core/persistent.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/world.h>
#include <corvale/resource/asset.h>
#include <corvale/text/fontasset.h>
#include <corvale/ui/uimanager.h>

#include <ostrel/memory/memory.h>

namespace corvale {

EventManager* ApplicationSceneHost::eventManager() const {
    return application->events;
}

VirtualFileSystem& ApplicationSceneHost::fileSystem() const {
    return *application->vfs;
}

std::uint32_t ApplicationSceneHost::windowWidth() const {
    return application->width;
}

std::uint32_t ApplicationSceneHost::windowHeight() const {
    return application->height;
}

float ApplicationSceneHost::pixelRatio() const {
    return application->pixelRatio;
}

FontManager* ApplicationSceneHost::fontManager() const {
    return application->fontManager;
}

void ApplicationSceneHost::setSystemCursor(int index) {
    application->setSystemCursor(index);
}

// Both the window and the loaded SDL entry point may be missing; either way the call does nothing.
void ApplicationSceneHost::raiseWindow() {
    if (application->window != nullptr && sdl.SDL_RaiseWindow != nullptr)
        sdl.SDL_RaiseWindow(application->window);
}

namespace {

// The widget manager's view of its scene and the scene's host.
class SceneUIHost final : public UIHost {
public:
    explicit SceneUIHost(Scene& scene) : scene_(scene) {}
    virtual ~SceneUIHost() = default;

    EventManager* eventManager() override { return scene_.eventManager(); }
    World* world() override { return scene_.world; }
    Material* addMaterial() override { return scene_.addMaterial(); }
    Entity* addHUDEntity(Entity* parent) override { return scene_.addHUDEntity(parent); }
    FontManager* fontManager() override { return scene_.host().fontManager(); }
    float pixelRatio() override { return scene_.host().pixelRatio(); }
    int windowWidth() override { return static_cast<int>(scene_.host().windowWidth()); }
    int windowHeight() override { return static_cast<int>(scene_.host().windowHeight()); }
    void setSystemCursor(std::int32_t cursor) override { scene_.host().setSystemCursor(cursor); }

private:
    Scene& scene_;
};

}  // namespace

// applicationHost_ is declared before host_, so it is built before host_ takes its address, and
// create can already read the host.
Scene::Scene(Application* application)
    : EventListener(application->events, application),
      application(application),
      applicationHost_(application),
      host_(&applicationHost_) {
    create();
}

// applicationHost_ keeps a null application here; the caller's host must outlive the scene, since
// create and update read it.
Scene::Scene(SceneHost& host, ostrel::Owner* owner)
    : EventListener(host.eventManager(), owner), host_(&host) {
    create();
}

void Scene::create() {
    // Registration order is deletion order: the asset manager goes first, so its
    // loader thread has ended before anything else of the scene is deleted, and
    // the entities go after the materials they point at (they never read them
    // when deleted).
    assetManager = ostrel::memory::New<AssetManager>(eventManager(), host_->fileSystem(), this);
    // The widget manager takes this host when it is built, so the host comes first; it gets no
    // owner and is deleted by hand in the destructor.
    uiHost_ = ostrel::memory::New<SceneUIHost>(*this);
    uiManager = ostrel::memory::New<UIManager>(uiHost_, this);
    world = ostrel::memory::New<World>(this);
    environment = ostrel::memory::New<Environment>(this);
    unitBox = ostrel::memory::New<ShapeBox>(ostrel::Vector3f(1.0f, 1.0f, 1.0f), this);
    // Built directly rather than through the world, so the world's walk in update never reaches it
    // and update calls it once on its own.
    timerEntity = ostrel::memory::New<Entity>(this);
    timerEntity->visible = false;
}

Scene::~Scene() {
    // Everything the scene owns goes while the scene's own fields (its host among
    // them) are still alive.
    clearOwnedObjects();
    // Runs after clearOwnedObjects, so the widget manager that holds this host is gone first; the
    // cast matches the type it was made with.
    ostrel::memory::Delete(static_cast<SceneUIHost*>(uiHost_));
}

Asset* Scene::addAsset(Asset* asset, std::string_view fileName, bool preload) {
    if (preload) return assetManager->loadAssetNow(asset, fileName);
    return assetManager->addAsset(asset, fileName);
}

FontAsset* Scene::addFontAsset(std::string_view fileName, std::uint32_t height, bool preload) {
    // The name is looked up first, so a font asked for at height 32 after one at 24 under the same
    // file returns the 24 one.
    if (Asset* existing = assetManager->getAsset(fileName)) {
        auto* font = dynamic_cast<FontAsset*>(existing);
        if (font == nullptr) logger::logError("Asset \"", fileName, "\" is not a font");
        return font;
    }
    auto* font = ostrel::memory::New<FontAsset>(height, host_->pixelRatio(), assetManager);
    addAsset(font, fileName, preload);
    return font;
}

Material* Scene::addMaterial() {
    return ostrel::memory::New<Material>(assetManager);
}

Material* Scene::addHUDMaterial() {
    Material* material = addMaterial();
    material->blendMode = BlendMode::Transparent;
    material->useCulling = false;
    material->depthWrite = false;
    return material;
}

Entity* Scene::addEntity(Entity* parent) {
    return world->addEntity(parent);
}

// A linear scan of the world's list keeps an entity from being added twice; a recursive attach
// repeats the scan for every descendant.
void Scene::attachEntity(Entity* entity, bool recursive) {
    bool listed = false;
    for (Entity* e : world->entities) {
        if (e == entity) {
            listed = true;
            break;
        }
    }
    if (!listed) world->add(entity);
    if (recursive) {
        for (Entity* child : entity->children) attachEntity(child, true);
    }
}

void Scene::detachEntity(Entity* entity, bool recursive) {
    // Unlike attach, nothing is checked before removal.
    world->remove(entity);
    if (recursive) {
        for (Entity* child : entity->children) detachEntity(child, true);
    }
}

Entity* Scene::addHUDEntity(Entity* parent) {
    Entity* entity = world->addEntity(parent);
    entity->layer = Entity::foregroundLayer;
    return entity;
}

Camera* Scene::addCamera(Entity* parent) {
    auto* camera = ostrel::memory::New<Camera>(world);
    if (parent != nullptr) {
        camera->setParent(parent);
        camera->updateTransformationBottomUp();
    }
    return camera;
}

Light* Scene::addLight(std::int32_t type, Entity* parent) {
    auto* light = ostrel::memory::New<Light>(world);
    light->type = type;
    if (parent != nullptr) light->setParent(parent);
    return light;
}

Entity* Scene::addDecal(Entity* parent) {
    Entity* entity = world->addEntity(parent);
    entity->decal = true;
    // Every decal shares the scene's one unit box as its drawable.
    entity->drawable = unitBox;
    return entity;
}

PersistentStorage* Scene::addPersistentStorage(std::string_view fileName) {
    return ostrel::memory::New<PersistentStorage>(host_->fileSystem(), fileName, this);
}

Tween* Scene::addDelayedCall(double seconds, TweenCallback callback) {
    Tween* tween = timerEntity->newTween();
    *tween = Tween{};
    tween->type = TweenType::timer;
    tween->active = true;
    tween->playing = true;
    tween->entity = timerEntity;
    tween->duration = seconds;
    tween->onComplete = callback;
    return tween;
}

void Scene::update(Time t) {
    // Placed before the pause check, so event processing runs on every update, paused and loading
    // ones included.
    processEvents(inputEnabled && loaded);
    if (paused) {
        onPausedUpdate(t);
        return;
    }
    // Each stage returns, e.g. update 1 starts the thread, update 2 polls it; if it has finished,
    // update 3 completes loading and update 4 is the first to reach onUpdate.
    if (!loadingStarted) {
        loadingStarted = true;
        beforeLoad();
        loading = true;
        assetManager->startLoading();
        return;
    }
    if (loading) {
        // The loader thread writes the percentage, hence the atomic load.
        onLoading(t, assetManager->loadingPercentage.load());
        loading = assetManager->isLoading();
        return;
    }
    if (!loaded) {
        // A failed asset is logged by the manager and stays unloaded; the scene runs.
        assetManager->loadAllThreadUnsafeParts();
        loaded = true;
        afterLoad();
        onLoading(t, 1.0f);
        host_->raiseWindow();
        // Set only after afterLoad and the final onLoading have run.
        ready = true;
        return;
    }
    // Delayed calls run before the widgets and onUpdate within the same update.
    timerEntity->update(t);
    uiManager->update(t);
    onUpdate(t);
    world->forEach([&](Entity& entity) { entity.update(t); });
    afterUpdate(t);
}

}  // namespace corvale
