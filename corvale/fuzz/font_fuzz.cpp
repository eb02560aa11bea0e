// A font file on arbitrary bytes, loaded as a font asset by an asset manager
// (the face opened by the system's FreeType), then its glyphs made up to their
// texels as the main thread makes them before the upload, which is left out:
// the ASCII glyphs, the replacement character and the first characters of the
// face's character map, each glyph once. Bytes FreeType cannot open as a face
// take the fatal road by design, and so do glyphs FreeType cannot load or
// convert: the first are not given to the asset, the second are only checked
// to come with FreeType's error. Every other glyph has a texture within the
// font's glyph limits (small ones here, so that a glyph beyond them is easy to
// ask for): powers of two around its bitmap, or one empty texel when refused,
// holding (255, coverage) texels with nothing outside the bitmap.
#include <corvale/core/freetype_loader.h>
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/resource/asset.h>
#include <corvale/text/fontasset.h>

#include <ostrel/memory/memory.h>

#include "engine_fuzz.h"
#include "fuzz_check.h"

#include <bit>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr ostrel::DecodeLimits kGlyphLimits{
    .maxWidth = 1024, .maxHeight = 1024, .maxPixels = 1 << 16, .maxBytes = 1 << 17, .maxFrames = 1};

FT_Library library = nullptr;
corvale::VirtualFileSystem* vfs = nullptr;
corvale::AssetManager* manager = nullptr;

void checkRaster(const corvale::GlyphRaster& raster) {
    const std::uint32_t tw = raster.textureWidth, th = raster.textureHeight;
    FUZZ_CHECK(std::has_single_bit(tw) && std::has_single_bit(th));
    FUZZ_CHECK(kGlyphLimits.imageBytes(tw, th, 2).has_value());
    FUZZ_CHECK(raster.texels.size() == std::size_t{tw} * th * 2);
    std::uint32_t width = 0, rows = 0;
    if (raster.glyph() != nullptr) {
        const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(raster.glyph())->bitmap;
        width = bitmap.width;
        rows = bitmap.rows;
        FUZZ_CHECK(tw == corvale::glyphTextureSize(width) && th == corvale::glyphTextureSize(rows));
    } else {
        FUZZ_CHECK(tw == 1 && th == 1);
    }
    for (std::uint32_t i = 0; i < th; ++i)
        for (std::uint32_t j = 0; j < tw; ++j) {
            const std::size_t at = (std::size_t{i} * tw + j) * 2;
            FUZZ_CHECK(raster.texels[at] == 255);
            if (i >= rows || j >= width) FUZZ_CHECK(raster.texels[at + 1] == 0);
        }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzref::quietLog(false);
    if (corvale::loadFreeType("") != corvale::LibraryLoadResult::noLibrary &&
        corvale::freeType.FT_Init_FreeType != nullptr && corvale::freeType.FT_Init_FreeType(&library) == 0) {
        corvale::setFreeTypeLibrary(library);
    } else {
        library = nullptr;
        std::fprintf(stderr, "font_fuzz: FreeType is not available, nothing is fuzzed\n");
    }
    vfs = new corvale::VirtualFileSystem;
    manager = ostrel::memory::New<corvale::AssetManager>(nullptr, *vfs, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (library == nullptr) return 0;
    const std::span<const std::uint8_t> bytes(data, size);
    FT_Face probe = nullptr;
    if (corvale::createFontFace(library, bytes, &probe) != 0) return -1;
    corvale::destroyFontFace(probe);

    auto* asset = ostrel::memory::New<corvale::FontAsset>(16, 1.0f, nullptr);
    corvale::Font& font = *asset->font;
    font.glyphLimits = kGlyphLimits;
    FUZZ_CHECK(manager->loadAssetFromMemory(asset, bytes, "font.ttf"));
    FUZZ_CHECK(font.face != nullptr && font.library == library);

    std::vector<char32_t> codes;
    for (char32_t c = 0; c < 128; ++c) codes.push_back(c);
    codes.push_back(corvale::replacementCharacter);
    FT_UInt index = 0;
    FT_ULong code = corvale::freeType.FT_Get_First_Char(font.face, &index);
    for (int n = 0; n < 16 && index != 0;
         ++n, code = corvale::freeType.FT_Get_Next_Char(font.face, code, &index))
        codes.push_back(static_cast<char32_t>(code));

    std::set<FT_UInt> made;
    for (const char32_t c : codes) {
        if (!made.insert(corvale::freeType.FT_Get_Char_Index(font.face, c)).second) continue;
        corvale::GlyphRaster raster;
        std::string error;
        if (!font.rasteriseGlyph(c, raster, error)) {
            FUZZ_CHECK(error.starts_with("FT_"));
            continue;
        }
        checkRaster(raster);
    }
    asset->release();
    FUZZ_CHECK(font.face == nullptr && asset->bytes.empty());
    ostrel::memory::Delete(asset);
    return 0;
}
