#pragma once
// A deferred renderer over an empty world for GL tests: the camera at the
// origin looking down -z, no ambient light, no fog, occlusion off. Every
// object belongs to the owner given.

#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/world.h>
#include <corvale/render/deferred.h>

#include <ostrel/image/color.h>

namespace corvale::testsupport {

// One frame as a game's loop makes it: every entity of the world updated
// (matrices), then the renderer updated and drawn.
inline void drawFrame(World& world, Renderer& renderer) {
    for (std::size_t i = 0; i < world.entities.length(); ++i) world.entities[i]->update(Time{0.0, 0.0});
    renderer.update(Time{1.0 / 60.0, 0.0});
    renderer.render();
}

struct DeferredScene {
    DeferredScene(const RenderHost& host, ostrel::Owner* owner, const ostrel::Color4f& background)
        : world(new World(owner)),
          environment(new Environment(owner)),
          camera(new Camera(world)),
          renderer(new DeferredRenderer(&host, owner)) {
        environment->backgroundColor = background;
        environment->ambientColor = ostrel::Color4f(0.0f, 0.0f, 0.0f, 1.0f);
        environment->fogStart = environment->fogEnd = 0.0f;  // no fog
        renderer->setActiveCamera(camera);
        renderer->showWorld(world, environment);
        renderer->setOcclusionEnabled(false);
    }

    World* world;
    Environment* environment;
    Camera* camera;
    DeferredRenderer* renderer;
};

}  // namespace corvale::testsupport
