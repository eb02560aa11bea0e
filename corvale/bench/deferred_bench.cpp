// One frame of the deferred renderer: 1,000 boxes in a 25 × 40 grid in front
// of the camera, each with its own single-sided material, under a sun, on a
// small view so that the per-draw work of the passes shows rather than the
// rasteriser's. "mirrored" draws the same frame with every third box mirrored
// (scale -1 on x), "plain" with none, so that the ratio shows what mirrored
// draws cost. Each frame ends with glFinish. Run with SDL_VIDEODRIVER=offscreen.

#include <corvale/core/application_globals.h>
#include <corvale/core/gl_loader.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/world.h>
#include <corvale/render/deferred.h>

#include <ostrel/platform/process.h>

#include "../../ostrel/bench/ratio_report.h"
#include "offscreen_context.h"

#include <filesystem>
#include <vector>

namespace {

using namespace corvale;
using ostrel::Color4f;
using ostrel::Vector3f;

constexpr int viewWidth = 160;
constexpr int viewHeight = 90;
constexpr int entityCount = 1000;

struct Frame {
    Frame() {
        // The data folder staged next to the program.
        vfs.mountDirectory(std::filesystem::path(ostrel::platform::executablePath()).parent_path().string());
        application::setGlobalVFS(&vfs);
        world = new World(&root);
        environment = new Environment(&root);
        auto* camera = new Camera(world);
        renderer = new DeferredRenderer(&host, &root);
        renderer->setActiveCamera(camera);
        renderer->showWorld(world, environment);
        renderer->setOcclusionEnabled(false);
        auto* sun = new Light(world);
        sun->type = Light::sunType;
        sun->setRotation(-30.0f, 30.0f, 0.0f);
        environment->sun = sun;
        auto* box = new ShapeBox(Vector3f(0.2f, 0.2f, 0.2f), &root);
        for (int i = 0; i < entityCount; ++i) {
            auto* material = new Material(&root);
            material->baseColorFactor = Color4f(0.2f + 0.0005f * static_cast<float>(i), 0.5f, 0.8f, 1.0f);
            auto* entity = new Entity(world);
            entity->drawable = box;
            entity->material = material;
            entity->position = Vector3f(static_cast<float>(i % 40) * 0.5f - 10.0f,
                                        static_cast<float>(i / 40) * 0.5f - 6.0f, -15.0f);
            boxes.push_back(entity);
        }
        // The first frames compile the programs and make the shadow map.
        for (const bool third : {false, true}) {
            mirror(third);
            renderer->render();
            gl.glFinish();
        }
    }
    ~Frame() { root.clearOwnedObjects(); }

    // Every third box scaled -1 on x (or none), then one update.
    void mirror(bool third) {
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->scale = Vector3f(third && i % 3 == 0 ? -1.0f : 1.0f, 1.0f, 1.0f);
        for (std::size_t i = 0; i < world->entities.length(); ++i) world->entities[i]->update(Time{0.0, 0.0});
        renderer->update(Time{1.0 / 60.0, 0.0});
    }

    bench::FixedRenderHost host{viewWidth, viewHeight};
    VirtualFileSystem vfs;
    ostrel::Owner root{nullptr};
    World* world;
    Environment* environment;
    DeferredRenderer* renderer;
    std::vector<Entity*> boxes;
};

Frame* frame = nullptr;

void run(benchmark::State& state, bool mirrored) {
    frame->mirror(mirrored);
    for (auto _ : state) {
        frame->renderer->render();
        gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * entityCount);
}

void DeferredFrame_Plain(benchmark::State& state) {
    run(state, false);
}
void DeferredFrame_Mirrored(benchmark::State& state) {
    run(state, true);
}

BENCHMARK(DeferredFrame_Plain)->Name("DeferredFrame/plain")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DeferredFrame_Mirrored)->Name("DeferredFrame/mirrored")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!corvale::bench::makeOffscreenContext("deferred bench", viewWidth, viewHeight)) return 1;
    frame = new Frame;
    const int result = ostrel::bench::runWithRatios(argc, argv);
    delete frame;
    return result;
}
