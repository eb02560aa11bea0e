#pragma once
// TextureAsset: the asset of one image file that ends as one GPU Texture.
//
// On the loader thread the texture loader registered for the file's extension
// fills the CPU data (TextureAssetData: the buffer and, from the library's
// readers, the decoded image). On the main thread the data is optionally
// compressed to DXT1 (8-bit RGB) or DXT5 (8-bit RGBA), with a mip chain made
// on the CPU when mipmaps are wanted, and the texture is made by the asset's
// kind:
//   plain          whatever the buffer's target says (2D, cube map, 1D), or
//                  a 2D texture from the image;
//   lookUpTable    a 64³ colour look-up table from a 512×512 picture (lut.h);
//   volumeFromImage a size3D³ 3D texture from a 2D picture of size3D³ pixels;
//   volume         a 3D texture from volume data: set by the asset itself
//                  whenever the buffer is a 3D one (a DDS volume).
// Any kind but plain never makes mipmaps, never compresses and has no
// anisotropic filtering. Unless `persistent`, the CPU data goes after the
// upload.
//
// The creator sets kind, size3D, generateMipmaps, useDXTCompression,
// persistent, the SVG size or surfaceConversion before the asset is loaded.
// release() drops the texture and the CPU data; the asset may then load again.

#include <corvale/graphics/texture.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/texturedata.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace corvale {

// The values of TextureAsset::kind.
struct TextureAssetKind {
    enum : std::uint32_t {
        plain = 0,
        lookUpTable = 1,
        volumeFromImage = 2,
        volume = 3,
    };
};

class TextureAsset : public Asset, public TextureAssetData {
public:
    explicit TextureAsset(ostrel::Owner* owner);

    AssetManager* assetManager = nullptr;
    Texture* texture;  // owned by the asset
    bool loaded = false;
    bool persistent = false;
    bool generateMipmaps = true;
    bool useDXTCompression = false;
    std::uint32_t kind = TextureAssetKind::plain;
    std::uint32_t size3D = 0;
    // Handed to the texture loader as it is; the default loader ignores it.
    std::uint32_t loaderOption = 0;
    std::string fileName;
    // The lower-case extension of fileName with its dot ("" when none).
    std::string extension;

    bool loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                            ostrel::ReadOnlyFileSystem& fileSystem, AssetManager& manager) override;
    // True when the texture is valid afterwards.
    bool loadThreadUnsafePart() override;
    void release() override;
    // Deletes the image and the buffer's bytes (whoever owns them).
    virtual void releaseBuffer();
    // Replaces an 8-bit RGB (alpha false) or RGBA (alpha true) 2D buffer by its
    // DXT1 or DXT5 blocks, with the whole mip chain when generateMipmaps is set
    // and the buffer has one level. A buffer of another layout, or with fewer
    // bytes than its size asks, is left as it is (logged).
    virtual void compressToDXT(bool alpha);

    // The extension of the last path component ('/' or '\\' separate), from its
    // last dot, ASCII lower-cased; "" when there is no dot or the dot begins the
    // component.
    static std::string extensionOf(std::string_view fileName);
};

}  // namespace corvale
