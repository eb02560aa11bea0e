// Images and textures of a glTF model: texture assets from data URIs, from
// files beside the model or from buffer views, and the textures that name them.
#include <corvale/resource/gltf/gltf.h>

#include <corvale/core/logger.h>
#include <corvale/resource/gltf/json.h>
#include <corvale/resource/textureasset.h>

#include <ostrel/memory/memory.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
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

// Sampler values (the GL enumerants).
constexpr std::uint32_t nearestFilter = 9728, linearFilter = 9729, repeatWrap = 10497;

}  // namespace

TextureAsset* GLTFAsset::imageFromDataURI(std::string_view uri, const DataURI& data, std::size_t index) {
    auto* image = ostrel::memory::New<TextureAsset>(assetManager);
    if (!loadAssetFromDataURI(*assetManager, image, uri, data))
        logger::logError("Failed to load Base64-encoded image");
    holdImage(*image, index);
    return image;
}

GLTFAsset::ImageFile GLTFAsset::imageFromFile(const std::string& path, std::size_t index) {
    ostrel::FileStatus status;
    // A place holder keeps the indices of the images after one that cannot be had.
    if (!fileSystem->stat(path, status)) return {nullptr, "Image file \"" + quotedName(path) + "\" not found"};
    Asset* known = assetManager->getAsset(path);
    auto* image = dynamic_cast<TextureAsset*>(known);
    if (known != nullptr && image == nullptr)
        return {nullptr, "Image file \"" + quotedName(path) + "\" is not a texture asset"};
    if (image == nullptr) {
        image = ostrel::memory::New<TextureAsset>(assetManager);
        assetManager->addAsset(image, path);
    }
    // One that another user of the manager loaded already is not this model's to count.
    std::string error;
    if (!image->loaded) {
        if (!assetManager->loadAssetFromFile(image, path)) error = "Failed to load \"" + quotedName(path) + "\"";
        holdImage(*image, index);
    }
    return {image, std::move(error)};
}

void GLTFAsset::holdImage(TextureAsset& image, std::size_t index) {
    if (!image.loaded) return;
    std::uint64_t bytes = image.buffer.data.size();
    if (image.image) bytes = std::max<std::uint64_t>(bytes, image.image->data().size());
    if (holdMemory(bytes, "Image", index)) return;
    image.releaseBuffer();
    image.loaded = false;
}

void GLTFAsset::loadImages() {
    // Each distinct source is decoded once, and the images that name it again
    // share its texture asset: data URIs by their text, file references by the
    // one spelling of their path, buffer views by the bytes they cover and the
    // loader their type picks.
    std::unordered_map<std::string_view, TextureAsset*> byURI;
    std::unordered_map<std::string, ImageFile> byPath;
    std::map<std::tuple<const std::uint8_t*, std::size_t, std::string_view>, TextureAsset*> byView;
    forEachElement(member("images"), [&](const JSONValue& json) {
        const std::size_t index = images.size();
        const std::string_view uri = stringOf(field(&json, "uri"));
        const JSONValue* viewIndex = field(&json, "bufferView");
        if (!uri.empty()) {
            const auto [at, fresh] = byURI.try_emplace(uri, nullptr);
            if (fresh) {
                const DataURI data = assetManager->parseDataURI(uri);
                if (!data.prefix.empty()) {
                    at->second = imageFromDataURI(uri, data, index);
                } else if (const std::string path = referencePath(uri, "Image", index); !path.empty()) {
                    // Each spelling of a file logs what the file came to.
                    const auto [file, first] = byPath.try_emplace(path);
                    if (first) file->second = imageFromFile(path, index);
                    if (!file->second.error.empty()) logger::logError(file->second.error);
                    at->second = file->second.image;
                }
            }
            images.push_back(at->second);
            return;
        }
        if (viewIndex == nullptr) {
            images.push_back(nullptr);
            return;
        }
        GLTFBufferView* view =
            byIndex(bufferViews, viewIndex, "Can't create image from nonexistent buffer view ");
        const std::string_view type = stringOf(field(&json, "mimeType"));
        const std::string_view name = fileNameOfMimeType(type);
        if (type.empty()) {
            logger::logError("Image MIME type missing");
        } else if (name.empty()) {
            logger::logError("Unsupported image MIME type ", quotedName(type));
        } else if (view != nullptr) {
            const auto [at, fresh] =
                byView.try_emplace({view->slice.data(), view->slice.size(), name}, nullptr);
            if (fresh) {
                at->second = ostrel::memory::New<TextureAsset>(assetManager);
                if (!assetManager->loadAssetFromMemory(at->second, view->slice, name))
                    logger::logError("Failed to load image");
                holdImage(*at->second, index);
            }
            images.push_back(at->second);
            return;
        }
        images.push_back(ostrel::memory::New<TextureAsset>(assetManager));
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
        // An image's one texture repeats and filters linearly, whatever sampler names it.
        const std::optional<std::uint64_t> index = asIndex(field(&json, "sampler"));
        const JSONValue* samplers = member("samplers");
        if (field(&json, "sampler") == nullptr || !index || samplers == nullptr ||
            samplers->type != ostrel::JSONType::array || *index >= samplers->elements.length())
            return;
        const JSONValue* sampler = samplers->elements[static_cast<std::size_t>(*index)];
        const std::uint32_t mag = asU32(field(sampler, "magFilter"), linearFilter);
        const std::uint32_t min = asU32(field(sampler, "minFilter"), linearFilter);
        // The mipmap variants of minification look alike at a distance: not named.
        const bool nearest = mag == nearestFilter || min == nearestFilter;
        if (nearest || asU32(field(sampler, "wrapS"), repeatWrap) != repeatWrap ||
            asU32(field(sampler, "wrapT"), repeatWrap) != repeatWrap)
            noteUnread(Unread::samplers);
    });
}

void GLTFAsset::loadImagesThreadUnsafePart() {
    for (TextureAsset* image : images)
        if (image != nullptr && image->loaded && !image->texture->valid()) image->loadThreadUnsafePart();
}

}  // namespace corvale
