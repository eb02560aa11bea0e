// Material and entity files on arbitrary text, loaded by an asset manager as a
// scene loads them, from a file system that holds a good image ("t.tga", also
// under "maps/"), a bad one ("bad.png") and nothing else of note. Whatever the
// text:
// - both assets succeed exactly when the settings parser reads the whole text,
//   and the entity holds exactly what it reads;
// - the material's name is the file's "name" when it gives one;
// - every texture the material loaded itself is named by a path inside the
//   asset folders, is loaded exactly when it names the good image, and is loaded
//   once however often the file names it; every texture slot of the material is
//   empty or one of those textures.
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/material.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/materialasset.h>
#include <corvale/resource/textasset.h>
#include <corvale/resource/textureasset.h>

#include <ostrel/memory/memory.h>

#include "engine_fuzz.h"
#include "fuzz_check.h"
#include "image_fuzz.h"
#include "memory_files.h"

#include <string>
#include <vector>

namespace {

using corvale::DProperty;

corvale::VirtualFileSystem* vfs = nullptr;
fuzzref::MemoryFiles* files = nullptr;  // mounted in vfs, which owns it

// A 2×2 true-colour TGA with alpha, top row first.
std::vector<std::uint8_t> smallTga() {
    std::vector<std::uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
    for (int i = 0; i < 4; ++i) file.insert(file.end(), {std::uint8_t(40 * i), 128, 255, 255});
    return file;
}

bool isGoodImage(std::string_view name) {
    return name == "t.tga" || name == "maps/t.tga";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzref::quietLog(false);
    vfs = new corvale::VirtualFileSystem;
    files = ostrel::memory::New<fuzzref::MemoryFiles>();
    const std::vector<std::uint8_t> tga = smallTga();
    files->set("t.tga", tga);
    files->set("maps/t.tga", tga);
    files->set("bad.png", "not a PNG file");
    vfs->mount(files);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    corvale::Properties reference(nullptr);
    const bool parsed = reference.parse(text);
    const fuzzref::Entries read = fuzzref::entriesOf(reference);

    auto* manager = ostrel::memory::New<corvale::AssetManager>(nullptr, *vfs, nullptr);
    manager->defaultTextureLoader->limits = fuzzref::kFuzzLimits;

    auto* entity = ostrel::memory::New<corvale::EntityAsset>(manager);
    FUZZ_CHECK(manager->loadAssetFromMemory(entity, std::span(data, size), "thing.entity") == parsed);
    FUZZ_CHECK(entity->properties != nullptr && fuzzref::entriesOf(*entity->properties) == read);

    auto* asset = ostrel::memory::New<corvale::MaterialAsset>(manager);
    FUZZ_CHECK(manager->loadAssetFromMemory(asset, std::span(data, size), "stone.material") == parsed);
    FUZZ_CHECK(asset->material != nullptr);
    const corvale::Material& material = *asset->material;
    if (const DProperty* name = reference.find("name"); parsed && name != nullptr)
        FUZZ_CHECK(material.name == name->data);
    for (const auto& [name, texture] : asset->textures) {
        FUZZ_CHECK(corvale::isConfinedPath(name));
        // (Names the memory lacks fall through to the current directory.)
        ostrel::FileStatus status;
        if (!files->stat(name, status)) continue;
        FUZZ_CHECK(texture->loaded == isGoodImage(name));
        if (texture->loaded) FUZZ_CHECK(texture->buffer.size.width == 2 && texture->buffer.size.height == 2);
    }
    for (corvale::Texture* slot : {material.baseColorTexture, material.roughnessMetallicTexture,
                                   material.normalTexture, material.emissionTexture}) {
        if (slot == nullptr) continue;
        bool found = false;
        for (const auto& [name, texture] : asset->textures) found = found || texture->texture == slot;
        FUZZ_CHECK(found);
    }
    ostrel::memory::Delete(manager);
    return 0;
}
