/*
 * Loads one image file into a GPU texture in two steps. loadThreadSafePart, on the loader thread,
 * applies the manager's texture settings and picks the loader registered for the file's
 * lower-cased extension; that loader fills the buffer or the image. loadThreadUnsafePart may
 * compress an 8-bit RGB or RGBA 2D buffer to DXT blocks, creates the texture by the asset's kind,
 * and drops the CPU data unless persistent. The loaded flag links the steps: the second fails
 * unless the first succeeded, and release clears it so the asset can load again.
 */
#include <corvale/resource/textureasset.h>

#include <corvale/core/dxt.h>
#include <corvale/core/logger.h>
#include <corvale/graphics/lut.h>

#include <ostrel/core/checked.h>
#include <ostrel/memory/memory.h>

#include <algorithm>
#include <vector>

namespace corvale {

TextureAsset::TextureAsset(ostrel::Owner* owner) : Asset(owner), texture(new Texture(this)) {}

std::string TextureAsset::extensionOf(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    // Examples: "dir/Image.PNG" gives ".png"; ".hidden" gives "" because its dot begins the
    // component; "a.b/c" gives "" because the last component has no dot.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string result(last.substr(dot));
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

bool TextureAsset::loadThreadSafePart(std::string_view name, ostrel::InputStream& input,
                                      ostrel::ReadOnlyFileSystem&, AssetManager& manager) {
    // A repeated call after a successful load keeps the data already loaded.
    if (loaded) return true;
    assetManager = &manager;
    const application::TextureSettings& settings = manager.textureSettings;
    texture->useAnisotropicFiltering = settings.anisotropicFiltering;
    // The default anisotropy is capped by the settings' maximum, e.g. a default of 16 with a
    // maximum of 8 gives 8.
    texture->anisotropy = std::min(settings.defaultAnisotropy, settings.maxAnisotropy);
    if (kind != TextureAssetKind::plain) {
        texture->useAnisotropicFiltering = false;
        texture->anisotropy = 0.0f;
        generateMipmaps = false;
        useDXTCompression = false;
    }
    fileName = name;
    extension = extensionOf(fileName);
    TextureLoader* loader = manager.textureLoader(extension);
    if (loader == nullptr) {
        logger::logError(fileName, ": unsupported texture file extension \"", extension, "\"");
        loaded = false;
        return false;
    }
    const TextureLoadResult result = loader->load(fileName, extension, input, *this, loaderOption);
    loaded = result.first;
    // A loader may fail without a message; only a non-empty one is logged.
    if (!loaded && !result.second.empty()) logger::logError(result.second);
    return loaded;
}

bool TextureAsset::loadThreadUnsafePart() {
    if (!loaded) return false;
    if (texture->valid()) return true;
    if (!buffer.data.empty()) {
        // CPU-side mipmap generation is asked for only when the buffer carries a single level; a
        // buffer with its own chain keeps those levels.
        bool mipmaps = generateMipmaps && buffer.mipLevels == 1;
        if (useDXTCompression) {
            const TextureFormat& f = buffer.format;
            const bool flat = f.target == GL_TEXTURE_2D;
            if (flat && f.format == GL_RGBA && f.internalFormat == GL_RGBA8) {
                logger::logInfo("Compressing ", fileName, " to DXT5/BC3");
                compressToDXT(true);
                // compressToDXT makes its own levels, so the upload must not generate any.
                mipmaps = false;
            } else if (flat && f.format == GL_RGB && f.internalFormat == GL_RGB8) {
                logger::logInfo("Compressing ", fileName, " to DXT1/BC1");
                compressToDXT(false);
                mipmaps = false;
            } else {
                logger::logWarning(fileName, ": ", "texture compression for target ", f.target,
                                   " and internal format ", f.internalFormat, " is not supported");
            }
        }
        // A 3D buffer overrides whatever kind the creator set, and size3D takes the buffer's
        // width.
        if (buffer.format.target == GL_TEXTURE_3D) {
            kind = TextureAssetKind::volume;
            size3D = buffer.size.width;
            texture->createFromBuffer(buffer, mipmaps);
        } else if (kind == TextureAssetKind::lookUpTable) {
            lut::createLUTTexture(buffer, *texture);
        } else if (kind == TextureAssetKind::volumeFromImage) {
            texture->createFromBuffer3D(buffer, size3D);
        } else {
            texture->createFromBuffer(buffer, mipmaps);
        }
    } else if (image) {
        // With no buffer bytes the library image is uploaded directly, and compression is not
        // applied to it.
        if (useDXTCompression)
            logger::logWarning("Texture compression for SuperImage source is not supported");
        if (kind == TextureAssetKind::volumeFromImage)
            texture->createFromImage3D(*image, size3D);
        else
            texture->createFromImage(*image, generateMipmaps);
    } else {
        // Neither a buffer nor an image means there is nothing to upload, so the step fails.
        return false;
    }
    // The CPU copy goes after the upload unless persistent; the texture's validity decides the
    // result.
    if (!persistent) releaseBuffer();
    return texture->valid();
}

void TextureAsset::release() {
    texture->release();
    releaseBuffer();
    loaded = false;
}

void TextureAsset::releaseBuffer() {
    releaseData();
}

void TextureAsset::compressToDXT(bool alpha) {
    const TextureFormat& f = buffer.format;
    const std::uint32_t bytesPerPixel = alpha ? 4 : 3;
    const std::uint32_t width = buffer.size.width;
    const std::uint32_t height = buffer.size.height;
    // Level 0's byte count, e.g. 256×256 RGBA is 262144; on overflow the result is empty, the
    // check below fails and the buffer stays as it is.
    const auto pixelBytes = ostrel::checkedMul(std::uint64_t{width} * height, std::uint64_t{bytesPerPixel});
    if (f.numChannels() != bytesPerPixel || f.pixelType != GL_UNSIGNED_BYTE || f.blockSize != 0 ||
        width == 0 || height == 0 || !pixelBytes || *pixelBytes > buffer.data.size()) {
        logger::logError(fileName, ": cannot compress ", width, "x", height, " texels of format ", f.format,
                         " and internal format ", f.internalFormat, " from ", buffer.data.size(), " bytes");
        return;
    }
    // The full chain from fullMipChain when mipmaps are wanted and the buffer has one level;
    // otherwise only the base level.
    const std::uint32_t levels =
        generateMipmaps && buffer.mipLevels == 1 ? texture::fullMipChain(width, height) : 1;
    // Sums the block bytes of every level with overflow checks, so one allocation holds the whole
    // chain; each side halves per level down to a floor of 1.
    std::uint64_t total = 0;
    for (std::uint32_t l = 0; l < levels; ++l) {
        const auto bytes =
            dxt::compressedLevelBytes(std::max(1u, width >> l), std::max(1u, height >> l), alpha);
        if (!bytes || !ostrel::checkedAdd(total, *bytes, total) || total > std::uint64_t{SIZE_MAX}) {
            logger::logError(fileName, ": ", width, "x", height, " texels are too many to compress");
            return;
        }
    }
    std::span<std::uint8_t> blocks = ostrel::memory::NewArray<std::uint8_t>(static_cast<std::size_t>(total));
    std::size_t written = dxt::compressImage(blocks, buffer.data, width, height, bytesPerPixel, alpha);
    if (levels > 1) {
        // The smaller levels, each made from the one before it.
        std::vector<std::uint8_t> previous(buffer.data.begin(), buffer.data.begin() + *pixelBytes);
        std::vector<std::uint8_t> next;
        std::uint32_t w = width, h = height;
        for (std::uint32_t l = 1; l < levels; ++l) {
            const std::uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
            next.resize(std::size_t{nw} * nh * bytesPerPixel);
            dxt::halveLevel(previous.data(), w, h, bytesPerPixel, next.data());
            written += dxt::compressImage(blocks.subspan(written), next, nw, nh, bytesPerPixel, alpha);
            previous.swap(next);
            w = nw;
            h = nh;
        }
    }
    // The old bytes are freed only after every level was made from them; releaseBuffer also
    // deletes any image view over them first.
    releaseBuffer();
    buffer.data = blocks;
    buffer.format.internalFormat = alpha ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    buffer.format.blockSize = dxt::blockSize(alpha);
    buffer.mipLevels = levels;
}

}  // namespace corvale
