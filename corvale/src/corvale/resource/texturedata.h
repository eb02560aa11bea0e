#pragma once
// TextureAssetData: the CPU side of a texture asset that a texture loader fills
// on the loader thread: the TextureBuffer, the decoded image when there is one,
// and who owns the buffer's bytes. The texture asset builds on it.
//
// Ownership: `image` is deleted with the data. The buffer's bytes are the
// image's pixel array when bufferOwnedByImage is set (deleting the image frees
// them); otherwise they were made with memory::NewArray and are freed here.
// A view over the buffer (TextureImage) is deleted before the bytes.

#include <corvale/graphics/texture.h>

#include <ostrel/image/image.h>

#include <cstdint>

namespace corvale {

struct TextureAssetData {
    TextureAssetData() = default;
    TextureAssetData(const TextureAssetData&) = delete;
    TextureAssetData& operator=(const TextureAssetData&) = delete;
    virtual ~TextureAssetData() { releaseData(); }

    ostrel::ImagePtr<> image;
    TextureBuffer buffer;
    // Raster size of ".svg" files on the SDL2_image path; either 0: the file's own.
    std::uint32_t svgWidth = 0;
    std::uint32_t svgHeight = 0;
    // SDL2_image layout: 0 keep RGB24 and RGBA32, 1 always RGB24, else RGBA32.
    std::uint32_t surfaceConversion = 0;
    bool bufferOwnedByImage = false;

    // Deletes the image (a view first, before the bytes it looks at) and frees
    // the bytes the data owns; the buffer then refers to none.
    void releaseData() noexcept {
        image.reset();
        if (!bufferOwnedByImage) freeTextureBufferData(buffer);
        buffer.data = {};
        bufferOwnedByImage = false;
    }
};

}  // namespace corvale
