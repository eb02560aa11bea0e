#include <corvale/resource/gltf/gltf.h>

#include <corvale/core/logger.h>
#include <corvale/resource/gltf/json.h>

namespace corvale {

using namespace gltfjson;

// Images become texture assets once those exist on this branch.
void GLTFAsset::loadImages() {
    forEachElement(member("images"), [&](const ostrel::JSONValue&) { images.push_back(nullptr); });
}

void GLTFAsset::loadTextures() {
    forEachElement(member("textures"), [&](const ostrel::JSONValue&) { textures.push_back(nullptr); });
}

void GLTFAsset::loadImagesThreadUnsafePart() {}

}  // namespace corvale
