// A font file on arbitrary bytes, loaded as a font asset by an asset manager
// (the face opened by the system's FreeType), then its glyphs made as the main
// thread makes them, through the font's own functions and with the bounds the
// engine ships, at the game's larger size: preloadASCII, then the replacement
// character and the first characters of the face's character map as drawing
// meets them. The uploads go to a fake driver that keeps each texture's texels.
// Bytes FreeType cannot open as a face take the fatal road by design and are
// not given to the asset. Whatever the glyphs:
// - every glyph met is held, its texture the powers of two around its bitmap
//   (one texel for a glyph drawn empty: refused by the bounds, or one FreeType
//   cannot load or convert), holding (255, coverage) texels with nothing
//   outside the bitmap;
// - no bitmap is wider or taller than the font's glyph side limit, and the
//   glyphs hold what the font counts: those of drawn code points within its
//   glyph memory limit, and those of the control codes within it apart;
// - unloading the asset deletes every texture.
#include <corvale/core/freetype_loader.h>
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/resource/asset.h>
#include <corvale/text/fontasset.h>

#include <ostrel/memory/memory.h>

#include "../tests/support/fake_texture_gl.h"
#include "engine_fuzz.h"
#include "fuzz_check.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

namespace {

FT_Library library = nullptr;
corvale::VirtualFileSystem* vfs = nullptr;
corvale::AssetManager* manager = nullptr;
corvale::testsupport::FakeTextureGl* driver = nullptr;

// Checks one glyph and its texture; returns what it holds.
std::uint64_t checkGlyph(const corvale::Font& font, const corvale::Glyph& glyph) {
    FUZZ_CHECK(glyph.valid);
    const auto found = driver->textures.find(glyph.texture);
    FUZZ_CHECK(found != driver->textures.end());
    const corvale::testsupport::FakeTextureGl::Texture& texture = found->second;
    const std::uint32_t tw = glyph.textureWidth, th = glyph.textureHeight;
    FUZZ_CHECK(texture.width == tw && texture.height == th);
    FUZZ_CHECK(std::has_single_bit(tw) && std::has_single_bit(th));
    FUZZ_CHECK(texture.texels.size() == std::size_t{tw} * th * 2);
    std::uint32_t width = 0, rows = 0;
    std::uint64_t held = 0;
    if (glyph.glyph != nullptr) {
        const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph.glyph)->bitmap;
        width = bitmap.width;
        rows = bitmap.rows;
        FUZZ_CHECK(width <= font.glyphSideLimit() && rows <= font.glyphSideLimit());
        FUZZ_CHECK(tw == corvale::glyphTextureSize(width) && th == corvale::glyphTextureSize(rows));
        held = std::uint64_t{rows} * static_cast<std::uint64_t>(std::abs(bitmap.pitch)) +
               std::uint64_t{tw} * th * 2;
    } else {
        FUZZ_CHECK(tw == 1 && th == 1);
    }
    for (std::uint32_t i = 0; i < th; ++i)
        for (std::uint32_t j = 0; j < tw; ++j) {
            const std::size_t at = (std::size_t{i} * tw + j) * 2;
            FUZZ_CHECK(texture.texels[at] == 255);
            if (i >= rows || j >= width) FUZZ_CHECK(texture.texels[at + 1] == 0);
        }
    return held;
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
    driver = new corvale::testsupport::FakeTextureGl;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (library == nullptr) return 0;
    const std::span<const std::uint8_t> bytes(data, size);
    FT_Face probe = nullptr;
    if (corvale::createFontFace(library, bytes, &probe) != 0) return -1;
    corvale::destroyFontFace(probe);

    auto* asset = ostrel::memory::New<corvale::FontAsset>(27, 1.0f, nullptr);
    corvale::Font& font = *asset->font;
    FUZZ_CHECK(manager->loadAssetFromMemory(asset, bytes, "font.ttf"));
    FUZZ_CHECK(font.face != nullptr && font.library == library);

    font.preloadASCII();
    for (char32_t c = 0; c < 128; ++c) FUZZ_CHECK(font.glyphs.find(c) != nullptr);
    FUZZ_CHECK(font.glyphFor(corvale::replacementCharacter) != nullptr);
    FT_UInt index = 0;
    FT_ULong code = corvale::freeType.FT_Get_First_Char(font.face, &index);
    for (int n = 0; n < 16 && index != 0;
         ++n, code = corvale::freeType.FT_Get_Next_Char(font.face, code, &index))
        FUZZ_CHECK(font.glyphFor(static_cast<char32_t>(code)) != nullptr);

    std::uint64_t drawn = 0, controls = 0;
    font.glyphs.forEach([&](char32_t code, const corvale::Glyph& glyph) {
        (corvale::isDrawnCodePoint(code) ? drawn : controls) += checkGlyph(font, glyph);
    });
    FUZZ_CHECK(drawn + controls == font.glyphMemory() && controls == font.controlGlyphMemory());
    FUZZ_CHECK(drawn <= font.glyphMemoryLimit && controls <= font.glyphMemoryLimit);

    asset->release();
    FUZZ_CHECK(font.face == nullptr && asset->bytes.empty() && font.glyphMemory() == 0);
    FUZZ_CHECK(driver->textures.empty());
    ostrel::memory::Delete(asset);
    return 0;
}
