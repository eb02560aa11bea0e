// A texture asset's loader-thread part on arbitrary bytes, as an asset manager
// runs it, then the DXT compression its main-thread part would do. The first
// byte picks the file name, and so the reader the default texture loader
// chooses (or none), or makes the rest a data URI read as a glTF image's; its
// high bits ask for mipmaps and for a kind other than plain. Whatever the bytes:
// - the asset reports what it loaded; any kind but plain asks for no mipmaps
//   and no compression;
// - a loaded buffer is described consistently, inside the decode limits, its
//   bytes those of the decoded image when an image owns them (DDS data is
//   taken as it comes);
// - an 8-bit RGB or RGBA 2D buffer compresses to DXT1 or DXT5 blocks of the
//   size the levels take, with the whole mip chain when mipmaps are asked for,
//   or is left as it is when it holds fewer bytes than its size asks.
#include <corvale/core/dxt.h>
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/textureasset.h>

#include <ostrel/coding/base64.h>
#include <ostrel/memory/memory.h>

#include "engine_fuzz.h"
#include "fuzz_check.h"

#include <string_view>

namespace {

using corvale::TextureAsset;

// Small limits keep each compression short: 16 K texels at most.
constexpr ostrel::DecodeLimits kLimits{
    .maxWidth = 1024, .maxHeight = 1024, .maxPixels = 1 << 14, .maxBytes = 1 << 20, .maxFrames = 4};

constexpr std::string_view names[] = {
    "a.png", "a.PNG", "a.jpg",  "a.jpeg", "a.bmp", "a.tga", "a.hdr",
    "a.dds", "a.gif", "a.webp", "a",      ".png",  "a.ktx", "dir.png/a",
};
constexpr std::uint8_t dataURI = 15;

corvale::VirtualFileSystem* vfs = nullptr;
corvale::AssetManager* manager = nullptr;

void checkBuffer(const TextureAsset& asset) {
    const corvale::TextureBuffer& buffer = asset.buffer;
    const corvale::TextureSize& size = buffer.size;
    FUZZ_CHECK(buffer.mipLevels >= 1);
    FUZZ_CHECK(size.width >= 1 && size.width <= kLimits.maxWidth && size.height >= 1 &&
               size.height <= kLimits.maxHeight);
    const auto complete = corvale::texture::bufferBytes(buffer.format, size, buffer.mipLevels);
    FUZZ_CHECK(complete.has_value());
    if (asset.image) {
        FUZZ_CHECK(!buffer.data.empty());
        FUZZ_CHECK(asset.bufferOwnedByImage && buffer.data.data() == asset.image->data().data());
        FUZZ_CHECK(buffer.format.target == GL_TEXTURE_2D && buffer.mipLevels == 1 && size.depth == 0);
        FUZZ_CHECK(*complete == buffer.data.size());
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

void checkCompression(TextureAsset& asset) {
    const corvale::TextureBuffer before = asset.buffer;
    const std::uint32_t w = before.size.width, h = before.size.height;
    bool alpha = false;
    const corvale::TextureFormat& f = before.format;
    if (!compressible(f, alpha)) return;  // the main-thread part compresses nothing else
    if (f.pixelType != GL_UNSIGNED_BYTE || f.blockSize != 0 ||
        before.data.size() < std::uint64_t{w} * h * (alpha ? 4 : 3)) {
        asset.compressToDXT(alpha);
        FUZZ_CHECK(asset.buffer.data.data() == before.data.data() && asset.buffer.format == before.format);
        return;
    }
    asset.compressToDXT(alpha);
    const corvale::TextureBuffer& after = asset.buffer;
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
    vfs = new corvale::VirtualFileSystem;
    manager = ostrel::memory::New<corvale::AssetManager>(nullptr, *vfs, nullptr);
    manager->defaultTextureLoader->limits = kLimits;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0] & 15;
    const bool mipmaps = (data[0] & 16) != 0;
    const bool plain = (data[0] & 32) == 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);

    auto* asset = ostrel::memory::New<TextureAsset>(nullptr);
    asset->generateMipmaps = mipmaps;
    asset->useDXTCompression = true;
    asset->kind = plain ? corvale::TextureAssetKind::plain : corvale::TextureAssetKind::lookUpTable;
    bool loaded = false;
    bool tried = false;  // the asset's loader-thread part ran
    if (choice == dataURI) {
        // As a glTF image given by a data URI: its media type names the file.
        const std::string_view uri(reinterpret_cast<const char*>(rest.data()), rest.size());
        const corvale::DataURI type = manager->parseDataURI(uri);
        if (!type.prefix.empty()) {
            FUZZ_CHECK(uri.starts_with(type.prefix) && type.fileName.ends_with(type.extension));
            const auto bytes = ostrel::base64::decode(uri.substr(type.prefix.size()));
            tried = bytes.has_value();
            loaded = tried && manager->loadAssetFromMemory(asset, *bytes, type.fileName);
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
        if (asset->useDXTCompression) checkCompression(*asset);
    }
    asset->release();
    FUZZ_CHECK(!asset->loaded && asset->buffer.data.empty() && !asset->image);
    ostrel::memory::Delete(asset);
    return 0;
}
