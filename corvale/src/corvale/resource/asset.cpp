/*
 * Keeps a table of named assets and loads each one in two parts. The thread-safe part reads and
 * decodes from the virtual file system, on a loader thread that walks a snapshot taken by
 * startLoading, or synchronously. The thread-unsafe part runs afterwards on the caller's thread,
 * in loadAllThreadUnsafeParts, which first joins the loader thread. Textures are decoded by a
 * loader chosen by file extension: the default one handles DDS, then SDL_image when it supports
 * the extension, then the built-in BMP, PNG, JPEG, TGA and HDR decoders. Base64 data URIs are
 * mapped to a file name whose extension picks the loader. liveUpdate polls file status and reloads
 * changed assets, posting an event for each.
 */
#include <corvale/resource/asset.h>

#include <corvale/core/event.h>
#include <corvale/core/logger.h>
#include <corvale/resource/boxfs.h>
#include <corvale/resource/dds.h>
#include <corvale/resource/sdlimage.h>

#include <ostrel/coding/base64.h>
#include <ostrel/image/io/bmp.h>
#include <ostrel/image/io/hdr.h>
#include <ostrel/image/io/jpeg.h>
#include <ostrel/image/io/png.h>
#include <ostrel/image/io/tga.h>
#include <ostrel/memory/memory.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace corvale {

namespace {

// Lets loadAssetFromFile hold the opened stream so the library's Delete frees it on every return
// path.
struct StreamDelete {
    void operator()(ostrel::InputStream* s) const noexcept { ostrel::memory::Delete(s); }
};
using HeldStream = std::unique_ptr<ostrel::InputStream, StreamDelete>;

// parseDataURI builds "data:<lower-case type>;base64," and looks it up in this table, so keys must
// be written in exactly that form. Several media types map to the same file name; only its
// extension matters, because it picks the texture loader.
constexpr std::pair<std::string_view, std::string_view> dataURITable[] = {
    {"data:image/png;base64,", "image.png"},
    {"data:image/apng;base64,", "image.png"},
    {"data:image/jpeg;base64,", "image.jpg"},
    {"data:image/gif;base64,", "image.gif"},
    {"data:image/webp;base64,", "image.webp"},
    {"data:image/ktx;base64,", "image.ktx"},
    {"data:image/svg+xml;base64,", "image.svg"},
    {"data:image/vnd-ms.dds;base64,", "image.dds"},
    {"data:image/vnd.radiance;base64,", "image.hdr"},
    {"data:image/x-targa;base64,", "image.tga"},
    {"data:image/tga;base64,", "image.tga"},
    {"data:image/x-tga;base64,", "image.tga"},
    {"data:image/x-ms-bmp;base64,", "image.bmp"},
    {"data:image/x-psd;base64,", "image.psd"},
    {"data:image/avif;base64,", "image.avif"},
    {"data:image/bmp;base64,", "image.bmp"},
    {"data:image/x-tiff;base64,", "image.tiff"},
    {"data:image/x-tif;base64,", "image.tif"},
    {"data:image/x-xcf;base64,", "image.xcf"},
    {"data:image/jxl;base64,", "image.jxl"},
    {"data:image/x-ilbm;base64,", "image.lbm"},
    {"data:image/vnd.microsoft.icon;base64,", "image.ico"},
    {"data:image/x-icon;base64,", "image.ico"},
    {"data:image/x-portable-anymap;base64,", "image.pnm"},
};

// Runs a part of an asset's load; an exception becomes a failure with its text logged.
// Asset names can come from data (a model's image references): the log lines
// quote them through logger::printable, so that none starts a line of its own.
template <class Part>
bool guarded(std::string_view name, Part&& part) {
    try {
        // Returns whatever the part returns. Any exception is logged with the asset's name and
        // turns into false.
        return part();
    } catch (const std::exception& e) {
        logger::logError("Failed to load asset \"", logger::printable(name), "\": ", e.what());
    } catch (...) {
        logger::logError("Failed to load asset \"", logger::printable(name), "\": unknown exception");
    }
    return false;
}

}  // namespace

std::vector<std::uint8_t> readRest(ostrel::InputStream& input, const ostrel::DecodeLimits& limits,
                                   bool& tooLarge) {
    const std::uint64_t position = input.getPosition();
    const std::uint64_t end = input.size();
    // A position at or past the end gives 0 bytes to read rather than an unsigned wrap.
    const std::uint64_t rest = end > position ? end - position : 0;
    // When the limits refuse a buffer of `rest` one-byte elements, tooLarge is set and nothing is
    // read.
    tooLarge = !limits.bufferBytes(rest, 1);
    if (tooLarge) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rest));
    // Shrinks the buffer to the count actually read, so a short read leaves no trailing zeros. An
    // empty buffer skips the read call.
    bytes.resize(bytes.empty() ? 0 : input.readBytes(bytes.data(), bytes.size()));
    return bytes;
}

DefaultTextureLoader::DefaultTextureLoader(AssetManager* owner) : TextureLoader(owner), manager(owner) {}

TextureLoadResult DefaultTextureLoader::load(std::string_view, std::string_view extension,
                                             ostrel::InputStream& input, TextureAssetData& asset,
                                             std::uint32_t) {
    // DDS data goes straight from the stream into a texture buffer. On failure the asset's
    // previous data is kept, because releaseData runs only after a successful decode.
    if (extension == ".dds") {
        TextureBuffer buffer;
        if (!dds::loadDDS(input, buffer, limits)) return {false, {}};
        asset.releaseData();
        asset.buffer = buffer;
        asset.bufferOwnedByImage = false;
        return {true, {}};
    }
    // SDL_image takes precedence over the built-in decoders for every extension it supports,
    // except DDS.
    if (sdlimage::available() && sdlimage::supportsExtension(extension))
        return {sdlimage::loadWithSDLImage(input, extension, asset, limits), {}};

    bool tooLarge = false;
    // The built-in decoders work from an in-memory copy of the rest of the stream.
    const std::vector<std::uint8_t> bytes = readRest(input, limits, tooLarge);
    if (tooLarge) return {false, "Image file too large"};
    ostrel::ArrayStream memory(bytes);
    ostrel::ImageResult decoded;
    if (extension == ".bmp") {
        decoded = ostrel::bmp::loadBMP(memory, imageFactory, limits);
    } else if (extension == ".png") {
        decoded = ostrel::png::loadPNG(memory, imageFactory, limits);
    } else if (extension == ".jpg" || extension == ".jpeg") {
        decoded = ostrel::jpeg::loadJPEG(memory, imageFactory, limits);
    } else if (extension == ".tga") {
        decoded = ostrel::tga::loadTGA(memory, imageFactory, limits);
    } else if (extension == ".hdr") {
        ostrel::HDRImageResult hdr = ostrel::hdr::loadHDR(memory, hdrImageFactory, limits);
        decoded = ostrel::ImageResult(std::move(hdr.first), std::move(hdr.second));
    } else {
        return {false, "Unsupported image file format"};
    }
    // The second member carries the decoder's error text, which becomes the load result's message.
    if (!decoded.first) return {false, std::move(decoded.second)};

    TextureFormat format;
    const bool supported = texture::detectTextureFormat(decoded.first->pixelFormat(), format);
    // The old data is released even if the pixel format turns out to be unsupported, so that
    // failure leaves the asset without data.
    asset.releaseData();
    // An image no texture can take is not kept: it would only hold memory
    // until the asset goes.
    if (!supported) return {false, "Unsupported pixel format"};
    asset.image = std::move(decoded.first);
    asset.buffer.format = format;
    // A flat 2D image: depth 0, one mip level, and a buffer that points into the image's own
    // pixels, hence bufferOwnedByImage.
    asset.buffer.size = {asset.image->width(), asset.image->height(), 0};
    asset.buffer.mipLevels = 1;
    asset.buffer.data = asset.image->data();
    asset.bufferOwnedByImage = true;
    return {true, {}};
}

AssetManager::AssetManager(EventManager* eventManager, VirtualFileSystem& fileSystem, ostrel::Owner* owner)
    : ostrel::Owner(owner), fs(fileSystem), localFs(fileSystem.base()), eventManager(eventManager) {
    makeDefaultLoader();
    makeLoaderThread();
    // Fills dataURIs from the table, keyed by prefix with the file name as value.
    for (const auto& [prefix, fileName] : dataURITable) dataURIs.set(prefix, std::string(fileName));
}

AssetManager::~AssetManager() {
    // The loader thread walks the assets: it must be done before anything goes.
    finishLoading();
    ostrel::memory::Delete(loaderThread);
    loaderThread = nullptr;
}

void AssetManager::makeDefaultLoader() {
    defaultTextureLoader = ostrel::memory::New<DefaultTextureLoader>(this);
    // Only extensions without a loader get the default one, so a loader registered earlier is
    // kept.
    for (std::string_view extension : defaultExtensions)
        if (textureLoader(extension) == nullptr) registerLoader(extension, defaultTextureLoader);
}

void AssetManager::makeLoaderThread() {
    // The thread walks the snapshot that startLoading took on the main thread, so
    // it never reads the asset table itself.
    loaderThread = ostrel::memory::New<ostrel::Thread>([this] {
        loadQueued();
        // Runs on the loader thread after the queue is done, releasing SDL_image state held by
        // that thread.
        sdlimage::releaseThreadState();
    });
}

void AssetManager::finishLoading() {
    if (loaderThread != nullptr) loaderThread->join();
}

namespace {

char lowerASCII(char c) {
    // ASCII-only lowering; every other byte is returned unchanged, with no locale involved.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsAnyCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}

// A token of RFC 2045: printable ASCII but spaces and separators.
bool isToken(std::string_view text) {
    constexpr std::string_view separators = "()<>@,;:\\\"/[]?=";
    return !text.empty() && std::ranges::all_of(text, [&](char c) {
        return c > ' ' && c < 127 && separators.find(c) == std::string_view::npos;
    });
}

}  // namespace

// Returns nullopt for anything not starting with "data:" (compared case-insensitively). Otherwise
// it returns parts with either fault set or all fields filled. For example,
// "data:Image/PNG;base64,abcd" gives prefix "data:Image/PNG;base64,", mediaType "image/png",
// base64 true and data "abcd".
std::optional<DataURIParts> splitDataURI(std::string_view uri) {
    constexpr std::string_view scheme = "data:";
    if (uri.size() < scheme.size() || !equalsAnyCase(uri.substr(0, scheme.size()), scheme)) return std::nullopt;
    DataURIParts parts;
    // The first comma ends the header, so commas inside the data are kept in it.
    const std::size_t comma = uri.find(',');
    if (comma == std::string_view::npos) {
        parts.fault = "has no comma before its data";
        return parts;
    }
    parts.prefix = uri.substr(0, comma + 1);
    parts.data = uri.substr(comma + 1);
    std::string_view header = uri.substr(scheme.size(), comma - scheme.size());
    const std::size_t typeEnd = std::min(header.find(';'), header.size());
    const std::string_view type = header.substr(0, typeEnd);
    header.remove_prefix(typeEnd);
    if (type.empty()) {
        // An empty media type defaults to text/plain, as in "data:,text".
        parts.mediaType = "text/plain";
    } else {
        const std::size_t slash = type.find('/');
        if (slash == std::string_view::npos || !isToken(type.substr(0, slash)) || !isToken(type.substr(slash + 1))) {
            parts.fault = "has a media type \"" + logger::printable(type, 100) + "\" that is not type/subtype";
            return parts;
        }
        std::ranges::transform(type, std::back_inserter(parts.mediaType), lowerASCII);
    }
    // Each ";" begins a parameter, or "base64" as the last one.
    while (!header.empty()) {
        // Drops the ';' that starts this parameter.
        header.remove_prefix(1);
        const std::size_t end = std::min(header.find(';'), header.size());
        const std::string_view parameter = header.substr(0, end);
        header.remove_prefix(end);
        // "base64" is recognised only as the last parameter. Anywhere else it has no '=' and is
        // reported as a fault, as in "data:image/png;base64;x=1,".
        if (header.empty() && equalsAnyCase(parameter, "base64")) {
            parts.base64 = true;
            break;
        }
        const std::size_t equals = parameter.find('=');
        // Only the attribute is checked as a token; the value after '=' is not checked.
        if (equals == std::string_view::npos || !isToken(parameter.substr(0, equals))) {
            parts.fault = "has a parameter \"" + logger::printable(parameter, 100) + "\" that is not attribute=value";
            return parts;
        }
    }
    return parts;
}

DataURI AssetManager::parseDataURI(std::string_view text) {
    DataURI result;
    const std::optional<DataURIParts> parts = splitDataURI(text);
    // A malformed URI, a non-base64 one or an unknown media type all give an empty DataURI.
    if (!parts || !parts->fault.empty() || !parts->base64) return result;
    const std::string key = "data:" + parts->mediaType + ";base64,";
    if (const std::string* fileName = dataURIs.find(key)) {
        result.prefix = parts->prefix;
        result.fileName = *fileName;
        // The extension runs from the last dot, so "image.png" gives ".png".
        result.extension = fileName->substr(fileName->rfind('.'));
    }
    return result;
}

void AssetManager::mountDirectory(std::string_view directory) {
    fs.mountDirectory(directory);
}

void AssetManager::mountBox(std::string_view archiveName, std::string_view rootDirectory) {
    ostrel::InputStream* archive = fs.openForInput(archiveName);
    // When the archive cannot be opened, nothing is mounted and the error is logged.
    if (archive == nullptr) {
        logger::logError("Cannot open box file \"", archiveName, "\"");
        return;
    }
    fs.mount(ostrel::memory::New<BoxFileSystem>(archive, true, rootDirectory));
}

void AssetManager::mountBoxFile(std::string_view archiveName) {
    mountBox(archiveName, {});
}

void AssetManager::mountBoxFileSubtree(std::string_view archiveName, std::string_view rootDirectory) {
    mountBox(archiveName, rootDirectory);
}

void AssetManager::registerLoader(std::string_view extension, TextureLoader* loader) {
    loaders.set(extension, loader);
}

void AssetManager::registerLoaders(std::span<const std::string_view> extensions, TextureLoader* loader) {
    for (std::string_view extension : extensions) registerLoader(extension, loader);
}

TextureLoader* AssetManager::textureLoader(std::string_view extension) {
    TextureLoader** found = loaders.find(extension);
    return found != nullptr ? *found : nullptr;
}

bool AssetManager::assetExists(std::string_view name) {
    return assets.find(name) != nullptr;
}

Asset* AssetManager::addAsset(Asset* asset, std::string_view name) {
    // A name already in the table is left mapped to its existing asset. The asset passed in is
    // returned without being added.
    if (assetExists(name)) return asset;
    assets.set(name, asset);
    ostrel::FileStatus status;
    // File status is recorded only for confined paths that stat successfully. liveUpdate compares
    // later status against it.
    if (isConfinedPath(name) && fs.stat(name, status)) {
        asset->fileStatus = status;
        asset->hasFileStatus = true;
    }
    return asset;
}

Asset* AssetManager::loadAssetNow(Asset* asset, std::string_view name) {
    // Releases the asset and clears both flags before loading, so a failed reload leaves it marked
    // unloaded. The thread-unsafe part runs only when the thread-safe part succeeded.
    asset->release();
    asset->threadSafePartLoaded = false;
    asset->threadUnsafePartLoaded = false;
    asset->threadSafePartLoaded = loadAssetFromFile(asset, name);
    if (asset->threadSafePartLoaded)
        asset->threadUnsafePartLoaded = guarded(name, [&] { return asset->loadThreadUnsafePart(); });
    return asset;
}

Asset* AssetManager::addAndLoadAssetNow(Asset* asset, std::string_view name) {
    addAsset(asset, name);
    return loadAssetNow(asset, name);
}

void AssetManager::reloadAsset(Asset* asset, std::string_view name) {
    loadAssetNow(asset, name);
}

void AssetManager::reloadAssetByName(std::string_view name) {
    if (Asset* asset = getAsset(name)) reloadAsset(asset, name);
}

Asset* AssetManager::getAsset(std::string_view name) {
    Asset** found = assets.find(name);
    return found != nullptr ? *found : nullptr;
}

void AssetManager::removeAsset(std::string_view name) {
    assets.remove(name);
}

void AssetManager::releaseAll() {
    finishLoading();
    // Loaders this manager owns go with everything else it owns: forget them,
    // then make the default loader anew so that textures still load.
    std::vector<ostrel::Owned*> owned(ownedObjects().begin(), ownedObjects().end());
    clearOwnedObjects();
    std::vector<std::string> stale;
    loaders.forEach([&](std::string_view extension, TextureLoader*& loader) {
        for (ostrel::Owned* o : owned)
            if (static_cast<ostrel::Owned*>(loader) == o) stale.emplace_back(extension);
        return 0;
    });
    for (const std::string& extension : stale) loaders.remove(extension);
    defaultTextureLoader = nullptr;
    makeDefaultLoader();
    // The table and queue are cleared and a new thread object is made, so startLoading still works
    // after this call.
    assets.clear();
    loadQueue_.clear();
    ostrel::memory::Delete(loaderThread);
    makeLoaderThread();
}

bool AssetManager::loadAssetFromMemory(Asset* asset, std::span<const std::uint8_t> bytes,
                                       std::string_view name) {
    ostrel::ArrayStream stream(bytes);
    return loadAssetFromStream(asset, stream, name);
}

bool loadAssetFromDataURI(AssetManager& manager, Asset* asset, std::string_view uri, const DataURI& data) {
    // Decodes everything after the prefix. A decode failure returns false without logging anything
    // here.
    const auto bytes = ostrel::base64::decode(uri.substr(data.prefix.size()));
    return bytes && manager.loadAssetFromMemory(asset, *bytes, data.fileName);
}

bool AssetManager::loadAssetFromStream(Asset* asset, ostrel::InputStream& input, std::string_view name) {
    // For memory loads, the name is the data URI's file name, whose extension picks the texture
    // loader.
    const bool loaded = guarded(name, [&] { return asset->loadThreadSafePart(name, input, fs, *this); });
    if (!loaded) logger::logError("Failed to load asset \"", logger::printable(name), "\"");
    return loaded;
}

bool AssetManager::loadAssetFromFile(Asset* asset, std::string_view name) {
    // fileExists also rejects paths that are not confined, and those are logged as not found too.
    if (!fileExists(name)) {
        logger::logError("Cannot find file \"", logger::printable(name), "\"");
        return false;
    }
    HeldStream stream(fs.openForInput(name));
    if (!stream) {
        logger::logError("Failed to load asset \"", logger::printable(name), "\"");
        return false;
    }
    return loadAssetFromStream(asset, *stream, name);
}

void AssetManager::takeSnapshot() {
    // The queue copies names and pointers, so the loader thread never reads the asset table
    // itself.
    loadQueue_.clear();
    loadQueue_.reserve(static_cast<std::size_t>(assets.count()));
    forEachAsset([&](std::string_view name, Asset* asset) { loadQueue_.emplace_back(name, asset); });
}

void AssetManager::loadAllThreadSafeParts() {
    takeSnapshot();
    loadQueued();
}

void AssetManager::loadQueued() {
    // Each asset adds 1/n before it is loaded: with 4 assets, each adds 0.25, reaching about 1 at
    // the last one.
    const float step = loadQueue_.empty() ? 0.0f : 1.0f / static_cast<float>(loadQueue_.size());
    for (auto& [name, asset] : loadQueue_) {
        loadingPercentage.store(loadingPercentage.load(std::memory_order_relaxed) + step,
                                std::memory_order_relaxed);
        // Assets already loaded are skipped but still counted in the progress.
        if (asset->threadSafePartLoaded) continue;
        asset->threadSafePartLoaded = loadAssetFromFile(asset, name);
        // Clearing this flag lets loadAllThreadUnsafeParts pick the asset up again after its
        // thread-safe part reloads.
        asset->threadUnsafePartLoaded = false;
    }
}

void AssetManager::startLoading() {
    // A second start while the thread runs is refused, leaving the running snapshot untouched.
    if (loaderThread->isRunning()) {
        logger::logWarning("Asset loading is already running");
        return;
    }
    loadingPercentage = 0.0f;
    liveUpdateTimer = 0.0;
    takeSnapshot();
    if (!loaderThread->start()) logger::logError("Failed to start the asset loader thread");
}

bool AssetManager::isLoading() {
    return loaderThread->isRunning();
}

bool AssetManager::loadAllThreadUnsafeParts() {
    // Called too early, it waits rather than share the assets with the loader thread.
    finishLoading();
    bool allLoaded = true;
    forEachAsset([&](std::string_view name, Asset* asset) {
        // Skips assets whose thread-safe part failed and those whose thread-unsafe part is already
        // done.
        if (!asset->threadSafePartLoaded || asset->threadUnsafePartLoaded) return;
        asset->threadUnsafePartLoaded = guarded(name, [&] { return asset->loadThreadUnsafePart(); });
        if (!asset->threadUnsafePartLoaded) {
            logger::logError("Failed to load asset \"", logger::printable(name), "\"");
            allLoaded = false;
        }
    });
    return allLoaded;
}

bool AssetManager::fileExists(std::string_view name) {
    ostrel::FileStatus status;
    return isConfinedPath(name) && fs.stat(name, status);
}

void AssetManager::liveUpdate(double elapsedSeconds) {
    // The loader thread owns the assets while it runs.
    if (!liveUpdateEnabled || isLoading()) return;
    liveUpdateTimer += elapsedSeconds;
    // With a period of 1.0 and frames of 0.4 seconds, the third frame reaches 1.2 and triggers a
    // check. The timer then restarts at 0, dropping the extra 0.2.
    if (liveUpdateTimer < liveUpdatePeriod) return;
    liveUpdateTimer = 0.0;
    forEachAsset([&](std::string_view name, Asset* asset) { checkForChange(name, asset); });
}

void AssetManager::checkForChange(std::string_view name, Asset* asset) {
    ostrel::FileStatus status;
    // A missing or unconfined file drops the recorded status. When the file reappears, the next
    // check only records its status and does not reload.
    if (!isConfinedPath(name) || !fs.stat(name, status)) {
        asset->hasFileStatus = false;
        return;
    }
    if (!asset->hasFileStatus) {
        asset->fileStatus = status;
        asset->hasFileStatus = true;
        return;
    }
    // Reloads when the file is newer or its size differs. An older timestamp with the same size
    // does not trigger a reload.
    if (status.modificationTime <= asset->fileStatus.modificationTime &&
        status.sizeInBytes == asset->fileStatus.sizeInBytes)
        return;
    reloadAssetByName(name);
    // The new status is stored after the reload, so the next check compares against the file that
    // was just loaded.
    asset->fileStatus = status;
    postReloadEvent(name);
}

void AssetManager::postReloadEvent(std::string_view name) {
    // Without an event manager the reload happens silently.
    if (eventManager != nullptr) eventManager->postAssetReloadEvent(name);
}

}  // namespace corvale
