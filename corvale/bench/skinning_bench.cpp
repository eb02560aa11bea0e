// One frame of the deferred renderer (810 × 450, a sun with cascaded shadows)
// drawing a skinned character of 200 joints, against the same character
// skinned by 60 joints: 2,400 quads, each bound to one joint, so that both
// draw the same vertices and differ only in the bone matrices handed over
// (four skinned draws a frame: the geometry pass and three cascades). And the
// hand-over alone: one draw's bone matrices written into the storage buffer
// and bound, for 60 and for 200 joints. Both end with glFinish. Run with
// SDL_VIDEODRIVER=offscreen where there is no display.

#include <corvale/core/gl_loader.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/skinmatrixbuffer.h>
#include <corvale/graphics/skinpose.h>
#include <corvale/graphics/world.h>
#include <corvale/render/deferred.h>
#include <corvale/render/deferredshaders.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/gltf/gltf.h>

#include <ostrel/math/transformation.h>

#include <benchmark/benchmark.h>

#include "../../ostrel/bench/ratio_report.h"
#include "../tests/support/gltf_writer.h"
#include "deferred_bench_scene.h"
#include "offscreen_context.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace corvale;
using ostrel::Color4f;
using ostrel::Matrix4x4f;
using ostrel::Vector3f;

constexpr int windowWidth = 810;
constexpr int windowHeight = 450;
constexpr int quadCount = 2400;

// A 60 × 40 grid of quads in the plane z = -8, quad q bound wholly to joint
// q mod `joints`, on a skin of that many joints.
std::string character(std::size_t joints) {
    testsupport::GLTFBuilder b;
    std::vector<float> positions, weights;
    std::vector<std::uint16_t> jointIndices;
    std::vector<std::uint32_t> indices;
    for (int q = 0; q < quadCount; ++q) {
        const float x = static_cast<float>(q % 60) * 0.2f - 6.0f, y = static_cast<float>(q / 60) * 0.2f - 4.0f;
        const auto first = static_cast<std::uint32_t>(positions.size() / 3);
        for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, {0.18f, 0.0f}, {0.18f, 0.18f}, {0.0f, 0.18f}}) {
            positions.insert(positions.end(), {x + dx, y + dy, -8.0f});
            jointIndices.insert(jointIndices.end(), {static_cast<std::uint16_t>(q % joints), 0, 0, 0});
            weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
        }
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(first + k);
    }
    const std::string vertices = std::to_string(positions.size() / 3);
    const auto accessor = [&](std::size_t view, const char* type, int component, const std::string& n) {
        return std::to_string(b.accessor(R"("bufferView": )" + std::to_string(view) + R"(, "componentType": )" +
                                         std::to_string(component) + R"(, "count": )" + n + R"(, "type": ")" +
                                         type + "\""));
    };
    const std::string position = accessor(b.view(positions), "VEC3", 5126, vertices);
    const std::string joint = accessor(b.view(jointIndices), "VEC4", 5123, vertices);
    const std::string weight = accessor(b.view(weights), "VEC4", 5126, vertices);
    const std::string index = accessor(b.view(indices), "SCALAR", 5125, std::to_string(indices.size()));
    std::string nodes = R"({"name": "character", "mesh": 0, "skin": 0})", skinJoints;
    for (std::size_t j = 0; j < joints; ++j) {
        nodes += R"(, {"name": "joint)" + std::to_string(j) + "\"}";
        skinJoints += (j ? ", " : "") + std::to_string(j + 1);
    }
    return b.text(R"("meshes": [{"primitives": [{"attributes": {"POSITION": )" + position +
                  R"(, "JOINTS_0": )" + joint + R"(, "WEIGHTS_0": )" + weight + R"(}, "indices": )" + index +
                  R"(}]}], "skins": [{"joints": [)" + skinJoints + R"(]}], "nodes": [)" + nodes + "]");
}

// Each joint turned a little about the view axis.
std::vector<Matrix4x4f> pose(std::size_t joints) {
    std::vector<Matrix4x4f> bones;
    for (std::size_t j = 0; j < joints; ++j)
        bones.push_back(ostrel::transformation::rotationMatrix(2, 0.001f * static_cast<float>(j)));
    return bones;
}

struct CharacterScene : bench::DeferredBenchScene {
    CharacterScene() : DeferredBenchScene(windowWidth, windowHeight) {
        auto* sun = new Light(world);
        sun->type = Light::sunType;
        sun->shadowsEnabled = true;
        sun->setRotation(-30.0f, 20.0f, 0.0f);
        material = new Material(&root);
        models = new AssetManager(nullptr, vfs, &root);
        geometryShader = new GeometryShader(&root);
        bones = findBones(*geometryShader);
    }

    static SkinMatrixBuffer* findBones(Shader& shader) {
        for (BaseShaderParameter* p : shader.parameters())
            if (auto* b = dynamic_cast<SkinMatrixBuffer*>(p)) return b;
        return nullptr;
    }

    // The character of that many joints, in the world and posed.
    Entity* show(std::size_t joints, const SkinPose& skinPose) {
        const std::string json = character(joints);
        auto* model = new GLTFAsset(models);
        const auto* text = reinterpret_cast<const std::uint8_t*>(json.data());
        if (!models->loadAssetFromMemory(model, std::span(text, json.size()), "character.gltf") ||
            !model->loadThreadUnsafePart())
            return nullptr;
        GLTFNode* node = model->findNode("character");
        if (node == nullptr) return nullptr;
        node->entity->material = material;
        node->entity->drawObject = &skinPose;
        world->add(node->entity);
        node->entity->updateTransformation();
        return node->entity;
    }

    Material* material;
    AssetManager* models;
    GeometryShader* geometryShader;
    SkinMatrixBuffer* bones;
};

CharacterScene* scene = nullptr;

void SkinnedFrame(benchmark::State& state, std::size_t joints) {
    const std::vector<Matrix4x4f> bones = pose(joints);
    const SkinPose skinPose{bones.data(), bones.size()};
    Entity* character = scene->show(joints, skinPose);
    if (character == nullptr) {
        state.SkipWithError("the character did not load");
        return;
    }
    for (auto _ : state) {
        scene->renderer->update(Time{1.0 / 60.0, 0.0});
        scene->renderer->render();
        gl.glFinish();
    }
    scene->world->remove(character);
}

// One draw's hand-over: the matrices written and their range bound.
void SkinUpload(benchmark::State& state, std::size_t joints) {
    const std::vector<Matrix4x4f> bones = pose(joints);
    const SkinPose skinPose{bones.data(), bones.size()};
    SkinMatrixBuffer* buffer = scene->bones;
    if (buffer == nullptr) {
        state.SkipWithError("the geometry shader has no bone buffer");
        return;
    }
    scene->geometryShader->bind();
    for (auto _ : state) {
        buffer->set(&skinPose);
        buffer->upload();
        gl.glFinish();
    }
    scene->geometryShader->unbind();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(joints * sizeof(Matrix4x4f)));
}

BENCHMARK_CAPTURE(SkinnedFrame, 60, 60)->Name("SkinnedFrame/60joints")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(SkinnedFrame, 200, 200)
    ->Name("SkinnedFrame/200joints")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SkinUpload, 60, 60)->Name("SkinUpload/60joints")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(SkinUpload, 200, 200)->Name("SkinUpload/200joints")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!corvale::bench::makeOffscreenContext("skinning bench", windowWidth, windowHeight)) return 1;
    scene = new CharacterScene;
    const int result = ostrel::bench::runWithRatios(argc, argv);
    delete scene;
    return result;
}
