// A texture asset on arbitrary bytes, as an asset manager loads it: the loader-
// thread part through the default texture loader (the library readers, the DDS
// reader, or SDL2_image when the application opened it), then the main-thread
// part over an OpenGL table that does nothing, so that everything but the
// driver runs: DXT compression, the texture's creation checks, the release of
// the CPU data.
//
// The first byte picks the file name (its low four bits; 15 makes the rest a data
// URI, read as a glTF image's), asks for mipmaps (16) and for a kind other than
// plain (32), takes the SDL2_image road (64) and keeps the CPU data after the
// upload (128). The second byte's low two bits are the surface conversion of the
// SDL2_image road; its bit 4 asks for DXT compression. Whatever the bytes:
// - the asset reports what it loaded; any kind but plain asks for no mipmaps
//   and no compression;
// - a loaded buffer is described consistently, inside the decode limits, its
//   bytes those of the decoded image when an image owns them, tight 8-bit RGB or
//   RGBA rows under a view when SDL2_image made them (DDS data is taken as it
//   comes);
// - the main-thread part reports the texture it made, compresses an 8-bit RGB
//   or RGBA 2D buffer to DXT1 or DXT5 blocks of the size the levels take, and
//   keeps the CPU data only when asked to.
#include <corvale/core/dxt.h>
#include <corvale/core/logger.h>
#include <corvale/core/sdl_loader.h>
#include <corvale/core/sdlimage_loader.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/texture.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/sdlimage.h>
#include <corvale/resource/textureasset.h>
#include <corvale/resource/textureimage.h>

#include <ostrel/memory/memory.h>

#include "engine_fuzz.h"
#include "fuzz_check.h"
#include "image_fuzz.h"
#include "stub_gl.h"

#include <sanitizer/lsan_interface.h>

#include <cstring>
#include <string_view>

namespace {

using corvale::TextureAsset;

// The readers' limits of every image fuzz program: 16 MB per buffer at most.
constexpr ostrel::DecodeLimits kLimits = fuzzref::kFuzzLimits;

constexpr std::string_view names[] = {
    "a.png", "a.PNG", "a.jpg",  "a.jpeg", "a.bmp", "a.tga", "a.hdr",
    "a.dds", "a.gif", "a.webp", "a",      ".png",  "a.ktx", "dir.png/a",
};
constexpr std::uint8_t dataURI = 15;

corvale::VirtualFileSystem* vfs = nullptr;
corvale::AssetManager* manager = nullptr;
corvale::SdlImageFunctions sdlImageTable{};  // as opened; emptied for the library road

// SDL2_image (2.6.3) picks its reader by the content, and some of its readers
// fault on hostile files in ways the engine cannot reach: the XCF reader asks for
// allocations of exabytes (which malloc refuses outside the sanitizers), the SVG
// reader leaves a 16-byte block behind. So that the program keeps finding faults
// of its own, SDL2_image is handed only the formats whose headers the engine
// reads before decoding (PNG, JPEG, GIF, BMP, QOI, PCX, PNM; TGA it never reads
// from memory), and the leak checker ignores what it allocates while it reads a
// file that it takes for SVG (the text "<svg" in its first 4095 bytes) should one
// of those readers pass it on.
bool headerReadByTheEngine(const char* magic, std::size_t n) {
    const auto starts = [&](std::string_view sign) {
        return n >= sign.size() && std::memcmp(magic, sign.data(), sign.size()) == 0;
    };
    return starts("\x89PNG") || starts("\xFF\xD8") || starts("GIF8") || starts("BM") || starts("qoif") ||
           (n >= 3 && magic[0] == 0x0A && magic[2] == 1) || (n >= 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6');
}

SDL_Surface* SDLCALL loadImage(SDL_RWops* source, int freeSource) {
    char magic[4096];
    const Sint64 start = source->seek(source, 0, RW_SEEK_CUR);
    const std::size_t n = source->read(source, magic, 1, sizeof magic - 1);
    magic[n] = '\0';
    source->seek(source, start, RW_SEEK_SET);
    if (!headerReadByTheEngine(magic, n)) {
        if (freeSource != 0) source->close(source);
        return nullptr;
    }
    const bool svg = std::strstr(magic, "<svg") != nullptr;
    if (svg) __lsan_disable();
    SDL_Surface* surface = sdlImageTable.IMG_Load_RW(source, freeSource);
    if (svg) __lsan_enable();
    return surface;
}

void checkBuffer(const TextureAsset& asset) {
    const corvale::TextureBuffer& buffer = asset.buffer;
    const corvale::TextureSize& size = buffer.size;
    FUZZ_CHECK(buffer.mipLevels >= 1);
    FUZZ_CHECK(size.width >= 1 && size.width <= kLimits.maxWidth && size.height >= 1 &&
               size.height <= kLimits.maxHeight);
    const auto complete = corvale::texture::bufferBytes(buffer.format, size, buffer.mipLevels);
    FUZZ_CHECK(complete.has_value());
    if (asset.image && asset.bufferOwnedByImage) {
        // A library reader's image, its pixels the buffer.
        FUZZ_CHECK(!buffer.data.empty() && buffer.data.data() == asset.image->data().data());
        FUZZ_CHECK(buffer.format.target == GL_TEXTURE_2D && buffer.mipLevels == 1 && size.depth == 0);
        FUZZ_CHECK(*complete == buffer.data.size());
    } else if (asset.image) {
        // SDL2_image's surface copied to tight rows, with a view over them.
        FUZZ_CHECK(dynamic_cast<corvale::TextureImage*>(asset.image.get()) != nullptr);
        const bool rgb = buffer.format.internalFormat == GL_RGB8;
        FUZZ_CHECK(rgb ? buffer.format.format == GL_RGB
                       : buffer.format.format == GL_RGBA && buffer.format.internalFormat == GL_RGBA8);
        if (asset.surfaceConversion == 1) FUZZ_CHECK(rgb);
        if (asset.surfaceConversion >= 2) FUZZ_CHECK(!rgb);
        FUZZ_CHECK(buffer.format.target == GL_TEXTURE_2D && buffer.mipLevels == 1 && size.depth == 0);
        FUZZ_CHECK(buffer.data.size() == std::uint64_t{size.width} * size.height * (rgb ? 3 : 4));
        FUZZ_CHECK(kLimits.imageBytes(size.width, size.height, rgb ? 3 : 4).has_value());
    } else {
        // DDS data is taken as it comes, short (even empty) or not: the upload
        // reports what is missing.
        FUZZ_CHECK(!asset.bufferOwnedByImage && asset.extension == ".dds");
    }
}

// What the main-thread part compresses, and with which block.
bool compressible(const corvale::TextureFormat& f, bool& alpha) {
    if (f.target != GL_TEXTURE_2D) return false;
    alpha = f.format == GL_RGBA && f.internalFormat == GL_RGBA8;
    return alpha || (f.format == GL_RGB && f.internalFormat == GL_RGB8);
}

// The main-thread part, with the buffer it started from, when the asset keeps it.
void checkMainThreadPart(TextureAsset& asset) {
    const corvale::TextureBuffer before = asset.buffer;
    const bool fromImageOnly = before.data.empty();
    const bool made = asset.loadThreadUnsafePart();
    FUZZ_CHECK(made == asset.texture->valid());
    if (made) FUZZ_CHECK(asset.loadThreadUnsafePart());  // a second call keeps the texture
    if (!asset.persistent) {
        FUZZ_CHECK(asset.buffer.data.empty() && !asset.image);
        return;
    }
    if (fromImageOnly) return;
    const corvale::TextureBuffer& after = asset.buffer;
    const std::uint32_t w = before.size.width, h = before.size.height;
    bool alpha = false;
    const corvale::TextureFormat& f = before.format;
    if (!asset.useDXTCompression || !compressible(f, alpha)) {
        FUZZ_CHECK(after.data.data() == before.data.data() && after.format == before.format);
        return;
    }
    if (f.pixelType != GL_UNSIGNED_BYTE || f.blockSize != 0 ||
        before.data.size() < std::uint64_t{w} * h * (alpha ? 4 : 3)) {
        // Too short to compress: left as it is.
        FUZZ_CHECK(after.data.data() == before.data.data() && after.format == before.format);
        return;
    }
    const std::uint32_t levels =
        asset.generateMipmaps && before.mipLevels == 1 ? corvale::texture::fullMipChain(w, h) : 1;
    std::uint64_t bytes = 0;
    for (std::uint32_t l = 0; l < levels; ++l)
        bytes += *corvale::dxt::compressedLevelBytes(std::max(1u, w >> l), std::max(1u, h >> l), alpha);
    FUZZ_CHECK(after.mipLevels == levels && after.data.size() == bytes && after.size == before.size);
    FUZZ_CHECK(after.format.blockSize == corvale::dxt::blockSize(alpha));
    FUZZ_CHECK(after.format.internalFormat ==
               (alpha ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    FUZZ_CHECK(!asset.image && !asset.bufferOwnedByImage);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzref::quietLog(false);
    fuzzref::installStubGl();
    if (corvale::loadSdl("") != corvale::LibraryLoadResult::noLibrary &&
        corvale::loadSdlImage("") != corvale::LibraryLoadResult::noLibrary && corvale::sdlimage::available())
        sdlImageTable = corvale::sdlImage;
    vfs = new corvale::VirtualFileSystem;
    manager = ostrel::memory::New<corvale::AssetManager>(nullptr, *vfs, nullptr);
    manager->defaultTextureLoader->limits = kLimits;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t choice = data[0] & 15;
    const bool mipmaps = (data[0] & 16) != 0;
    const bool plain = (data[0] & 32) == 0;
    const bool sdlImage = (data[0] & 64) != 0;
    const bool persistent = (data[0] & 128) != 0;
    const std::span<const std::uint8_t> rest(data + 2, size - 2);

    // The application opened SDL2_image, or not.
    corvale::sdlImage = corvale::SdlImageFunctions{};
    if (sdlImage && sdlImageTable.IMG_Load_RW != nullptr) {
        corvale::sdlImage = sdlImageTable;
        corvale::sdlImage.IMG_Load_RW = &loadImage;
    }
    auto* asset = ostrel::memory::New<TextureAsset>(nullptr);
    asset->generateMipmaps = mipmaps;
    asset->useDXTCompression = (data[1] & 4) != 0;
    asset->persistent = persistent;
    asset->surfaceConversion = data[1] & 3;
    asset->kind = plain ? corvale::TextureAssetKind::plain : corvale::TextureAssetKind::lookUpTable;
    bool loaded = false;
    bool tried = false;  // the asset's loader-thread part ran
    if (choice == dataURI) {
        // As a glTF image given by a data URI: its media type names the file.
        const std::string_view uri(reinterpret_cast<const char*>(rest.data()), rest.size());
        const corvale::DataURI type = manager->parseDataURI(uri);
        if (!type.prefix.empty()) {
            FUZZ_CHECK(uri.starts_with(type.prefix) && type.fileName.ends_with(type.extension));
            loaded = corvale::loadAssetFromDataURI(*manager, asset, uri, type);
            tried = loaded || !asset->fileName.empty();
        } else {
            FUZZ_CHECK(type.fileName.empty() && type.extension.empty());
        }
    } else if (choice < std::size(names)) {
        tried = true;
        loaded = manager->loadAssetFromMemory(asset, rest, names[choice]);
    }
    FUZZ_CHECK(loaded == asset->loaded);
    if (tried && !plain) FUZZ_CHECK(!asset->generateMipmaps && !asset->useDXTCompression);
    if (loaded) {
        checkBuffer(*asset);
        checkMainThreadPart(*asset);
    } else {
        FUZZ_CHECK(!asset->loadThreadUnsafePart() && !asset->texture->valid());
    }
    asset->release();
    FUZZ_CHECK(!asset->loaded && asset->buffer.data.empty() && !asset->image && !asset->texture->valid());
    ostrel::memory::Delete(asset);
    return 0;
}
