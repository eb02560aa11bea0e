#pragma once
// Assets and the asset manager: every loadable resource of a scene comes from a
// file in two parts, a thread-safe part that reads and decodes (no OpenGL) on
// the manager's loader thread, and a part that makes OpenGL objects on the main
// thread afterwards.
//
// Hand-off between the threads: the main thread starts the loader thread
// (startLoading), polls isLoading once per update and reads loadingPercentage
// meanwhile; only after isLoading has reported false does it touch the assets
// and call loadAllThreadUnsafeParts. While the loader thread runs, the main
// thread registers nothing and touches no registered asset (liveUpdate does
// nothing then). isLoading's false result makes everything the loader thread
// wrote visible; the progress is an atomic value. Deleting the manager (or
// releaseAll) waits for the loader thread.
//
// Names: an asset's name is its file name in the virtual file system. A name
// must stay inside the mounted folders (isConfinedPath): names that are
// absolute or climb out with ".." are not found. Texture loaders are found by
// the lower-case extension with its dot.
//
// Failures are logged with the asset's name ("Cannot find file", "Failed to
// load asset") and leave the asset unloaded; an exception from a reader is
// caught at the asset boundary and reported the same way, so the loader thread
// goes on with the next asset.
//
// An asset's parts, its release and a texture loader run inside the manager's
// walks (the thread-safe part on the loader thread): they may delete only what
// they made themselves, never the asset itself (the walk records the result in
// it afterwards), the manager, another asset or anything of the main thread's.
// An asset is removed through removeAsset and deleted on the main thread,
// outside those calls and once isLoading has reported false.

#include <corvale/core/application_globals.h>
#include <corvale/core/vfs.h>
#include <corvale/resource/texturedata.h>

#include <ostrel/container/compound.h>
#include <ostrel/container/dict.h>
#include <ostrel/filesystem/filesystem.h>
#include <ostrel/image/hdri.h>
#include <ostrel/image/io/limits.h>
#include <ostrel/image/unmanaged.h>
#include <ostrel/memory/owner.h>
#include <ostrel/thread/thread.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvale {

class AssetManager;
class EventManager;

class Asset : public ostrel::Owner {
public:
    explicit Asset(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    // The status of the asset's file when it was registered or last reloaded.
    ostrel::FileStatus fileStatus;
    bool hasFileStatus = false;
    bool threadSafePartLoaded = false;
    bool threadUnsafePartLoaded = false;

    // Reads and decodes; may run on the loader thread, so it must not touch
    // OpenGL or anything the main thread uses meanwhile.
    virtual bool loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                                    ostrel::ReadOnlyFileSystem& fileSystem, AssetManager& manager) = 0;
    // Main thread only: makes OpenGL objects from what the first part produced.
    virtual bool loadThreadUnsafePart() = 0;
    // Frees what the two parts made, so that the asset can be loaded again.
    virtual void release() = 0;
};

// (success, error text); the text may be empty on failure.
using TextureLoadResult = ostrel::Compound<bool, std::string>;

// An image decoder registered for file extensions; runs on the loader thread.
class TextureLoader : public ostrel::Owner {
public:
    explicit TextureLoader(ostrel::Owner* owner) : ostrel::Owner(owner) {}
    // Fills the asset's buffer (and may set its image and bufferOwnedByImage).
    virtual TextureLoadResult load(std::string_view fileName, std::string_view extension,
                                   ostrel::InputStream& input, TextureAssetData& asset,
                                   std::uint32_t option) = 0;
};

// The loader every manager registers for the image extensions: ".dds" to the
// DDS reader; the SDL2_image extensions to SDL2_image when the application
// opened it; ".bmp", ".png", ".jpg", ".jpeg", ".tga" and ".hdr" to the
// library's readers otherwise.
class DefaultTextureLoader : public TextureLoader {
public:
    explicit DefaultTextureLoader(AssetManager* manager);
    TextureLoadResult load(std::string_view fileName, std::string_view extension, ostrel::InputStream& input,
                           TextureAssetData& asset, std::uint32_t option) override;

    AssetManager* manager = nullptr;
    ostrel::UnmanagedImageFactory imageFactory;
    ostrel::UnmanagedHDRImageFactory hdrImageFactory;
    // The limits every size read from a file is checked against.
    ostrel::DecodeLimits limits;
};

// The rest of the stream from its position, only the bytes that came; empty
// with tooLarge set when the limits refuse its size (nothing is allocated then).
std::vector<std::uint8_t> readRest(ostrel::InputStream& input, const ostrel::DecodeLimits& limits,
                                   bool& tooLarge);

// What a data URI's media type says about its image.
struct DataURI {
    std::string extension;  // ".png"
    std::string fileName;   // "image.png"
    std::string prefix;     // the URI up to its data: "data:image/png;base64,"
};

// A data URI taken apart (RFC 2397): "data:" [type "/" subtype] *(";"
// attribute "=" value) [";base64"] "," data. The scheme, the media type and
// "base64" are read in any case; the parameters are read past.
struct DataURIParts {
    // In lower case; "text/plain" when the URI gives none, as the RFC says.
    std::string mediaType;
    bool base64 = false;
    // The URI up to and including the comma, and what follows it.
    std::string_view prefix;
    std::string_view data;
    // Which part of the URI is wrong, as the end of a sentence that begins
    // "the data URI"; empty when it is well formed.
    std::string fault;
};
// Empty when the text is no data URI (it does not begin "data:").
std::optional<DataURIParts> splitDataURI(std::string_view uri);

class AssetManager : public ostrel::Owner {
public:
    // The image extensions the default loader is registered for, in order.
    static constexpr std::string_view defaultExtensions[] = {
        ".bmp", ".jpg", ".jpeg", ".png", ".tga", ".hdr", ".webp", ".avif", ".tif", ".tiff", ".dds", ".jxl",
        ".gif", ".pcx", ".pnm",  ".ppm", ".pgm", ".pbm", ".qoi",  ".xpm",  ".svg", ".lbm",  ".xcf", ".ico",
    };

    // eventManager may be null (no reload events are posted then).
    AssetManager(EventManager* eventManager, VirtualFileSystem& fileSystem, ostrel::Owner* owner);
    ~AssetManager() override;

    virtual DataURI parseDataURI(std::string_view text);
    virtual void mountDirectory(std::string_view directory);
    virtual void mountBoxFile(std::string_view archiveName);
    virtual void mountBoxFileSubtree(std::string_view archiveName, std::string_view rootDirectory);
    virtual void registerLoader(std::string_view extension, TextureLoader* loader);
    virtual void registerLoaders(std::span<const std::string_view> extensions, TextureLoader* loader);
    virtual TextureLoader* textureLoader(std::string_view extension);
    virtual bool assetExists(std::string_view name);
    virtual Asset* addAsset(Asset* asset, std::string_view name);
    virtual Asset* loadAssetNow(Asset* asset, std::string_view name);
    virtual Asset* addAndLoadAssetNow(Asset* asset, std::string_view name);
    virtual void reloadAsset(Asset* asset, std::string_view name);
    virtual void reloadAssetByName(std::string_view name);
    virtual Asset* getAsset(std::string_view name);
    virtual void removeAsset(std::string_view name);
    virtual void releaseAll();
    virtual bool loadAssetFromMemory(Asset* asset, std::span<const std::uint8_t> bytes,
                                     std::string_view name);
    virtual bool loadAssetFromStream(Asset* asset, ostrel::InputStream& input, std::string_view name);
    virtual bool loadAssetFromFile(Asset* asset, std::string_view name);
    // The loader thread's work: the thread-safe part of every registered asset
    // not loaded yet, in the table's order (called directly, on this thread).
    virtual void loadAllThreadSafeParts();
    virtual void startLoading();
    virtual bool isLoading();
    virtual bool loadAllThreadUnsafeParts();
    virtual bool fileExists(std::string_view name);
    virtual void liveUpdate(double elapsedSeconds);
    virtual void checkForChange(std::string_view name, Asset* asset);

    // The registered assets in the table's order.
    template <class F>
    void forEachAsset(F&& f) {
        assets.forEach([&](std::string_view name, Asset*& asset) {
            f(name, asset);
            return 0;
        });
    }
    std::uint64_t assetCount() const noexcept { return assets.count(); }

    DefaultTextureLoader* defaultTextureLoader = nullptr;
    VirtualFileSystem& fs;
    ostrel::StdFileSystem& localFs;
    ostrel::UnmanagedImageFactory imageFactory;
    ostrel::UnmanagedHDRImageFactory hdrImageFactory;
    // Turns liveUpdate on.
    bool liveUpdateEnabled = false;
    double liveUpdatePeriod = 5.0;
    double liveUpdateTimer = 0.0;
    // Loading progress from 0 to 1, written by the loader thread.
    std::atomic<float> loadingPercentage{0.0f};
    EventManager* eventManager = nullptr;
    // What the textures of the manager's assets take from the application's
    // settings (the application's at the manager's construction). Read by the
    // loader thread: set it before loading starts.
    application::TextureSettings textureSettings = application::globalTextureSettings();

private:
    // Makes the default loader and registers it for every default extension that
    // has no loader.
    void makeDefaultLoader();
    void makeLoaderThread();
    // Waits for a running loader thread.
    void finishLoading();
    void mountBox(std::string_view archiveName, std::string_view rootDirectory);
    void postReloadEvent(std::string_view name);
    // The registered assets, in the table's order, as the loader walks them.
    void takeSnapshot();
    void loadQueued();

    ostrel::Dict<TextureLoader*> loaders;
    ostrel::Dict<Asset*> assets;
    ostrel::Dict<std::string> dataURIs;
    ostrel::Thread* loaderThread = nullptr;
    std::vector<std::pair<std::string, Asset*>> loadQueue_;
};

// Loads the asset from a data URI's Base64 text, as a file of the name its media
// type gives; data is what manager.parseDataURI said of the URI (a non-empty
// prefix). False when the text is not Base64 or the asset fails to load.
bool loadAssetFromDataURI(AssetManager& manager, Asset* asset, std::string_view uri, const DataURI& data);

}  // namespace corvale
