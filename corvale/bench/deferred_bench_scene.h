#pragma once
// A deferred renderer over an empty world for the GL benchmarks: the data
// folder staged next to the program mounted as the global file system, the
// camera at the origin looking down -z. Every object belongs to root and is
// released, while the context is still up, when the scene is deleted.

#include <corvale/core/application_globals.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/world.h>
#include <corvale/render/deferred.h>

#include <ostrel/platform/process.h>

#include "offscreen_context.h"

#include <cstdint>
#include <filesystem>

namespace corvale::bench {

struct DeferredBenchScene {
    DeferredBenchScene(std::uint32_t width, std::uint32_t height) : host(width, height) {
        vfs.mountDirectory(std::filesystem::path(ostrel::platform::executablePath()).parent_path().string());
        application::setGlobalVFS(&vfs);
        world = new World(&root);
        environment = new Environment(&root);
        camera = new Camera(world);
        renderer = new DeferredRenderer(&host, &root);
        renderer->setActiveCamera(camera);
        renderer->showWorld(world, environment);
    }
    ~DeferredBenchScene() { root.clearOwnedObjects(); }

    FixedRenderHost host;
    VirtualFileSystem vfs;
    ostrel::Owner root{nullptr};
    World* world;
    Environment* environment;
    Camera* camera;
    DeferredRenderer* renderer;
};

}  // namespace corvale::bench
