#pragma once
// FontAsset: a font file loaded as an asset of a scene. The loader thread reads
// the file and opens the face (with the application's FreeType library); the
// main thread then makes the glyph program and glyphs 0 to 127. The asset owns
// the file's bytes, which the face reads for as long as it lives: release drops
// the face and its glyphs before the bytes.

#include <corvale/resource/asset.h>
#include <corvale/text/font.h>

#include <cstdint>
#include <span>

namespace corvale {

class FontAsset : public Asset {
public:
    FontAsset(std::uint32_t size, float pixelRatio, ostrel::Owner* owner);
    ~FontAsset() override;

    // Without FreeType: a warning and false.
    bool loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                            ostrel::ReadOnlyFileSystem& fileSystem, AssetManager& manager) override;
    bool loadThreadUnsafePart() override;
    void release() override;

    Font* font = nullptr;
    std::span<std::uint8_t> bytes;
};

}  // namespace corvale
