// Images and textures of a glTF model: texture assets from data URIs, from
// files beside the model or from buffer views, and the textures that name them.
#include <corvale/resource/gltf/gltf.h>

#include <corvale/core/logger.h>
#include <corvale/resource/gltf/json.h>
#include <corvale/resource/textureasset.h>

#include <ostrel/memory/memory.h>

#include <utility>

namespace corvale {

using ostrel::JSONValue;
using namespace gltfjson;

namespace {

// The file name whose extension picks the loader for an image's MIME type;
// empty for a type that has none.
std::string_view fileNameOfMimeType(std::string_view type) {
    static constexpr std::pair<std::string_view, std::string_view> table[] = {
        {"image/bmp", "undefined.bmp"},          {"image/png", "undefined.png"},
        {"image/tga", "undefined.tga"},          {"image/targa", "undefined.tga"},
        {"image/jpeg", "undefined.jpg"},         {"image/webp", "undefined.webp"},
        {"image/x-dds", "undefined.dds"},        {"image/x-hdr", "undefined.hdr"},
        {"image/vnd.radiance", "undefined.hdr"},
    };
    for (const auto& [mime, name] : table)
        if (mime == type) return name;
    return {};
}

}  // namespace

void GLTFAsset::loadImages() {
    forEachElement(member("images"), [&](const JSONValue& json) {
        const std::string_view uri = stringOf(field(&json, "uri"));
        const JSONValue* viewIndex = field(&json, "bufferView");
        if (!uri.empty()) {
            const DataURI data = assetManager->parseDataURI(uri);
            if (!data.prefix.empty()) {
                auto* image = ostrel::memory::New<TextureAsset>(assetManager);
                if (!loadAssetFromDataURI(*assetManager, image, uri, data))
                    logger::logError("Failed to load Base64-encoded image");
                images.push_back(image);
                return;
            }
            const std::string path = referencePath(uri, "Image file");
            ostrel::FileStatus status;
            if (path.empty() || !fileSystem->stat(path, status)) {
                if (!path.empty()) logger::logError("Image file \"", path, "\" not found");
                // A place holder keeps the indices of the images after it.
                images.push_back(nullptr);
                return;
            }
            Asset* known = assetManager->getAsset(path);
            auto* image = dynamic_cast<TextureAsset*>(known);
            if (known != nullptr && image == nullptr) {
                logger::logError("Image file \"", path, "\" is not a texture asset");
                images.push_back(nullptr);
                return;
            }
            if (image == nullptr) {
                image = ostrel::memory::New<TextureAsset>(assetManager);
                assetManager->addAsset(image, path);
            }
            if (!image->loaded && !assetManager->loadAssetFromFile(image, path))
                logger::logError("Failed to load \"", path, "\"");
            images.push_back(image);
            return;
        }
        if (viewIndex == nullptr) {
            images.push_back(nullptr);
            return;
        }
        GLTFBufferView* view =
            byIndex(bufferViews, viewIndex, "Can't create image from nonexistent buffer view ");
        auto* image = ostrel::memory::New<TextureAsset>(assetManager);
        const std::string_view type = stringOf(field(&json, "mimeType"));
        const std::string_view name = fileNameOfMimeType(type);
        if (type.empty()) {
            logger::logError("Image MIME type missing");
        } else if (name.empty()) {
            logger::logError("Unsupported image MIME type ", type);
        } else if (view != nullptr && !assetManager->loadAssetFromMemory(image, view->slice, name)) {
            logger::logError("Failed to load image");
        }
        images.push_back(image);
    });
}

void GLTFAsset::loadTextures() {
    forEachElement(member("textures"), [&](const JSONValue& json) {
        const JSONValue* source = field(&json, "source");
        if (source == nullptr)
            source = field(field(field(&json, "extensions"), "EXT_texture_webp"), "source");
        if (source == nullptr) {
            // A place holder keeps the indices of the textures after it.
            textures.push_back(nullptr);
            return;
        }
        TextureAsset* image = byIndex(images, source, "Can't create texture for nonexistent image ");
        textures.push_back(image != nullptr ? image->texture : nullptr);
    });
}

void GLTFAsset::loadImagesThreadUnsafePart() {
    for (TextureAsset* image : images)
        if (image != nullptr && image->loaded && !image->texture->valid()) image->loadThreadUnsafePart();
}

}  // namespace corvale
