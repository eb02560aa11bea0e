#include <corvale/text/font.h>
#include <corvale/text/fontasset.h>
#include <corvale/text/fontmanager.h>

#include <corvale/core/crashhandler.h>
#include <corvale/core/vfs.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_texture_gl.h"
#include "support/freetype.h"
#include "support/glyph_expect.h"
#include "support/heap.h"
#include "support/logcapture.h"
#include "support/scoped.h"
#include "support/ttf_writer.h"

using namespace corvale;

TEST(FontTest, HeightIsTheSizeTimesThePixelRatioRoundedUp) {
    struct Case {
        std::uint32_t size;
        float ratio;
        float height;
    };
    const Case cases[] = {{27, 1.0f, 27}, {27, 1.5f, 41}, {16, 1.0f, 16}, {10, 2.0f, 20}, {1, 0.5f, 1}};
    for (const Case& c : cases) {
        Font font(c.size, c.ratio, nullptr);
        EXPECT_EQ(font.height, c.height) << c.size << " at " << c.ratio;
        EXPECT_FALSE(font.ready);
    }
}

// Fonts at text sizes keep the least glyph memory limit; larger ones get more,
// never less than a smaller one, up to the size where the glyph side limit
// refuses a glyph of one em (12288 points: 16384 pixels per em), where the
// limit is room for glyphMemoryEmSquares glyphs of the largest bitmap and
// texture.
TEST(FontTest, TheGlyphMemoryLimitGrowsWithTheSize) {
    for (float height : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 8.0f, 27.0f, 100.0f})
        EXPECT_EQ(glyphMemoryLimitFor(height), minGlyphMemoryLimit) << height;
    EXPECT_EQ(Font(27, 1.0f, nullptr).glyphMemoryLimit, minGlyphMemoryLimit);
    EXPECT_EQ(Font(200, 2.0f, nullptr).glyphMemoryLimit, glyphMemoryLimitFor(400));
    std::uint64_t before = 0;
    float shrinks = 0;
    for (float height = 1; height <= 13000; ++height) {
        const std::uint64_t limit = glyphMemoryLimitFor(height);
        if (limit < before && shrinks == 0) shrinks = height;
        before = limit;
    }
    EXPECT_EQ(shrinks, 0.0f);
    EXPECT_GT(glyphMemoryLimitFor(400), minGlyphMemoryLimit);
    EXPECT_GT(glyphMemoryLimitFor(12288), glyphMemoryLimitFor(12287));
    for (float height : {12289.0f, 1e30f, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(glyphMemoryLimitFor(height), glyphMemoryLimitFor(12288)) << height;
    const std::uint64_t side = maxGlyphTextureSize;
    EXPECT_EQ(glyphMemoryLimitFor(12288), glyphMemoryEmSquares * (side * side + side * side * 2));
}

// Wherever a glyph of a full em square passes the glyph side limit, the glyph
// memory limit holds glyphMemoryEmSquares of them (bitmap and texture): the
// memory limit never stops a font's ordinary glyphs before the side limit does.
TEST(FontTest, TheGlyphMemoryLimitHoldsFullEmSquaresWhileTheSideLimitPassesThem) {
    float firstShort = 0, lastChecked = 0;
    for (float height = 1; height <= 13000; ++height) {
        const Font font(static_cast<std::uint32_t>(height), 1.0f, nullptr);
        // FreeType's pixels per em at 96 dpi.
        const auto em = static_cast<std::uint64_t>(std::ceil(height * 96.0 / 72.0));
        if (em > font.glyphSideLimit()) continue;
        lastChecked = height;
        const std::uint64_t texture = glyphTextureSize(static_cast<std::uint32_t>(em));
        if (font.glyphMemoryLimit < glyphMemoryEmSquares * (em * em + texture * texture * 2) &&
            firstShort == 0)
            firstShort = height;
    }
    EXPECT_EQ(firstShort, 0.0f) << "the first height whose limit holds fewer em squares";
    EXPECT_EQ(lastChecked, 12288.0f);
}

TEST(FontTest, GlyphTexturesAreThePowersOfTwoAroundTheBitmap) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 1},   {1, 1},   {2, 2},   {3, 4},
                                                             {13, 16}, {16, 16}, {17, 32}, {20, 32}};
    for (auto [bitmap, texture] : cases) EXPECT_EQ(glyphTextureSize(bitmap), texture) << bitmap;
}

namespace {

FT_Bitmap greyBitmap(unsigned width, unsigned rows, int pitch, unsigned char* buffer) {
    FT_Bitmap bitmap{};
    bitmap.width = width;
    bitmap.rows = rows;
    bitmap.pitch = pitch;
    bitmap.buffer = buffer;
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    return bitmap;
}

}  // namespace

TEST(FontTest, TexelsAreFullWhiteWithTheCoverageAsSecondChannel) {
    // A 3×2 bitmap whose rows are padded to 4 bytes; the padding must not show.
    unsigned char rows[] = {10, 20, 30, 99, 40, 50, 60, 99};
    std::vector<std::uint8_t> texels(4 * 2 * 2, 7);
    fillGlyphTexels(greyBitmap(3, 2, 4, rows), 4, 2, texels);
    EXPECT_EQ(texels, (std::vector<std::uint8_t>{255, 10, 255, 20, 255, 30, 255, 0,  //
                                                 255, 40, 255, 50, 255, 60, 255, 0}));

    // Stored bottom row first: the top row of the texture is the last in memory.
    fillGlyphTexels(greyBitmap(3, 2, -4, rows), 4, 2, texels);
    EXPECT_EQ(texels, (std::vector<std::uint8_t>{255, 40, 255, 50, 255, 60, 255, 0,  //
                                                 255, 10, 255, 20, 255, 30, 255, 0}));

    // Rows below the bitmap are empty.
    std::vector<std::uint8_t> tall(2 * 4 * 2, 7);
    unsigned char one[] = {200};
    fillGlyphTexels(greyBitmap(1, 1, 1, one), 2, 4, tall);
    EXPECT_EQ(tall, (std::vector<std::uint8_t>{255, 200, 255, 0, 255, 0, 255, 0,  //
                                               255, 0, 255, 0, 255, 0, 255, 0}));

    // An empty bitmap (a space) gives one texel (255, 0).
    std::vector<std::uint8_t> space(2, 7);
    fillGlyphTexels(greyBitmap(0, 0, 0, nullptr), 1, 1, space);
    EXPECT_EQ(space, (std::vector<std::uint8_t>{255, 0}));
}

TEST(FontTest, TextsAreReadAsFontsDrawThem) {
    struct Case {
        std::string_view text;
        std::u32string codes;
    };
    const Case cases[] = {
        {"A\tB", U"A\tB"},
        {"\xc3\xa9t\xc3\xa9", U"\u00e9t\u00e9"},
        {"a\xff"
         "b",
         U"a\uFFFDb"},                           // a stray byte
        {"a\xc0\xaf", U"a\uFFFD"},               // an overlong form: one replacement for the bytes examined
        {"a\xe2\x82", U"a\uFFFD"},               // cut at the end: nothing read past it
        {std::string_view("ab\0cd", 5), U"ab"},  // code point 0 ends the text
        {"\xf0\x9f\x98\x80!", U"\U0001F600!"},   // four bytes
        {"\xed\xa0\x80x", U"\uFFFDx"},           // a surrogate
        {"", U""},
    };
    for (const Case& c : cases) {
        std::u32string codes;
        forEachCodePoint(c.text, [&](char32_t code) {
            codes.push_back(code);
            return true;
        });
        EXPECT_EQ(codes, c.codes) << c.text;
    }
    for (char32_t code : {U'\t', U'\n', U'\0', U'\x1f', U'\x7f'}) EXPECT_FALSE(isDrawnCodePoint(code));
    for (char32_t code : {U' ', U'~', U'\x80', U'\uFFFD'}) EXPECT_TRUE(isDrawnCodePoint(code));
}

TEST(FontTest, WithoutFreeTypeNothingLoadsAndTextsMeasureZero) {
    VirtualFileSystem vfs;
    Font font(27, 1.0f, nullptr);
    font.loadFromFile("data/no such font.ttf", vfs);  // not even looked for
    font.preloadASCII();
    EXPECT_EQ(font.face, nullptr);
    EXPECT_EQ(font.width("Hello"), 0.0f);
    EXPECT_EQ(font.wrappedTextSize("Hello", 10, 100, 20), ostrel::Vector2f(0.0f, 0.0f));
    EXPECT_EQ(font.glyphs.count(), 0u);
}

class FontFreeTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = testsupport::freeTypeLibrary();
        if (library_ == nullptr) GTEST_SKIP() << "FreeType is not available";
        ASSERT_TRUE(std::filesystem::exists(testsupport::sansFontPath)) << "the build stages the fonts";
    }
    FT_Library library_ = nullptr;
};

TEST_F(FontFreeTypeTest, OpensTheFaceAtItsHeightInPointsAt96Dpi) {
    VirtualFileSystem vfs;
    Font font(27, 1.0f, nullptr);
    font.library = library_;
    font.loadFromFile(testsupport::sansFontPath, vfs);
    ASSERT_NE(font.face, nullptr);
    // 27 points at 96 dpi: 36 pixels per em.
    EXPECT_EQ(font.face->size->metrics.x_ppem, 36);
    EXPECT_EQ(font.face->size->metrics.y_ppem, 36);
}

// The character size comes from a float height; a pixel ratio that is not a
// number or makes the height huge must reach FreeType as a saturated size,
// never as an undefined conversion.
TEST_F(FontFreeTypeTest, HeightsBeyondTheIntegersGiveASaturatedCharacterSize) {
    const std::vector<std::uint8_t> sans = testsupport::readFile(testsupport::sansFontPath);
    for (const float ratio :
         {std::numeric_limits<float>::quiet_NaN(), 1e30f, std::numeric_limits<float>::infinity()}) {
        Font font(27, ratio, nullptr);
        font.library = library_;
        font.loadFromMemory(sans);
        EXPECT_NE(font.face, nullptr) << ratio;
    }
}

TEST_F(FontFreeTypeTest, BadFontFilesTakeTheFatalRoad) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("corvale_font_" + testsupport::runId());
    fs::create_directories(dir / "folder.ttf");
    const std::vector<std::uint8_t> sans = testsupport::readFile(testsupport::sansFontPath);
    const std::vector<std::uint8_t> truncated(sans.begin(), sans.begin() + 100);
    const auto inChild = [&](auto&& body) {
        return testsupport::fatalLogOf([&] {
            setenv(crashhandler::noMessageBoxVariable, "1", 1);
            body();
        });
    };
    const auto fromFile = [&](const std::string& name) {
        return inChild([&] {
            VirtualFileSystem vfs;
            Font font(16, 1.0f, nullptr);
            font.library = library_;
            font.loadFromFile(name, vfs);
        });
    };
    const std::string missing = (dir / "missing.ttf").string();
    EXPECT_EQ(fromFile(missing), "[Fatal error] Cannot find font file " + missing + "\n");
    const std::string folder = (dir / "folder.ttf").string();
    EXPECT_EQ(fromFile(folder), "[Fatal error] Cannot read font file " + folder + "\n");
    EXPECT_EQ(inChild([&] {
                  Font font(16, 1.0f, nullptr);
                  font.library = library_;
                  font.loadFromMemory(truncated);
              }),
              "[Fatal error] FT_New_Face failed (there is probably a problem with your font file)\n");
    fs::remove_all(dir);
}

// The CPU part of a glyph, without OpenGL, against the glyph limits. In the
// font made here (16 units per em, read at 16 points: 21⅓ pixels per em) A is
// some 21333 pixels wide, B a box of 17 × 16 pixels; C has no glyph of its own.
TEST_F(FontFreeTypeTest, GlyphsAreRasterisedWithinTheGlyphLimits) {
    const std::vector<std::uint8_t> bytes =
        testsupport::makeTrueTypeFont({{0, 0, 16000, 16}, {2, 0, 14, 12}}, U'A', 16);
    struct Case {
        const char* name;
        char32_t code;
        ostrel::DecodeLimits limits;
        bool drawn;  // with a bitmap glyph, else made empty
        std::uint32_t textureWidth, textureHeight;
    };
    const ostrel::DecodeLimits defaults = Font(16, 1.0f, nullptr).glyphLimits;
    const Case cases[] = {
        {"a box", U'B', defaults, true, 32, 16},
        {"no outline: the missing glyph, empty", U'C', defaults, true, 1, 1},
        {"wider than a glyph texture", U'A', defaults, false, 1, 1},
        {"a box beyond a narrow limit", U'B', {.maxWidth = 16}, false, 1, 1},
        {"a box within it", U'B', {.maxWidth = 32}, true, 32, 16},
        {"a box beyond a texel limit", U'B', {.maxPixels = 511}, false, 1, 1},
        {"a box beyond a byte limit", U'B', {.maxBytes = 1023}, false, 1, 1},
    };
    testsupport::ScopedLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font(16, 1.0f, nullptr);
        font.library = library_;
        font.loadFromMemory(bytes);
        font.glyphLimits = c.limits;
        GlyphRaster raster;
        std::string error;
        ASSERT_TRUE(font.rasteriseGlyph(c.code, raster, error)) << error;
        EXPECT_EQ(raster.glyph() != nullptr, c.drawn);
        EXPECT_EQ(raster.textureWidth, c.textureWidth);
        EXPECT_EQ(raster.textureHeight, c.textureHeight);
        EXPECT_EQ(raster.texels.size(), std::size_t{c.textureWidth} * c.textureHeight * 2);
        EXPECT_EQ(raster.advanceX >> 6, 21);
        EXPECT_EQ(log.take().find("beyond the glyph") != std::string::npos, !c.drawn);
    }
}

// A bitmap font of one bit per pixel at the size the fonts ask for (16 points at
// 96 dpi: 21 pixels per em). B has rows of pixels; A has a size and no rows
// (no BITMAP section): FreeType hands that glyph a bitmap without a buffer.
TEST_F(FontFreeTypeTest, OneBitGlyphsGiveFullCoverageAndOnesWithoutPixelsNone) {
    const std::string bdf =
        "STARTFONT 2.1\nFONT -test-box-medium-r-normal--21-160-96-96-c-80-iso10646-1\nSIZE 16 96 96\n"
        "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 5\nPIXEL_SIZE 21\nFONT_ASCENT 8\nFONT_DESCENT 0\n"
        "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 2\n"
        "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nENDCHAR\n"
        "STARTCHAR B\nENCODING 66\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 2 0 0\nBITMAP\nF0\n81\nENDCHAR\n"
        "ENDFONT\n";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(bdf.data()), bdf.size());
    Font font(16, 1.0f, nullptr);
    font.library = library_;
    font.loadFromMemory(bytes);
    ASSERT_NE(font.face, nullptr);
    struct Case {
        char32_t code;
        std::uint32_t textureHeight;
        std::vector<std::uint8_t> coverage;  // row by row
    };
    const std::vector<std::uint8_t> none(64, 0);
    std::vector<std::uint8_t> b(16, 0);
    for (int j : {0, 1, 2, 3, 8, 15}) b[j] = 255;
    for (const Case& c : {Case{U'A', 8, none}, Case{U'B', 2, b}}) {
        SCOPED_TRACE(static_cast<char>(c.code));
        GlyphRaster raster;
        std::string error;
        ASSERT_TRUE(font.rasteriseGlyph(c.code, raster, error)) << error;
        ASSERT_NE(raster.glyph(), nullptr);
        ASSERT_EQ(raster.textureWidth, 8u);
        ASSERT_EQ(raster.textureHeight, c.textureHeight);
        std::vector<std::uint8_t> coverage;
        for (std::size_t i = 0; i < raster.texels.size(); i += 2) {
            EXPECT_EQ(raster.texels[i], 255);
            coverage.push_back(raster.texels[i + 1]);
        }
        EXPECT_EQ(coverage, c.coverage);
    }
}

// What a font keeps of its glyphs (their bitmaps, and their textures, which the
// fake driver here holds on the heap as a real one holds them) stays within
// bounds of its own: no glyph takes more than 1 MiB at the 36 pixels per em of
// a font of 27 points, and all of them together no more than 64 MiB (and 1 MiB
// for the records around them). A glyph beyond them is drawn empty with its
// advance (one em here) kept and one error logged.
TEST_F(FontFreeTypeTest, GlyphsHoldMemoryWithinTheFontsBounds) {
    constexpr std::ptrdiff_t glyphBound = 1 << 20, fontBound = (64 << 20) + (1 << 20);
    struct Case {
        const char* name;
        std::size_t count;  // glyphs of code points from U+0100 on, all this rectangle
        testsupport::TtfRectangle glyph;
        std::size_t drawnAtLeast;  // the first ones
        bool someEmpty;
    };
    const Case cases[] = {
        // 5333 units at 16 units per em: some 12000 pixels a side.
        {"squares hundreds of times the font's size", 8, {0, 0, 5333, 5333}, 0, true},
        // 225 pixels a side, 180 KiB each with their textures: 400 pass 64 MiB.
        {"squares within the glyph bound, too many of them", 400, {0, 0, 100, 100}, 300, true},
        {"ordinary glyphs", 40, {2, 0, 14, 12}, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = testsupport::makeTrueTypeFont(
            std::vector<testsupport::TtfRectangle>(c.count, c.glyph), 0x100, 16);
        testsupport::FakeTextureGl fakeGl;
        testsupport::ScopedLogCapture log;
        const std::ptrdiff_t before = static_cast<std::ptrdiff_t>(testsupport::heapInUse());
        Font font(27, 1.0f, nullptr);
        font.library = library_;
        font.loadFromMemory(bytes);
        std::size_t drawn = 0, empty = 0;
        [&] {
            std::ptrdiff_t held = static_cast<std::ptrdiff_t>(testsupport::heapInUse()) - before;
            for (char32_t code = 0x100; code < 0x100 + c.count; ++code) {
                const Glyph* glyph = font.glyphFor(code);
                ASSERT_NE(glyph, nullptr);
                EXPECT_EQ(glyph->advanceX >> 6, 36);
                if (glyph->glyph != nullptr) {
                    ++drawn;
                } else {
                    ++empty;
                    EXPECT_TRUE(testsupport::isEmptyGlyph(glyph, 36));
                    EXPECT_EQ(fakeGl.textures.at(glyph->texture).texels, (std::vector<std::uint8_t>{255, 0}));
                }
                const std::ptrdiff_t now = static_cast<std::ptrdiff_t>(testsupport::heapInUse()) - before;
                ASSERT_LE(now - held, glyphBound) << "code point " << static_cast<std::uint32_t>(code);
                ASSERT_LE(now, fontBound) << "code point " << static_cast<std::uint32_t>(code);
                held = now;
            }
        }();
        EXPECT_GE(drawn, c.drawnAtLeast);
        EXPECT_EQ(empty > 0, c.someEmpty);
        EXPECT_EQ(drawn + empty, c.count);
        const std::string lines = log.take();
        EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')), empty) << lines;
        EXPECT_EQ(font.width("\u0100"), 36.0f);  // met again: nothing more logged
        EXPECT_EQ(log.take(), "");
    }
}

// A glyph FreeType cannot load (B here: its contour ends before its first point)
// is drawn empty, keeping its advance from the font's metrics, with one error
// logged however often it is met; the glyphs around it are drawn.
TEST_F(FontFreeTypeTest, AGlyphFreeTypeCannotLoadIsDrawnEmptyWithItsAdvance) {
    testsupport::TtfRectangle unreadable{0, 0, 8, 8};
    unreadable.unreadable = true;
    const std::vector<std::uint8_t> bytes =
        testsupport::makeTrueTypeFont({{2, 0, 14, 12}, unreadable, {2, 0, 14, 12}}, U'A', 16);
    testsupport::FakeTextureGl fakeGl;
    testsupport::ScopedLogCapture log;
    Font font(27, 1.0f, nullptr);
    font.library = library_;
    font.loadFromMemory(bytes);
    font.preloadASCII();
    EXPECT_EQ(log.take(), "[Error] FT_Load_Glyph failed with code 20 for code point 66: it is drawn empty\n");
    const Glyph* b = font.glyphFor(U'B');
    ASSERT_TRUE(testsupport::isEmptyGlyph(b, 36));  // one em at 36 pixels per em
    EXPECT_EQ(fakeGl.textures.at(b->texture).texels, (std::vector<std::uint8_t>{255, 0}));
    EXPECT_EQ(font.renderGlyph(U'B', 0, 0), 36.0f);
    EXPECT_EQ(font.width("ABCBB"), 5 * 36.0f);
    for (char32_t drawn : {U'A', U'C'}) EXPECT_NE(font.glyphFor(drawn)->glyph, nullptr);
    EXPECT_EQ(log.take(), "");

    // Met first in the middle of a game, after the ASCII glyphs.
    Font later(27, 1.0f, nullptr);
    later.library = library_;
    later.loadFromMemory(bytes);
    EXPECT_EQ(later.width("AB"), 72.0f);
    EXPECT_EQ(log.take(), "[Error] FT_Load_Glyph failed with code 20 for code point 66: it is drawn empty\n");
}

// The fonts the game ships, at sizes far beyond its own, load their ASCII glyphs
// (the control codes among them) and then every printable character of ASCII
// and Latin-1 as a text meets them: each is drawn, none refused for the memory
// the others hold. The glyphs of a font at these sizes hold some 70 to 90 MB.
TEST_F(FontFreeTypeTest, LargeFontsDrawEveryPrintableGlyphOfAsciiAndLatin1) {
    struct Case {
        const char* path;
        std::uint32_t size;
        float ratio;
    };
    const Case cases[] = {
        {testsupport::clearSansBoldPath, 320, 1.0f},
        {testsupport::sansFontPath, 350, 1.0f},
        {testsupport::monospaceFontPath, 200, 2.0f},
    };
    testsupport::FakeTextureGl fakeGl;
    testsupport::ScopedLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.size) + " x " + std::to_string(c.ratio));
        const std::vector<std::uint8_t> bytes = testsupport::readFile(c.path);
        Font font(c.size, c.ratio, nullptr);
        font.library = library_;
        font.loadFromMemory(bytes);
        font.preloadASCII();
        std::string empty;
        for (char32_t code = 32; code < 256; ++code) {
            if (code > 126 && code < 160) continue;  // not printable
            const Glyph* glyph = font.glyphFor(code);
            ASSERT_NE(glyph, nullptr);
            if (glyph->glyph == nullptr) empty += std::to_string(code) + " ";
        }
        EXPECT_EQ(empty, "") << "drawn empty";
        EXPECT_EQ(log.take(), "");
        EXPECT_GT(font.controlGlyphMemory(), 0u);
    }
}

// A font at 2048 points (2731 pixels per em, whose larger glyphs take textures
// of 4096 texels) draws its largest printable glyphs, and its glyph memory
// limit holds the 191 printable glyphs of ASCII and Latin-1 however many of
// them are as large as the largest: drawing every one of them would hold some
// gigabytes, so the glyphs are measured here one at a time.
TEST_F(FontFreeTypeTest, FontsOfThousandsOfPointsHaveRoomForEveryPrintableGlyph) {
    const std::vector<std::uint8_t> bytes = testsupport::readFile(testsupport::sansFontPath);
    testsupport::ScopedLogCapture log;
    Font font(2048, 1.0f, nullptr);
    font.library = library_;
    font.loadFromMemory(bytes);
    ASSERT_EQ(font.face->size->metrics.x_ppem, 2731);
    std::uint64_t largest = 0;
    for (char32_t code : {U'W', U'M', U'@', U'\u00C6', U'\u00C5', U'\u00BE'}) {
        GlyphRaster raster;
        std::string error;
        ASSERT_TRUE(font.rasteriseGlyph(code, raster, error)) << error;
        ASSERT_NE(raster.glyph(), nullptr) << static_cast<std::uint32_t>(code);
        const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(raster.glyph())->bitmap;
        const std::uint64_t held = std::uint64_t{bitmap.rows} * static_cast<std::uint64_t>(bitmap.pitch) +
                                   std::uint64_t{raster.textureWidth} * raster.textureHeight * 2;
        largest = std::max(largest, held);
    }
    EXPECT_EQ(log.take(), "");
    EXPECT_GE(largest, std::uint64_t{4096} * 2048 * 2);
    EXPECT_GE(font.glyphMemoryLimit, 191 * largest);
}

// The control codes' glyphs, which preloading makes first and texts never draw,
// take no room from the drawn ones: in this font they are squares of 225
// pixels (180 KiB each with their textures), and with room for five of them
// every printable glyph after them is still drawn. Each kind stays within the
// limit.
TEST_F(FontFreeTypeTest, ControlCodesTakeNoRoomFromDrawnGlyphs) {
    std::vector<testsupport::TtfRectangle> rectangles(128, {2, 0, 14, 12});
    for (char32_t code = 0; code < 128; ++code)
        if (!isDrawnCodePoint(code)) rectangles[code] = {0, 0, 100, 100};
    const std::vector<std::uint8_t> bytes = testsupport::makeTrueTypeFont(rectangles, 0, 16);
    testsupport::FakeTextureGl fakeGl;
    testsupport::ScopedLogCapture log;
    Font font(27, 1.0f, nullptr);
    font.library = library_;
    font.loadFromMemory(bytes);
    font.glyphMemoryLimit = 1 << 20;
    font.preloadASCII();
    std::string emptyDrawn;
    std::size_t controls = 0, emptyControls = 0;
    for (char32_t code = 0; code < 128; ++code) {
        const Glyph* glyph = font.glyphs.find(code);
        ASSERT_NE(glyph, nullptr) << static_cast<std::uint32_t>(code);
        if (isDrawnCodePoint(code)) {
            if (glyph->glyph == nullptr) emptyDrawn += std::to_string(code) + " ";
        } else {
            ++controls;
            if (glyph->glyph == nullptr) ++emptyControls;
        }
    }
    EXPECT_EQ(emptyDrawn, "");
    EXPECT_EQ(controls, 33u);
    EXPECT_EQ(emptyControls, 33u - 5u);
    const std::string lines = log.take();
    EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')), emptyControls) << lines;
    EXPECT_LE(font.controlGlyphMemory(), font.glyphMemoryLimit);
    EXPECT_LE(font.glyphMemory() - font.controlGlyphMemory(), font.glyphMemoryLimit);
}

TEST_F(FontFreeTypeTest, FacesAreMadeAndDroppedOnManyThreadsAtOnce) {
    const std::vector<std::uint8_t> sans = testsupport::readFile(testsupport::sansFontPath);
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                Font font(16, 1.0f, nullptr);
                font.library = library_;
                font.loadFromMemory(sans);
                if (font.face != nullptr) ++made;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(made.load(), 40);
}

class FontManagerTest : public testsupport::LogCapture {};

TEST_F(FontManagerTest, WithoutFreeTypeThereAreNoFontsAndTheLogSaysWhy) {
    VirtualFileSystem vfs;
    FontSettings settings;
    settings.fileSystem = &vfs;  // library null: FreeType did not load
    FontManager manager(settings, nullptr);
    EXPECT_EQ(manager.fontSans, nullptr);
    EXPECT_EQ(manager.fontMonospace, nullptr);
    EXPECT_EQ(manager.addFont("big", testsupport::sansFontPath, 30), nullptr);
    EXPECT_EQ(manager.font("big"), nullptr);
    EXPECT_EQ(takeLog(),
              "[Error] Failed to load default fonts: FreeType is not available\n"
              "[Error] Failed to add font \"big\": problem with FreeType?\n");
}

TEST_F(FontManagerTest, AMissingDefaultFontIsFatal) {
    FT_Library library = testsupport::freeTypeLibrary();
    if (library == nullptr) GTEST_SKIP() << "FreeType is not available";
    EXPECT_EQ(testsupport::fatalLogOf([&] {
                  setenv(crashhandler::noMessageBoxVariable, "1", 1);
                  VirtualFileSystem vfs;
                  FontSettings settings;
                  settings.library = library;
                  settings.fileSystem = &vfs;
                  settings.sansPath = "data/__internal/fonts/Missing.ttf";
                  FontManager manager(settings, nullptr);
              }),
              "[Fatal error] Cannot find font file data/__internal/fonts/Missing.ttf\n");
}

TEST_F(FontManagerTest, AFontAssetWithoutFreeTypeLoadsNothing) {
    VirtualFileSystem vfs;
    setFreeTypeLibrary(nullptr);
    AssetManager manager(nullptr, vfs, nullptr);
    auto* asset = ostrel::memory::New<FontAsset>(16, 1.0f, &manager);
    manager.loadAssetNow(asset, testsupport::clearSansBoldPath);
    EXPECT_FALSE(asset->threadSafePartLoaded);
    EXPECT_FALSE(asset->threadUnsafePartLoaded);
    EXPECT_EQ(asset->font->face, nullptr);
    EXPECT_EQ(takeLog(),
              "[Warning] FreeType library is not available, font will not be loaded\n"
              "[Error] Failed to load asset \"data/fonts/clearsans/ClearSans-Bold.ttf\"\n");
}
