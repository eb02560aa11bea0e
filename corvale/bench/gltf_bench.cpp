// The glTF reader's thread-safe part on a chain of nodes, each the only child
// of the one before ([{"children":[1]}, {"children":[2]}, …, {}]), against the
// same nodes without links (what the links add) and against RapidJSON parsing
// the chain's text (the least any reader of the file must do). Linking must
// grow with the count, not its square: the ratio to the unlinked nodes stays
// flat from 2,000 to 32,000 nodes.
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/resource/gltf/gltf.h>

#include "../../ostrel/bench/ratio_report.h"

#include <ostrel/memory/memory.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <map>
#include <utility>
#include <span>
#include <string>

namespace {

// The nodes of a chain, or the same nodes with no links between them.
const std::string& nodes(std::int64_t count, bool linked) {
    static std::map<std::pair<std::int64_t, bool>, std::string> made;
    std::string& text = made[{count, linked}];
    if (!text.empty()) return text;
    text = "{\"nodes\": [";
    for (std::int64_t i = 0; i < count; ++i) {
        if (i > 0) text += ",";
        text += linked && i + 1 < count ? "{\"children\":[" + std::to_string(i + 1) + "]}" : "{}";
    }
    text += "]}";
    return text;
}

void load(benchmark::State& state, bool linked) {
    corvale::logger::enabled = false;  // the chain is cut every 257 nodes, with an error each time
    const std::string& text = nodes(state.range(0), linked);
    corvale::VirtualFileSystem vfs;
    corvale::AssetManager manager(nullptr, vfs, nullptr);
    for (auto _ : state) {
        auto* asset = ostrel::memory::New<corvale::GLTFAsset>(nullptr);
        ostrel::ArrayStream input(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        asset->loadThreadSafePart("chain.gltf", input, vfs, manager);
        state.PauseTiming();
        const bool loaded = asset->nodes.size() == static_cast<std::size_t>(state.range(0));
        ostrel::memory::Delete(asset);
        state.ResumeTiming();
        if (!loaded) return state.SkipWithError("the nodes did not load");
    }
    state.SetComplexityN(state.range(0));
}

void loadChain(benchmark::State& state) {
    load(state, true);
}

void loadUnlinked(benchmark::State& state) {
    load(state, false);
}

void parseChain(benchmark::State& state) {
    const std::string& text = nodes(state.range(0), true);
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(loadChain)
    ->Name("LoadNodeChain/gltf")
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(32000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(loadUnlinked)
    ->Name("LoadNodeChain/gltf-unlinked")
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(32000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(parseChain)
    ->Name("LoadNodeChain/rapidjson")
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(32000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

int main(int argc, char** argv) {
    return ostrel::bench::runWithRatios(argc, argv);
}
