// The JSON reader against RapidJSON and nlohmann-json on a generated glTF-like
// document of about 3 MB: nodes with names and transforms, accessors, meshes with
// attribute objects, long arrays of numbers. All build a full tree; RapidJSON and
// nlohmann copy their strings, ours keeps views. Every iteration parses the text
// afresh and releases the tree, and each runs for at least two seconds, so the
// times are of many cold parses.

#include <ostrel/serialization/json.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include <cstdio>
#include <random>
#include <string>

#include "ratio_report.h"

namespace {

// A quarter integers, the rest decimals of up to six digits.
std::string number(std::mt19937& rng) {
    const double v = std::uniform_real_distribution<double>(-1000.0, 1000.0)(rng);
    if (rng() % 4 == 0) return std::to_string(static_cast<int>(v));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

// About `nodes` nodes, as many accessors and a mesh per eight nodes.
std::string gltfLike(int nodes) {
    std::mt19937 rng(3);
    std::string s = "{\n  \"asset\": {\"version\": \"2.0\", \"generator\": \"bench\"},\n  \"nodes\": [\n";
    for (int i = 0; i < nodes; ++i) {
        s += "    {\"name\": \"node_" + std::to_string(i) + "\", \"mesh\": " + std::to_string(i / 8) +
             ", \"translation\": [" + number(rng) + ", " + number(rng) + ", " + number(rng) +
             "], \"rotation\": [" + number(rng) + ", " + number(rng) + ", " + number(rng) + ", " +
             number(rng) + "], \"children\": [" + std::to_string((i * 7) % nodes) + ", " +
             std::to_string((i * 13) % nodes) + "]}";
        s += i + 1 < nodes ? ",\n" : "\n";
    }
    s += "  ],\n  \"accessors\": [\n";
    for (int i = 0; i < nodes; ++i) {
        s += "    {\"bufferView\": " + std::to_string(i) +
             ", \"componentType\": 5126, \"count\": " + std::to_string(rng() % 65536) +
             ", \"type\": \"VEC3\", \"normalized\": false, \"min\": [" + number(rng) + ", " + number(rng) +
             ", " + number(rng) + "], \"max\": [" + number(rng) + ", " + number(rng) + ", " + number(rng) +
             "]}";
        s += i + 1 < nodes ? ",\n" : "\n";
    }
    s += "  ],\n  \"meshes\": [\n";
    for (int i = 0; i < nodes / 8; ++i) {
        s += "    {\"primitives\": [{\"attributes\": {\"POSITION\": " + std::to_string(i) +
             ", \"NORMAL\": " + std::to_string(i + 1) + ", \"TEXCOORD_0\": " + std::to_string(i + 2) +
             "}, \"indices\": " + std::to_string(i + 3) + ", \"mode\": 4}], \"weights\": [";
        for (int k = 0; k < 32; ++k) s += (k ? ", " : "") + number(rng);
        s += "]}";
        s += i + 1 < nodes / 8 ? ",\n" : "\n";
    }
    s += "  ]\n}\n";
    return s;
}

const std::string& document() {
    static const std::string text = gltfLike(8000);
    return text;
}

void parseOurs(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        ostrel::JSONDocument parsed(text);
        if (!parsed.isValid) state.SkipWithError("not valid");
        benchmark::DoNotOptimize(parsed.root.members);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parseRapidJSON(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        rapidjson::Document parsed;
        parsed.Parse(text.data(), text.size());
        if (parsed.HasParseError()) state.SkipWithError("not valid");
        benchmark::DoNotOptimize(parsed.MemberCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parseNlohmann(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_discarded()) state.SkipWithError("not valid");
        benchmark::DoNotOptimize(parsed.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("parse/JSONDocument", parseOurs)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("parse/RapidJSON", parseRapidJSON)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("parse/nlohmann", parseNlohmann)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    return ostrel::bench::runWithRatios(argc, argv);
}
