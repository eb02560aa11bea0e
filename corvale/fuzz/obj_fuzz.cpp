// The OBJ reader on arbitrary text: every mesh it builds is consistent (every
// index below the vertex count, one normal and one texture coordinate per
// vertex), so the upload and the triangle walk stay inside the arrays.
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/mesh.h>
#include <corvale/resource/obj.h>

#include <ostrel/memory/memory.h>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvale::logger::toStdout = false;
    corvale::logger::toBuffer = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static corvale::VirtualFileSystem vfs;
    static corvale::AssetManager* manager = ostrel::memory::New<corvale::AssetManager>(nullptr, vfs, nullptr);
    ostrel::ArrayStream input(std::span<const std::uint8_t>(data, size));
    auto* asset = ostrel::memory::New<corvale::OBJAsset>(nullptr);
    FUZZ_CHECK(asset->loadThreadSafePart("model.obj", input, vfs, *manager));
    FUZZ_CHECK(asset->mesh != nullptr);
    auto check = [](corvale::Mesh& mesh) {
        FUZZ_CHECK(mesh.dataReady && mesh.consistent());
        FUZZ_CHECK(mesh.vertices.size() == mesh.indices.size() * 3);
        mesh.forEach([](ostrel::Triangle&) { return 0; });
    };
    check(*asset->mesh);
    std::size_t groupFaces = 0;
    asset->groups.forEach([&](std::string_view, corvale::Mesh*& mesh) {
        check(*mesh);
        groupFaces += mesh->indices.size();
        return 0;
    });
    ostrel::memory::Delete(asset);
    return 0;
}
