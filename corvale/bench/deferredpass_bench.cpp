// Single passes of the deferred renderer on a 810 × 450 view, each ending with
// glFinish so that the pass is submitted and drawn: the light pass with a
// scattering sphere light seen from outside its volume, from the shell
// between the light's sphere and its volume mesh and from inside; the
// ambient-occlusion pass over a floor seen at a slant; the geometry pass
// drawing 200 billboards. Run with SDL_VIDEODRIVER=offscreen.

#include <corvale/core/application_globals.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/billboard.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/world.h>
#include <corvale/render/deferred.h>
#include <corvale/render/deferredpasses.h>

#include <ostrel/platform/process.h>

#include "../../ostrel/bench/ratio_report.h"
#include "../tests/support/deferred_scene.h"
#include "offscreen_context.h"

#include <filesystem>

namespace {

using namespace corvale;
using ostrel::Color4f;
using ostrel::Vector3f;

constexpr int windowWidth = 810;
constexpr int windowHeight = 450;
constexpr int billboardCount = 200;

struct PassScene {
    PassScene() {
        // The data folder staged next to the program.
        vfs.mountDirectory(std::filesystem::path(ostrel::platform::executablePath()).parent_path().string());
        application::setGlobalVFS(&vfs);
        const testsupport::DeferredScene made(host, &root, Color4f(0.0f, 0.0f, 0.0f, 1.0f));
        world = made.world;
        camera = made.camera;
        renderer = made.renderer;
        renderer->setOcclusionEnabled(true);
        renderer->passLight->scatteringEnabled = true;

        auto* material = new Material(&root);
        material->baseColorFactor = Color4f(0.8f, 0.7f, 0.6f, 1.0f);
        auto* floor = new Entity(world);
        floor->drawable = new ShapeBox(Vector3f(100.0f, 0.5f, 100.0f), &root);
        floor->material = material;
        floor->position = Vector3f(0.0f, -0.5f, 0.0f);
        auto* billboard = new Billboard(&root);
        for (int i = 0; i < billboardCount; ++i) {
            auto* entity = new Entity(world);
            entity->drawable = billboard;
            entity->material = material;
            entity->position =
                Vector3f(static_cast<float>(i % 20) - 10.0f, 0.5f, -static_cast<float>(i / 20));
            entity->scale = Vector3f(0.6f, 0.6f, 0.6f);
        }
        light = new Light(world);
        light->type = Light::areaType;
        light->position = Vector3f(0.0f, 1.0f, -4.0f);
        light->volumeRadius = 3.0f;
        light->scatteringEnabled = true;
    }
    ~PassScene() { root.clearOwnedObjects(); }

    // The camera at a distance from the light along +z, pitched down 30°, and one whole frame.
    void frameFrom(float distance) {
        camera->position = light->position + Vector3f(0.0f, 0.0f, distance);
        camera->setRotation(-30.0f, 0.0f, 0.0f);
        for (std::size_t i = 0; i < world->entities.length(); ++i) world->entities[i]->update(Time{0.0, 0.0});
        renderer->update(Time{1.0 / 60.0, 0.0});
        renderer->render();
        gl.glFinish();
    }

    bench::FixedRenderHost host{windowWidth, windowHeight};
    VirtualFileSystem vfs;
    ostrel::Owner root{nullptr};
    World* world;
    Camera* camera;
    DeferredRenderer* renderer;
    Light* light;
};

PassScene* scene = nullptr;

// Out of line, so that an instruction counter (callgrind's --toggle-collect)
// can count the timed pass alone.
[[gnu::noinline]] void drawPass(RenderPass* pass) {
    pass->render();
    gl.glFinish();
}

void runPass(benchmark::State& state, RenderPass* pass, float distance) {
    scene->frameFrom(distance);
    for (auto _ : state) drawPass(pass);
}

void DeferredLight_outside(benchmark::State& state) {
    runPass(state, scene->renderer->passLight, 6.0f);
}
void DeferredLight_shell(benchmark::State& state) {
    runPass(state, scene->renderer->passLight, 3.08f);
}
void DeferredLight_inside(benchmark::State& state) {
    runPass(state, scene->renderer->passLight, 1.5f);
}
void DeferredOcclusion(benchmark::State& state) {
    runPass(state, scene->renderer->passOcclusion, 6.0f);
}
void DeferredGeometry_billboards(benchmark::State& state) {
    runPass(state, scene->renderer->passDynamicGeometry, 6.0f);
    state.SetItemsProcessed(state.iterations() * billboardCount);
}

BENCHMARK(DeferredLight_outside)->Name("LightPass/outside")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DeferredLight_shell)->Name("LightPass/shell")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DeferredLight_inside)->Name("LightPass/inside")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DeferredOcclusion)->Name("OcclusionPass/floor")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DeferredGeometry_billboards)
    ->Name("GeometryPass/billboards")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!corvale::bench::makeOffscreenContext("deferred bench", windowWidth, windowHeight)) return 1;
    scene = new PassScene;
    const int result = ostrel::bench::runWithRatios(argc, argv);
    delete scene;
    return result;
}
