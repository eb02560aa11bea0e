// Taking a shown glTF model of 10,000 nodes out of a world that also holds 0,
// 10,000 or 100,000 entities of its own (added before the model, as a level
// is loaded before the models placed in it): removeFromWorld must cost what
// the model holds, so its time stays flat across the three worlds. Against a
// std::vector of the same entities from which the model's are erased in one
// std::erase_if pass over a hash set of them, the way a list of one's own
// would drop them.
//
// Each iteration shows the model (addToWorld, not timed) and removes it.

#include <corvale/core/vfs.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/world.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/gltf/gltf.h>

#include <ostrel/core/stream.h>
#include <ostrel/memory/memory.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "../../ostrel/bench/ratio_report.h"

namespace {

using namespace corvale;

constexpr int modelNodes = 10000;

// A model of modelNodes nodes, loaded once (the thread-safe part holds every entity).
GLTFAsset& model() {
    static GLTFAsset* const asset = [] {
        std::string text = "{\"nodes\": [";
        for (int i = 0; i < modelNodes; ++i) text += i == 0 ? "{}" : ",{}";
        text += "]}";
        static VirtualFileSystem vfs;
        static AssetManager manager(nullptr, vfs, nullptr);
        auto* made = ostrel::memory::New<GLTFAsset>(nullptr);
        ostrel::ArrayStream input(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        made->loadThreadSafePart("model.gltf", input, vfs, manager);
        return made;
    }();
    return *asset;
}

void RemoveFromWorld_corvale(benchmark::State& state) {
    GLTFAsset& asset = model();
    World world(nullptr);
    for (std::int64_t i = 0; i < state.range(0); ++i) world.addEntity();
    for (auto _ : state) {
        state.PauseTiming();
        asset.addToWorld(world);
        state.ResumeTiming();
        asset.removeFromWorld(world);
    }
    if (world.length() != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("the model was not removed whole");
}

void RemoveFromWorld_vector(benchmark::State& state) {
    GLTFAsset& asset = model();
    World owner(nullptr);
    std::vector<Entity*> list;
    for (std::int64_t i = 0; i < state.range(0); ++i) list.push_back(owner.addEntity());
    std::vector<Entity*> shown{asset.rootEntity};
    for (GLTFNode* node : asset.nodes) shown.push_back(node->entity);
    for (auto _ : state) {
        state.PauseTiming();
        list.insert(list.end(), shown.begin(), shown.end());
        state.ResumeTiming();
        const std::unordered_set<const Entity*> drop(shown.begin(), shown.end());
        std::erase_if(list, [&](const Entity* e) { return drop.contains(e); });
        benchmark::DoNotOptimize(list.data());
    }
    if (list.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("not removed whole");
}

}  // namespace

int main(int argc, char** argv) {
    for (const auto& [name, run] : {std::pair{"RemoveFromWorld/corvale", &RemoveFromWorld_corvale},
                                    std::pair{"RemoveFromWorld/vector", &RemoveFromWorld_vector}}) {
        benchmark::RegisterBenchmark(name, run)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
    }
    return ostrel::bench::runWithRatios(argc, argv);
}
