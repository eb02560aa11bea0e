// The glTF reader's thread-safe part on arbitrary text, with a file system that
// holds one small buffer file ("m/data.bin") and nothing else. Whatever the text,
// every accessor the reader marks valid lies inside its view or holds its own
// elements (no view, or a sparse block), every primitive it lets draw has
// indices below its vertex count, and the nodes form a forest no deeper than
// the limit, whose triangles can be walked. Images (by data URI, file or buffer
// view) load as texture assets, and every animation is played by each player on
// each skin. The model holds at most kModelBytes of buffers, accessor elements
// and decoded images, and every image decodes under the fuzz limits, so a run
// stays far below the memory cap.
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/resource/gltf/animation.h>
#include <corvale/resource/gltf/gltf.h>

#include <ostrel/memory/memory.h>

#include "fuzz_check.h"
#include "image_fuzz.h"
#include "memory_files.h"

#include <string_view>
#include <vector>

namespace {
constexpr std::uint64_t kModelBytes = 64 << 20;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvale::logger::toStdout = false;
    corvale::logger::toBuffer = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static corvale::VirtualFileSystem vfs;
    // A manager of its own for each model: the images it loads stay with it.
    auto* manager = ostrel::memory::New<corvale::AssetManager>(nullptr, vfs, nullptr);
    manager->defaultTextureLoader->limits = fuzzref::kFuzzLimits;
    static fuzzref::MemoryFiles files = [] {
        fuzzref::MemoryFiles made;
        made.set("m/data.bin", std::vector<std::uint8_t>(64));
        return made;
    }();
    ostrel::ArrayStream input(std::span<const std::uint8_t>(data, size));
    auto* asset = ostrel::memory::New<corvale::GLTFAsset>(nullptr);
    asset->memoryLimit = kModelBytes;
    FUZZ_CHECK(asset->loadThreadSafePart("m/model.gltf", input, files, *manager));

    for (const corvale::GLTFBufferView* view : asset->bufferViews) {
        if (view->slice.empty()) continue;
        const std::span<const std::uint8_t> bytes = view->buffer->data();
        FUZZ_CHECK(view->slice.data() >= bytes.data() &&
                   view->slice.data() + view->slice.size() <= bytes.data() + bytes.size());
    }
    for (const corvale::GLTFAccessor* a : asset->accessors) {
        if (!a->valid) continue;
        if (a->holdsElements()) {
            FUZZ_CHECK(a->elements.size() == std::uint64_t{a->count} * a->elementSize() &&
                       a->byteOffset == 0);
            continue;
        }
        const std::uint64_t end =
            a->byteOffset + std::uint64_t{a->stride()} * (a->count - 1) + a->elementSize();
        FUZZ_CHECK(end <= a->bufferView->slice.size());
    }
    for (const corvale::GLTFMesh* mesh : asset->meshes) {
        for (const corvale::GLTFMeshPrimitive* p : mesh->primitives) {
            const corvale::GLTFAccessor* indices = p->accessors[corvale::GLTFMeshPrimitive::indices];
            if (!p->drawable || indices == nullptr) continue;
            for (std::size_t i = 0; i < indices->count; ++i) FUZZ_CHECK(indices->index(i) < p->vertexCount);
        }
    }
    FUZZ_CHECK(asset->memoryHeld <= kModelBytes);
    for (const corvale::GLTFNode* node : asset->nodes) {
        std::size_t depth = 0;
        for (const corvale::GLTFNode* p = node->parent; p != nullptr; p = p->parent)
            FUZZ_CHECK(++depth <= corvale::GLTFAsset::maxNodeDepth);
    }
    std::size_t triangles = 0;
    asset->forEach([&](ostrel::Triangle&) { return ++triangles, 0; });
    for (corvale::GLTFScene* scene : asset->scenes) scene->forEach([](ostrel::Triangle&) { return 0; });
    // The players on whatever the file gave.
    for (corvale::GLTFSkin* skin : asset->skins) {
        corvale::GLTFPose rest(skin, nullptr, nullptr);
        rest.update(corvale::Time{0.125, 0.0});
    }
    for (corvale::GLTFAnimation* animation : asset->animations) {
        for (corvale::GLTFSkin* skin : asset->skins) {
            corvale::GLTFPose single(skin, animation, nullptr);
            single.reset();
            single.play();
            for (int i = 0; i < 4; ++i) single.update(corvale::Time{0.125, 0.0});
            corvale::GLTFBlendedPose pose(skin, animation, nullptr);
            pose.reset();
            pose.play();
            pose.blendTo(asset->animations.front(), 0.25f, corvale::GLTFBlendedPose::returnToPrevious);
            for (int i = 0; i < 4; ++i) pose.update(corvale::Time{0.125, 0.0});
        }
        // The component is the entity's, and goes with it.
        auto* entity = ostrel::memory::New<corvale::Entity>(nullptr);
        auto* component = ostrel::memory::New<corvale::GLTFAnimationComponent>(nullptr, entity, animation);
        component->reset();
        component->play();
        component->update(corvale::Time{0.5, 0.0});
        ostrel::memory::Delete(entity);
        (void)animation->duration();
    }
    ostrel::memory::Delete(asset);
    ostrel::memory::Delete(manager);
    return 0;
}
