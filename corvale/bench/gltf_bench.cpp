// The glTF reader's thread-safe part on a chain of nodes, each the only child
// of the one before ([{"children":[1]}, {"children":[2]}, …, {}]), against the
// same nodes without links (what the links add) and against RapidJSON parsing
// the chain's text (the least any reader of the file must do). Linking must
// grow with the count, not its square: the ratio to the unlinked nodes stays
// flat from 2,000 to 32,000 nodes.
//
// And on a mesh: a grid of n × n vertices (positions, normals, texture
// coordinates, int indices) in one Base64 buffer, as it stands in a file and
// with its positions in a sparse block that moves every eighth vertex, against
// RapidJSON parsing the same text. The accessors are checked and the indices
// read against the vertices while the model loads.
//
// And the animation side, each at sizes that show its growth (linear: the time
// per element stays flat): making a pose of a skeleton of n joints and of a
// chain of n nodes, every one a joint (the loader cuts the chain every 257
// nodes); loading n channels whose samplers' key times are not finite, against
// as many with valid times; one update of a blended pose of n joints halfway
// through a blend (both animations key every joint's translation and rotation).
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/resource/gltf/animation.h>
#include <corvale/resource/gltf/gltf.h>

#include "../../ostrel/bench/ratio_report.h"
#include "../tests/support/gltf_writer.h"

#include <ostrel/memory/memory.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

// The thread-safe part on the text once per iteration; `loaded` checks each
// model outside the timing.
template <class Check>
void loadEach(benchmark::State& state, const std::string& text, Check loaded) {
    corvale::VirtualFileSystem vfs;
    corvale::AssetManager manager(nullptr, vfs, nullptr);
    for (auto _ : state) {
        auto* asset = ostrel::memory::New<corvale::GLTFAsset>(nullptr);
        ostrel::ArrayStream input(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        asset->loadThreadSafePart("model.gltf", input, vfs, manager);
        state.PauseTiming();
        const bool ok = loaded(*asset);
        ostrel::memory::Delete(asset);
        state.ResumeTiming();
        if (!ok) return state.SkipWithError("the model did not load");
    }
}

void load(benchmark::State& state, bool linked) {
    corvale::logger::enabled = false;  // the chain is cut every 257 nodes, with an error each time
    loadEach(state, nodes(state.range(0), linked), [&](const corvale::GLTFAsset& asset) {
        return asset.nodes.size() == static_cast<std::size_t>(state.range(0));
    });
    state.SetComplexityN(state.range(0));
}

void loadChain(benchmark::State& state) {
    load(state, true);
}

void loadUnlinked(benchmark::State& state) {
    load(state, false);
}

// RapidJSON parsing the text, the least any reader of the file must do.
void parseEach(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
}

void parseChain(benchmark::State& state) {
    parseEach(state, nodes(state.range(0), true));
    state.SetComplexityN(state.range(0));
}

// A grid of side × side vertices, two triangles per cell; with `sparse` its
// positions are all 0 in the view and every eighth vertex is set by a sparse block.
const std::string& grid(std::int64_t side, bool sparse) {
    static std::map<std::pair<std::int64_t, bool>, std::string> made;
    std::string& text = made[{side, sparse}];
    if (!text.empty()) return text;
    const auto n = static_cast<std::size_t>(side);
    std::vector<float> positions, normals, uvs, moved;
    std::vector<std::uint32_t> indices, movedIndices;
    for (std::size_t y = 0; y < n; ++y) {
        for (std::size_t x = 0; x < n; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const bool set = !sparse || (y * n + x) % 8 == 0;
            positions.insert(positions.end(), {set ? fx : 0.0f, set ? fy : 0.0f, 0.0f});
            if (sparse && set) {
                movedIndices.push_back(static_cast<std::uint32_t>(y * n + x));
                moved.insert(moved.end(), {fx, fy, 1.0f});
            }
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            uvs.insert(uvs.end(), {fx / static_cast<float>(n), fy / static_cast<float>(n)});
            if (x + 1 < n && y + 1 < n) {
                const auto v = static_cast<std::uint32_t>(y * n + x), w = static_cast<std::uint32_t>(n);
                indices.insert(indices.end(), {v, v + 1, v + w + 1, v, v + w + 1, v + w});
            }
        }
    }
    std::vector<std::uint8_t> bytes;
    std::string views;
    auto add = [&](const auto& values) {
        const std::size_t length = values.size() * sizeof(values[0]);
        views += (views.empty() ? "" : ", ") + std::string("{\"buffer\": 0, \"byteOffset\": ") +
                 std::to_string(bytes.size()) + ", \"byteLength\": " + std::to_string(length) + "}";
        const auto* first = reinterpret_cast<const std::uint8_t*>(values.data());
        bytes.insert(bytes.end(), first, first + length);
    };
    add(positions);
    add(normals);
    add(uvs);
    add(indices);
    if (sparse) {
        add(movedIndices);
        add(moved);
    }
    const std::string count = std::to_string(n * n);
    const std::string block = sparse ? R"(, "sparse": {"count": )" + std::to_string(movedIndices.size()) +
                                           R"(, "indices": {"bufferView": 4, "componentType": 5125},
                                           "values": {"bufferView": 5}})"
                                     : "";
    text = R"({"asset": {"version": "2.0"},
      "buffers": [{"uri": "data:application/octet-stream;base64,)" +
           corvale::testsupport::base64Encode(bytes) + R"("}], "bufferViews": [)" + views + R"(],
      "accessors": [{"bufferView": 0, "count": )" +
           count + R"(, "type": "VEC3")" + block + R"(}, {"bufferView": 1, "count": )" + count +
           R"(, "type": "VEC3"}, {"bufferView": 2, "count": )" + count +
           R"(, "type": "VEC2"}, {"bufferView": 3, "componentType": 5125, "count": )" +
           std::to_string(indices.size()) + R"(, "type": "SCALAR"}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}, "indices": 3}]}],
      "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}]})";
    return text;
}

void loadMesh(benchmark::State& state, bool sparse) {
    const std::string& text = grid(state.range(0), sparse);
    loadEach(state, text, [](const corvale::GLTFAsset& asset) {
        return asset.meshes.size() == 1 && asset.meshes[0]->primitives[0]->drawable &&
               asset.accessors[0]->valid;
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void loadGrid(benchmark::State& state) {
    loadMesh(state, false);
}

void loadSparseGrid(benchmark::State& state) {
    loadMesh(state, true);
}

void parseGrid(benchmark::State& state) {
    const std::string& text = grid(state.range(0), false);
    parseEach(state, text);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

// A skeleton of n joints under a root node: joint i hangs from joint (i − 1) / 4
// (a tree of four children per joint), or from joint i − 1 for a chain. The
// skin names every joint; `animations` adds two animations ("a" and "b") that
// key every joint's translation and rotation.
std::string skeleton(std::int64_t count, bool chain, bool animations) {
    const auto n = static_cast<std::size_t>(count);
    std::vector<std::vector<std::size_t>> children(n + 1);
    for (std::size_t i = 1; i < n; ++i) children[1 + (chain ? i - 1 : (i - 1) / 4)].push_back(1 + i);
    children[0].push_back(1);
    std::string nodes, joints;
    for (std::size_t k = 0; k <= n; ++k) {
        std::string list;
        for (const std::size_t c : children[k]) {
            if (!list.empty()) list += ',';
            list += std::to_string(c);
        }
        if (k > 0) nodes += ',';
        nodes += R"({"translation": [0, 1, 0], "children": [)" + list + "]}";
        if (k > 1) joints += ',';
        if (k > 0) joints += std::to_string(k);
    }
    corvale::testsupport::GLTFBuilder b;
    b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, 1})) + R"(, "count": 2, "type": "SCALAR")");
    b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, 0, 0, 1, 0, 0})) +
               R"(, "count": 2, "type": "VEC3")");
    b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, 0, 0, 1, 0, 0, 1, 0})) +
               R"(, "count": 2, "type": "VEC4")");
    std::string rest = R"("nodes": [)" + nodes + R"(], "skins": [{"joints": [)" + joints + "]}]";
    if (animations) {
        std::string channels;
        for (std::size_t k = 1; k <= n; ++k)
            channels += (k == 1 ? "" : ",") + std::string(R"({"sampler": 0, "target": {"node": )") +
                        std::to_string(k) + R"(, "path": "translation"}}, {"sampler": 1, "target": {"node": )" +
                        std::to_string(k) + R"(, "path": "rotation"}})";
        const std::string samplers = R"("samplers": [{"input": 0, "output": 1}, {"input": 0, "output": 2}])";
        rest += R"(, "animations": [{"name": "a", )" + samplers + R"(, "channels": [)" + channels +
                R"(]}, {"name": "b", )" + samplers + R"(, "channels": [)" + channels + "]}]";
    }
    return b.text(rest);
}

// The model of that text, loaded once per size and kept.
corvale::GLTFAsset& loaded(const std::string& text) {
    static corvale::VirtualFileSystem vfs;
    static corvale::AssetManager manager(nullptr, vfs, nullptr);
    static std::map<std::string, corvale::GLTFAsset*> models;
    corvale::GLTFAsset*& model = models[text];
    if (model == nullptr) {
        corvale::logger::enabled = false;
        model = ostrel::memory::New<corvale::GLTFAsset>(&manager);
        ostrel::ArrayStream input(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        model->loadThreadSafePart("model.gltf", input, vfs, manager);
    }
    return *model;
}

void makePose(benchmark::State& state, bool chain) {
    corvale::GLTFAsset& model = loaded(skeleton(state.range(0), chain, false));
    corvale::GLTFSkin* skin = model.skins.at(0);
    if (skin->joints.size() != static_cast<std::size_t>(state.range(0)))
        return state.SkipWithError("the skin did not load");
    for (auto _ : state) {
        auto* pose = ostrel::memory::New<corvale::GLTFPose>(skin, nullptr, nullptr);
        benchmark::DoNotOptimize(pose->nodes.data());
        state.PauseTiming();
        ostrel::memory::Delete(pose);
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void makePoseOfATree(benchmark::State& state) {
    makePose(state, false);
}

void makePoseOfAChain(benchmark::State& state) {
    makePose(state, true);
}

// n channels on one node, each with a sampler of its own over shared key times
// (not finite, or valid) and values.
const std::string& channels(std::int64_t count, bool broken) {
    static std::map<std::pair<std::int64_t, bool>, std::string> made;
    std::string& text = made[{count, broken}];
    if (!text.empty()) return text;
    corvale::testsupport::GLTFBuilder b;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, broken ? nan : 1.0f})) +
               R"(, "count": 2, "type": "SCALAR")");
    b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, 0, 0, 1, 0, 0})) +
               R"(, "count": 2, "type": "VEC3")");
    std::string samplers, list;
    for (std::int64_t k = 0; k < count; ++k) {
        samplers += (k == 0 ? "" : ",") + std::string(R"({"input": 0, "output": 1})");
        list += (k == 0 ? "" : ",") + std::string(R"({"sampler": )") + std::to_string(k) +
                R"(, "target": {"node": 0, "path": "translation"}})";
    }
    text = b.text(R"("nodes": [{}], "animations": [{"samplers": [)" + samplers + R"(], "channels": [)" + list +
                  "]}]");
    return text;
}

void loadSamplers(benchmark::State& state, bool broken) {
    corvale::logger::enabled = false;  // one line for the animation
    loadEach(state, channels(state.range(0), broken), [&](const corvale::GLTFAsset& asset) {
        return asset.animations.size() == 1 &&
               asset.animations[0]->samplers.size() == static_cast<std::size_t>(state.range(0));
    });
    state.SetComplexityN(state.range(0));
}

void loadBrokenSamplers(benchmark::State& state) {
    loadSamplers(state, true);
}

void loadValidSamplers(benchmark::State& state) {
    loadSamplers(state, false);
}

// One update of a blended pose halfway through a blend that never ends.
void updateBlendedPose(benchmark::State& state) {
    corvale::GLTFAsset& model = loaded(skeleton(state.range(0), false, true));
    auto* pose = ostrel::memory::New<corvale::GLTFBlendedPose>(model.skins.at(0), model.findAnimation("a"), nullptr);
    pose->reset();
    pose->play();
    pose->blendTo(model.findAnimation("b"), 1e9f, corvale::GLTFBlendedPose::keepPlaying);
    pose->blend = 0.5f;
    for (auto _ : state) {
        pose->update(corvale::Time{1e-6, 0.0});
        benchmark::DoNotOptimize(pose->jointMatrices.data());
    }
    ostrel::memory::Delete(pose);
    state.SetComplexityN(state.range(0));
}

// One update of a pose on a chain: every joint's global matrix is made from
// its parent's, so the time grows with the joints, not with their depth.
void updateChainPose(benchmark::State& state) {
    corvale::GLTFAsset& model = loaded(skeleton(state.range(0), true, true));
    auto* pose = ostrel::memory::New<corvale::GLTFPose>(model.skins.at(0), model.findAnimation("a"), nullptr);
    pose->reset();
    pose->play();
    for (auto _ : state) {
        pose->update(corvale::Time{1e-6, 0.0});
        benchmark::DoNotOptimize(pose->jointMatrices.data());
    }
    ostrel::memory::Delete(pose);
    state.SetComplexityN(state.range(0));
}

BENCHMARK(loadGrid)->Name("LoadMesh/gltf")->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(loadSparseGrid)->Name("LoadMesh/gltf-sparse")->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(parseGrid)->Name("LoadMesh/rapidjson")->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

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

BENCHMARK(makePoseOfATree)
    ->Name("MakePose/tree")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(makePoseOfAChain)
    ->Name("MakePose/chain")
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(loadBrokenSamplers)
    ->Name("LoadSamplers/broken-times")
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(loadValidSamplers)
    ->Name("LoadSamplers/valid-times")
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(updateBlendedPose)
    ->Name("BlendedPoseUpdate/gltf")
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

BENCHMARK(updateChainPose)
    ->Name("PoseUpdate/chain")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

int main(int argc, char** argv) {
    return ostrel::bench::runWithRatios(argc, argv);
}
