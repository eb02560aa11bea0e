// Reading OBJ files of growing line counts (the thread-safe part: parsing and
// building the meshes, no OpenGL). The time per line ("per_line", in seconds)
// should not grow with the file, and the fitted complexity printed after each
// family should be O(N) with a small RMS.
//
//   groupLines    one position and N nameless "g" lines (a table of one group)
//   groupedFaces  a real model's shape: positions, then a named group of eight
//                 quads every 12 lines, N lines in all
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/resource/obj.h>

#include <ostrel/memory/memory.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string groupLines(std::int64_t lines) {
    std::string text = "v 0 0 0\n";
    for (std::int64_t i = 1; i < lines; ++i) text += "g\n";
    return text;
}

std::string groupedFaces(std::int64_t lines) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\n";
    std::int64_t written = 6;
    for (std::int64_t group = 0; written < lines; ++group) {
        text += "v " + std::to_string(group) + " 0.5 0.25\n";
        text += "v 0.5 " + std::to_string(group) + " 0.75\n";
        text += "vt 0.5 0.5\n";
        text += "g part" + std::to_string(group) + "\n";
        written += 4;
        for (int f = 0; f < 8 && written < lines; ++f, ++written) text += "f 1/1/1 2/1/1 -1/-1/1 -2/1/1\n";
    }
    return text;
}

void load(benchmark::State& state, std::string (*make)(std::int64_t)) {
    corvale::logger::enabled = false;
    const std::string text = make(state.range(0));
    corvale::VirtualFileSystem vfs;
    corvale::AssetManager manager(nullptr, vfs, nullptr);
    for (auto _ : state) {
        ostrel::ArrayStream input(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        auto* asset = ostrel::memory::New<corvale::OBJAsset>(nullptr);
        benchmark::DoNotOptimize(asset->loadThreadSafePart("model.obj", input, vfs, manager));
        ostrel::memory::Delete(asset);
    }
    state.SetComplexityN(state.range(0));
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void loadGroupLines(benchmark::State& state) {
    load(state, groupLines);
}
void loadGroupedFaces(benchmark::State& state) {
    load(state, groupedFaces);
}

BENCHMARK(loadGroupLines)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(loadGroupedFaces)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
