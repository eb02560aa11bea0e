// The deferred renderer's decal and probe passes on an 810×450 view of a
// wall, each pass alone after one full frame has filled the G-buffer:
// "outside", 32 boxes standing on the wall in front of the camera; "inside",
// one box that holds the camera and reaches the wall, covering the whole
// view. Every run ends with glFinish, so the pass is drawn, not only
// submitted. Run with SDL_VIDEODRIVER=offscreen.

#include <corvale/core/gl_loader.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/render/deferredpasses.h>

#include "../../ostrel/bench/ratio_report.h"
#include "deferred_bench_scene.h"
#include "offscreen_context.h"

#include <cstddef>

namespace {

using namespace corvale;
using ostrel::Color4f;
using ostrel::Vector3f;

// The same size is used for the offscreen context in main and for the scene's render host.
constexpr int windowWidth = 810;
constexpr int windowHeight = 450;
constexpr int boxesOutside = 32;

// Passed as the benchmark argument and cast back to a Place in run.
enum Place { outside = 0, inside = 1 };

struct Frame : bench::DeferredBenchScene {
    explicit Frame(Place place) : DeferredBenchScene(windowWidth, windowHeight) {
        // A far plane of 100 keeps the wall, 11 units down -z, well inside the view.
        camera->zFar = 100.0f;
        auto* wallMaterial = new Material(&root);
        wallMaterial->baseColorFactor = Color4f(0.8f, 0.4f, 0.2f, 1.0f);
        auto* wall = new Entity(world);
        wall->drawable = new ShapeBox(Vector3f(40.0f, 40.0f, 1.0f), &root);
        wall->material = wallMaterial;
        wall->position = Vector3f(0.0f, 0.0f, -11.0f);
        wall->opaqueGroup = false;  // static geometry, under the decals

        auto* unitBox = new ShapeBox(Vector3f(1.0f, 1.0f, 1.0f), &root);
        auto* paint = new Material(&root);
        paint->baseColorFactor = Color4f(0.0f, 1.0f, 0.0f, 1.0f);
        auto* glow = new Material(&root);
        glow->emissionFactor = Color4f(0.5f, 0.5f, 0.5f, 1.0f);
        // Each box is either a decal or a probe, never both, and all share one unit box shape.
        const auto add = [&](Material* material, Vector3f position, Vector3f scale, bool decal) {
            auto* entity = new Entity(world);
            entity->drawable = unitBox;
            entity->material = material;
            entity->position = position;
            entity->scale = scale;
            entity->decal = decal;
            entity->probe = !decal;
            entity->probeMargin = 0.5f;
        };
        // Decals (paint) are added first and probes (glow) second, so either place has both kinds,
        // each pass drawing only its own.
        for (const bool decal : {true, false}) {
            if (place == inside) {
                add(decal ? paint : glow, Vector3f(0.0f, 0.0f, -5.0f), Vector3f(20.0f, 20.0f, 6.0f), decal);
                continue;
            }
            // Eight columns by four rows: x runs from -7 to 7 and y from -3 to 3 in steps of 2.
            // For example, i = 9 gives x = -5, y = -1.
            for (int i = 0; i < boxesOutside; ++i) {
                const float x = -7.0f + 2.0f * static_cast<float>(i % 8);
                const float y = -3.0f + 2.0f * static_cast<float>(i / 8);
                add(decal ? paint : glow, Vector3f(x, y, -10.0f), Vector3f(0.8f, 0.8f, 0.8f), decal);
            }
        }
        // Entities are updated before the renderer, and one full frame is drawn and finished, so
        // the G-buffer holds the wall before any single pass is timed.
        for (std::size_t i = 0; i < world->entities.length(); ++i)
            world->entities[i]->update(Time{0.0, 0.0});
        renderer->update(Time{1.0 / 60.0, 0.0});
        renderer->render();
        gl.glFinish();
    }
};

// The scene is built outside the timed loop, once per benchmark. Each iteration then draws only
// the chosen pass over the G-buffer left by that first frame.
void run(benchmark::State& state, RenderPass* (*pass)(DeferredRenderer&)) {
    Frame frame(static_cast<Place>(state.range(0)));
    RenderPass* p = pass(*frame.renderer);
    for (auto _ : state) {
        p->render();
        gl.glFinish();
    }
}

void DecalPass(benchmark::State& state) {
    // Captureless lambdas convert to the plain function pointer that run takes.
    run(state, [](DeferredRenderer& r) -> RenderPass* { return r.passDecals; });
}
void ProbePass(benchmark::State& state) {
    run(state, [](DeferredRenderer& r) -> RenderPass* { return r.passProbes; });
}

BENCHMARK(DecalPass)->Name("DecalPass/outside")->Arg(outside)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DecalPass)->Name("DecalPass/inside")->Arg(inside)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ProbePass)->Name("ProbePass/outside")->Arg(outside)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ProbePass)->Name("ProbePass/inside")->Arg(inside)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // A context must exist before any Frame is made; without one the program ends with 1 before
    // running a benchmark.
    if (!corvale::bench::makeOffscreenContext("decal and probe bench", windowWidth, windowHeight)) return 1;
    return ostrel::bench::runWithRatios(argc, argv);
}
