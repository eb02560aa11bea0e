/*
 * Tests Font against a live OpenGL context and FreeType. They check that text widths equal
 * FreeType's own advances on a separate face, that wrapped sizes follow line breaks and counts,
 * that glyphs are cached once, and that reloading a glyph releases its old FreeType glyph. They
 * also read glyph textures and the framebuffer back to compare texels and ink positions with the
 * glyph bitmaps and bearings. FontManager and FontAsset are exercised for default fonts, lookup by
 * name, and loading, reloading and release.
 */
#include <corvale/text/font.h>
#include <corvale/text/fontasset.h>
#include <corvale/text/fontmanager.h>

#include <corvale/core/application_globals.h>
#include <corvale/core/gl_loader.h>
#include <corvale/core/vfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/font_fixture.h"
#include "support/glyph_expect.h"
#include "support/logcapture.h"
#include "support/textpixels.h"
#include "support/ttf_writer.h"

using namespace corvale;
using testsupport::FramePixels;

namespace {

// A font loaded from a staged file at a size, with its glyph program, or none
// when FreeType is missing.
class FontGlTest : public testsupport::FontGlTestBase {
protected:
    // FreeType's own answer, on a face of its own: the advance in whole pixels.
    std::int32_t freeTypeAdvance(const Font& font, char32_t code) {
        // The reference face is made on first use from a copy of the file's bytes. bytes_ is a
        // member so that the buffer lives as long as reference_.
        if (reference_ == nullptr) {
            bytes_ = testsupport::readFile(testsupport::sansFontPath);
            EXPECT_EQ(createFontFace(testsupport::freeTypeLibrary(), bytes_, &reference_), 0);
        }
        // The character size is in 26.6 fixed point, so a height of 16 becomes 1024. At 96 dpi
        // that is 16 × 96 / 72, about 21.33 pixels per em.
        const FT_F26Dot6 points = static_cast<FT_F26Dot6>(font.height) * 64;
        freeType.FT_Set_Char_Size(reference_, points, points, 96, 96);
        EXPECT_EQ(freeType.FT_Load_Char(reference_, code, FT_LOAD_DEFAULT), 0);
        // advance.x is in 26.6 units. Shifting right by 6 drops the fraction, so 640 gives 10
        // pixels.
        return static_cast<std::int32_t>(reference_->glyph->advance.x >> 6);
    }

    // The reference face is destroyed before the base tear-down. It stays null if no test measured
    // anything.
    void TearDown() override {
        destroyFontFace(reference_);
        FontGlTestBase::TearDown();
    }

    std::vector<std::uint8_t> bytes_;
    FT_Face reference_ = nullptr;
};

}  // namespace

TEST_F(FontGlTest, WidthsAreFreeTypesAdvancesSummed) {
    Font& font = loadFont(16);
    // The sum of FreeType's whole-pixel advances, as a float, is what each width must equal
    // exactly.
    const auto advances = [&](std::u32string_view codes) {
        std::int32_t sum = 0;
        for (char32_t c : codes) sum += freeTypeAdvance(font, c);
        return static_cast<float>(sum);
    };
    EXPECT_EQ(font.width("Hello, World!"), advances(U"Hello, World!"));
    EXPECT_EQ(font.width("A\tB"), advances(U"AB"));  // the tab is skipped
    EXPECT_EQ(font.width("\xc3\xa9t\xc3\xa9"), advances(U"\u00e9t\u00e9"));
    EXPECT_EQ(font.width("A\xff"
                         "B"),
              advances(U"A\uFFFDB"));  // malformed input draws the replacement character
    // Empty text measures zero without meeting any glyph.
    EXPECT_EQ(font.width(""), 0.0f);
}

TEST_F(FontGlTest, WrappedTextSizeIsTheLastLineAndTheLinesAbove) {
    Font& font = loadFont(16);
    const float ab = font.width("ab");
    const float cd = font.width("cd");
    const float d = font.width("d");
    struct Case {
        std::string_view text;
        std::size_t maxCount;
        float maxWidth;
        ostrel::Vector2f size;
    };
    // Arguments are the text, maxCount, maxWidth and a line height of 20. In "ab\ncd" the last
    // line is "cd" with one line above, giving 20 of height. With maxCount 2, "abcd" stops after
    // "ab" with no line above. In "ab\n\ncd", maxCount 3 takes a, b and the newline, leaving an
    // empty last line below one line. Empty text gives zero on both axes.
    const Case cases[] = {
        {"ab\ncd", 10, 1000, {cd, 20.0f}},
        {"abcd", 10, ab + 1, {d, 20.0f}},  // c overflows: its advance is
                                           // not carried over
        {"abcd", 2, 1000, {ab, 0.0f}},
        {"ab\n\ncd", 3, 1000, {0.0f, 20.0f}},
        {"", 10, 1000, {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font.wrappedTextSize(c.text, c.maxCount, c.maxWidth, 20), c.size) << c.text;
}

TEST_F(FontGlTest, EachGlyphIsRasterisedOnceAndMissingOnesDrawTheMissingGlyph) {
    Font& font = loadFont(16);
    // Loading preloads the 128 ASCII code points.
    EXPECT_EQ(font.rasterisedGlyphCount(), 128u);
    font.width("Hello");
    EXPECT_EQ(font.rasterisedGlyphCount(), 128u);
    // é met twice, in two texts, is rasterised only once, so the count goes from 128 to 129.
    font.width("\xc3\xa9\xc3\xa9");
    font.width("\xc3\xa9");
    EXPECT_EQ(font.rasterisedGlyphCount(), 129u);
    // The count stays at 129, so preloading again rasterises none of the glyphs it already made.
    font.preloadASCII();  // a second preload leaves the loaded glyphs alone
    EXPECT_EQ(font.rasterisedGlyphCount(), 129u);

    // A private-use character the face lacks: glyph index 0, cached like any other.
    constexpr char32_t missing = 0xE000;
    // Index 0 shows that the face has no glyph for this code point.
    ASSERT_EQ(freeType.FT_Get_Char_Index(font.face, missing), 0u);
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    EXPECT_EQ(font.loadGlyph(missing, texture), 0u);
    const Glyph* glyph = font.glyphs.find(missing);
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->valid);
    // Even the missing glyph keeps a positive advance, so the pen still moves.
    EXPECT_GT(glyph->advanceX, 0);
    // These three bytes are the UTF-8 encoding of U+E000.
    font.width("\xee\x80\x80");
    EXPECT_EQ(font.rasterisedGlyphCount(), 130u);
}

// FreeType glyph objects taken and given back through the engine's table.
struct GlyphObjectCount {
    static inline long live = 0;
    static FT_Error get(FT_GlyphSlot slot, FT_Glyph* glyph) {
        const FT_Error error = original.FT_Get_Glyph(slot, glyph);
        // Only successful gets are counted, so a failed get cannot leave the count above zero.
        if (error == 0) ++live;
        return error;
    }
    static void done(FT_Glyph glyph) {
        --live;
        original.FT_Done_Glyph(glyph);
    }
    // Static so that the static wrappers can call through to the real functions without an
    // instance.
    static inline FreeTypeFunctions original;

    GlyphObjectCount() {
        original = freeType;
        live = 0;
        freeType.FT_Get_Glyph = get;
        freeType.FT_Done_Glyph = done;
    }
    ~GlyphObjectCount() { freeType = original; }
};

// Loading a glyph again gives its old FreeType glyph back, whether the new
// texture name is another one (the old texture goes too) or the one it holds
// (the texture stays).
TEST_F(FontGlTest, LoadingAGlyphAgainReleasesItsOldGlyphObject) {
    // Constructed before the font's scope opens, so every glyph the font takes or drops passes
    // through the wrappers, and live can be checked after the font is gone.
    GlyphObjectCount count;
    {
        // The font is built by hand, not with loadFont, so that it is destroyed at the end of this
        // block.
        Font font(16, 1.0f, nullptr);
        font.library = testsupport::freeTypeLibrary();
        font.loadFromFile(testsupport::sansFontPath, vfs_);
        font.prepareVAO();
        GLuint first = 0, second = 0;
        gl.glGenTextures(1, &first);
        gl.glGenTextures(1, &second);
        font.loadGlyph(U'A', first);
        EXPECT_EQ(GlyphObjectCount::live, 1);
        // The same texture name again: the old glyph object is released, the count stays at one,
        // and the texture survives.
        font.loadGlyph(U'A', first);
        EXPECT_EQ(GlyphObjectCount::live, 1);
        EXPECT_TRUE(gl.glIsTexture(first));
        font.loadGlyph(U'A', second);
        EXPECT_EQ(GlyphObjectCount::live, 1);
        // A different texture name: the first texture is deleted along with the old glyph object.
        EXPECT_FALSE(gl.glIsTexture(first));
        EXPECT_EQ(font.glyphs.find(U'A')->texture, second);
    }
    // Destroying the font released the last glyph object.
    EXPECT_EQ(GlyphObjectCount::live, 0);
}

TEST_F(FontGlTest, GlyphTexturesHoldTheBitmapCoverage) {
    // Two sizes, so both small and larger bitmaps are checked against their power-of-two texture
    // sizes.
    for (std::uint32_t size : {7u, 27u}) {
        Font& font = loadFont(size);
        for (char32_t code : {U'A', U'l', U'|', U'.', U' ', U'g'}) {
            SCOPED_TRACE(std::to_string(size) + " " + char(code));
            const Glyph* glyph = font.glyphs.find(code);
            ASSERT_NE(glyph, nullptr);
            const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph->glyph)->bitmap;
            EXPECT_EQ(glyph->textureWidth, glyphTextureSize(bitmap.width));
            EXPECT_EQ(glyph->textureHeight, glyphTextureSize(bitmap.rows));
            // Two bytes per texel, matching the GL_RG read below.
            std::vector<std::uint8_t> expected(glyph->textureWidth * glyph->textureHeight * 2);
            fillGlyphTexels(bitmap, glyph->textureWidth, glyph->textureHeight, expected);
            // The buffer is prefilled with 7, so any byte the read leaves untouched shows up as a
            // mismatch.
            std::vector<std::uint8_t> texels(expected.size(), 7);
            gl.glBindTexture(GL_TEXTURE_2D, glyph->texture);
            // Pack alignment 1 keeps rows of odd texture width unpadded in the read-back buffer.
            gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, texels.data());
            gl.glBindTexture(GL_TEXTURE_2D, 0);
            EXPECT_EQ(texels, expected);
            // The coverage that reached the texture is FreeType's own rendering.
            for (std::uint32_t i = 0; i < bitmap.rows; ++i)
                for (std::uint32_t j = 0; j < bitmap.width; ++j)
                    ASSERT_EQ(texels[(i * glyph->textureWidth + j) * 2 + 1],
                              bitmap.buffer[i * bitmap.pitch + j]);
        }
    }
}

TEST_F(FontGlTest, TextIsDrawnAlongTheBaselineInItsColour) {
    Font& font = loadFont(16);
    const auto* a = reinterpret_cast<FT_BitmapGlyph>(font.glyphs.find(U'A')->glyph);
    const auto* b = reinterpret_cast<FT_BitmapGlyph>(font.glyphs.find(U'B')->glyph);
    const int penX = 5, baseline = 40;
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The pen starts at (5, 40) in pixel coordinates and the colour is pure red.
    font.render(testsupport::translation(penX, baseline), testsupport::pixelProjection(), {1, 0, 0, 1},
                "A\tB");
    gl.glDisable(GL_BLEND);
    // The program, the glyph quad's array and the last glyph's texture are unbound.
    for (const GLenum binding : {GL_CURRENT_PROGRAM, GL_VERTEX_ARRAY_BINDING, GL_TEXTURE_BINDING_2D}) {
        GLint current = -1;
        gl.glGetIntegerv(binding, &current);
        EXPECT_EQ(current, 0) << binding;
    }

    const FramePixels frame = FramePixels::read();
    const testsupport::InkBox ink = frame.inkBox();
    // A then B, the tab skipped: A's left bearing to the end of B's bitmap.
    const int advanceA = font.glyphs.find(U'A')->advanceX >> 6;
    EXPECT_NEAR(ink.left, penX + a->left, 1);
    // The tab draws nothing, so B starts one advance of A after the pen. The rightmost ink is at
    // B's left bearing plus its bitmap width minus 1, because the edge pixel is inclusive.
    EXPECT_NEAR(ink.right, penX + advanceA + b->left + static_cast<int>(b->bitmap.width) - 1, 1);
    // The top of the ink is the baseline minus the larger of the two bitmap tops.
    EXPECT_NEAR(ink.top, baseline - std::max(a->top, b->top), 1);
    EXPECT_NEAR(ink.bottom, baseline - 1, 1);  // neither letter goes below the baseline
    // Blending red over black must leave only red ink, and somewhere it must reach full 255.
    EXPECT_TRUE(frame.inkIsOnly(255, 0, 0));
    EXPECT_EQ(frame.maxChannel(0), 255);
}

TEST_F(FontGlTest, AGlyphBeyondTheTextureLimitIsLoggedAndDrawsNothing) {
    // At 16 units per em and 16 points (21⅓ pixels per em), A is 16000 units,
    // some 21333 pixels, wide: its texture would be 32768 texels wide, beyond
    // any glyph texture. B is an ordinary box.
    const std::vector<std::uint8_t> bytes =
        testsupport::makeTrueTypeFont({{0, 0, 16000, 16}, {2, 0, 14, 12}}, U'A', 16);
    testsupport::ScopedLogCapture log;
    Font font(16, 1.0f, nullptr);
    font.library = testsupport::freeTypeLibrary();
    font.loadFromMemory(bytes);
    font.prepareVAO();

    // A is empty but keeps its 21-pixel advance.
    EXPECT_TRUE(testsupport::isEmptyGlyph(font.glyphFor(U'A'), 21));  // the advance stays
    EXPECT_NE(log.take().find("beyond the glyph limit of 171x171 pixels"), std::string::npos);
    const Glyph* b = font.glyphFor(U'B');
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->glyph, nullptr);
    // Both advances are 21 pixels, so the oversized A still counts in the width: 21 + 21 = 42.
    EXPECT_EQ(font.width("AB"), 42.0f);

    // A draws nothing and moves the pen; B is drawn after it.
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    font.render(testsupport::translation(0, 40), testsupport::pixelProjection(), {1, 1, 1, 1}, "AB");
    gl.glDisable(GL_BLEND);
    const testsupport::InkBox ink = FramePixels::read().inkBox();
    // B starts after A's 21-pixel advance, offset by its own left bearing.
    EXPECT_NEAR(ink.left, 21 + reinterpret_cast<FT_BitmapGlyph>(b->glyph)->left, 1);
    // The bottom ink row is one above the baseline at 40.
    EXPECT_NEAR(ink.bottom, 39, 1);
}

TEST_F(FontGlTest, MalformedTextDrawsReplacementsAndTheRestOfTheLine) {
    Font& font = loadFont(16);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Each draw clears the frame and returns the rightmost column of ink.
    const auto drawnWidth = [&](std::string_view text) {
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        font.render(testsupport::translation(0, 30), testsupport::pixelProjection(), {1, 1, 1, 1}, text);
        return FramePixels::read().inkBox().right;
    };
    // The text goes on after the bad byte: it ends where a whole line ends.
    EXPECT_EQ(drawnWidth("i\xffi"), drawnWidth("i\xef\xbf\xbdi"));
    // The final i after the bad byte is still drawn, so the line goes on past it.
    EXPECT_GT(drawnWidth("i\xffi"), drawnWidth("i\xff"));
    gl.glDisable(GL_BLEND);
}

TEST_F(FontGlTest, TheManagerMakesTheTwoDefaultFontsAndFindsFontsByName) {
    FontSettings settings;
    settings.library = testsupport::freeTypeLibrary();
    settings.fileSystem = &vfs_;
    settings.size = 12;
    // Constructing the manager creates both default fonts at the size in the settings.
    FontManager manager(settings, nullptr);
    ASSERT_NE(manager.fontSans, nullptr);
    ASSERT_NE(manager.fontMonospace, nullptr);
    EXPECT_EQ(manager.font("sans"), manager.fontSans);
    EXPECT_EQ(manager.font("mono"), manager.fontMonospace);
    EXPECT_STREQ(manager.fontSans->face->family_name, "Liberation Sans");
    EXPECT_STREQ(manager.fontMonospace->face->family_name, "Liberation Mono");
    for (Font* font : {manager.fontSans, manager.fontMonospace}) {
        EXPECT_EQ(font->height, 12.0f);
        EXPECT_TRUE(font->ready);
        EXPECT_TRUE(font->program);
        // Each default font has its 128 ASCII glyphs preloaded.
        EXPECT_EQ(font->glyphs.count(), 128u);
    }
    // Monospace: every character as wide as any other.
    EXPECT_EQ(manager.fontMonospace->width("iiii"), manager.fontMonospace->width("WWWW"));

    Font* bold = manager.addFont("title", testsupport::clearSansBoldPath, 27);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(manager.font("title"), bold);
    EXPECT_EQ(bold->height, 27.0f);
    // registerFont returns the font it stores, and an existing name is rebound to it.
    EXPECT_EQ(manager.registerFont(manager.fontMonospace, "title"), manager.fontMonospace);
    EXPECT_EQ(manager.font("title"), manager.fontMonospace);  // replaced
    // An unknown name gives null.
    EXPECT_EQ(manager.font("none"), nullptr);
}

TEST_F(FontGlTest, AFontAssetLoadsInTwoPartsAndLoadsAgain) {
    // The asset reads the global FreeType library. It is reset at the end so later tests do not
    // inherit it.
    setFreeTypeLibrary(testsupport::freeTypeLibrary());
    AssetManager manager(nullptr, vfs_, nullptr);
    auto* asset = ostrel::memory::New<FontAsset>(27, 1.0f, &manager);
    float firstWidth = 0;
    for (int load = 0; load < 2; ++load) {  // the second time through release
        // loadAssetNow runs both the thread-safe and thread-unsafe parts before returning.
        manager.loadAssetNow(asset, testsupport::clearSansBoldPath);
        ASSERT_TRUE(asset->threadSafePartLoaded);
        ASSERT_TRUE(asset->threadUnsafePartLoaded);
        Font& font = *asset->font;
        EXPECT_EQ(font.height, 27.0f);
        EXPECT_STREQ(font.face->family_name, "Clear Sans");
        EXPECT_EQ(font.glyphs.count(), 128u);
        EXPECT_TRUE(font.ready);
        EXPECT_GT(font.width("2048"), 0.0f);
        if (load == 0) firstWidth = font.width("2048");
        // The reload gives the same width as the first load.
        EXPECT_EQ(font.width("2048"), firstWidth);
    }
    asset->release();
    // After release the face is gone and texts measure zero.
    EXPECT_EQ(asset->font->face, nullptr);
    EXPECT_EQ(asset->font->width("2048"), 0.0f);
    setFreeTypeLibrary(nullptr);
}
