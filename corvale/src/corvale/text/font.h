#pragma once
// Fonts: one TrueType or OpenType face opened through FreeType from bytes in
// memory, drawn one glyph at a time. Every character a font meets gets a small
// OpenGL texture of its own holding its rasterised coverage (texels (255,
// coverage) in GL_RG8); drawing places one textured unit quad per character
// with the glyph program.
//
// Rules:
// - Nothing loads without a FreeType library (null `library`): the font then
//   draws nothing and measures every text as 0.
// - A missing or unreadable font file and a face FreeType cannot open end the
//   process through the fatal exit. A glyph FreeType cannot load or convert is
//   logged once and drawn empty, keeping its advance: glyphs load when first
//   drawn, so such a glyph can be met long after start-up.
// - Faces are created and destroyed under one process-wide lock: a face may be
//   made on the asset loader thread while the main thread uses the same
//   FreeType library. Everything else (glyphs, textures, drawing) runs on the
//   main thread with the OpenGL context current.
// - Texts are UTF-8. Decoding stops at the end of the text or at code point 0;
//   a malformed sequence draws U+FFFD, the replacement character, and decoding
//   goes on after it. Code points below 128 that are not printable (32 to 126)
//   are skipped. A character the face lacks draws the face's missing glyph.
// - Glyphs and their textures live until the font is unloaded or destroyed.
// - Glyph memory is bounded twice: a glyph bitmap is at most glyphSizeFactor
//   times the font's pixels per em a side (and its texture within the font's
//   glyph limits, by default maxGlyphTextureSize texels a side), and the
//   bitmaps and textures of the font's glyphs take at most glyphMemoryLimit
//   bytes together, a limit that grows with the font's size. The glyphs of the
//   control codes (0 to 31 and 127), which preloading makes but texts never
//   draw, are held to that limit apart, so that they never take the room of
//   drawn glyphs. A glyph that would pass either bound (a hostile font can ask
//   for glyphs thousands of pixels wide, each of them) is logged and drawn
//   empty, keeping its advance. A glyph is measured before FreeType renders
//   it, so such a glyph is never rendered either.

#include <corvale/core/freetype_loader.h>
#include <corvale/graphics/globject.h>

#include <ostrel/container/dict.h>
#include <ostrel/filesystem/filesystem.h>
#include <ostrel/image/color.h>
#include <ostrel/image/io/limits.h>
#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>
#include <ostrel/text/utf8.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

struct GraphicsState;

// One rasterised character of a font.
struct Glyph {
    bool valid = false;
    std::uint32_t texture = 0;  // OpenGL texture name
    FT_Glyph glyph = nullptr;   // a bitmap glyph (FT_BitmapGlyph); null for a glyph drawn empty
    std::uint32_t textureWidth = 0;
    std::uint32_t textureHeight = 0;
    std::int32_t advanceX = 0;  // 26.6 fixed point (1/64 pixel)
};

inline constexpr char32_t replacementCharacter = 0xFFFD;

// The side of the largest glyph texture: the least GL_MAX_TEXTURE_SIZE that an
// OpenGL 4.3 driver offers, so that a glyph within it uploads on every driver,
// and a bound known without a context (a glyph is made on the CPU before its
// upload).
inline constexpr std::uint32_t maxGlyphTextureSize = 16384;

// The side of the largest glyph bitmap in multiples of the font's pixels per
// em: room for the widest ligatures and the tallest stacked marks of real
// fonts; never below minGlyphSideLimit pixels, so that small sizes and bitmap
// strikes of another size still draw.
inline constexpr std::uint32_t glyphSizeFactor = 8;
inline constexpr std::uint32_t minGlyphSideLimit = 64;
// What the glyphs of one font may hold together, bitmaps and textures: room
// for glyphMemoryEmSquares glyphs of a full em square at the font's size (the
// 191 printable characters of ASCII and Latin-1 of an ordinary font take well
// under that), and never less than minGlyphMemoryLimit (some thousands of
// glyphs at text sizes). The em square counted grows with the pixels per em
// until the glyph side limit refuses a glyph of one em (beyond
// maxGlyphTextureSize pixels per em: 12288 points), so that the printable
// characters of an ordinary font are drawn at every size up to there.
inline constexpr std::uint64_t glyphMemoryEmSquares = 256;
inline constexpr std::uint64_t minGlyphMemoryLimit = std::uint64_t{64} << 20;

// The CPU side of one glyph, made without OpenGL: FreeType's bitmap glyph and
// the texels of its texture (textureWidth × textureHeight × 2 bytes), with the
// glyph index and the advance. Owns the bitmap glyph until release() hands it
// on. An empty glyph (one refused for its size) has no bitmap glyph and one
// texel (255, 0), and so has a glyph FreeType cannot load or convert.
class GlyphRaster {
public:
    GlyphRaster() = default;
    ~GlyphRaster();
    GlyphRaster(const GlyphRaster&) = delete;
    GlyphRaster& operator=(const GlyphRaster&) = delete;

    FT_Glyph glyph() const noexcept { return glyph_; }
    FT_Glyph release() noexcept;
    void reset(FT_Glyph glyph) noexcept;

    std::uint32_t index = 0;
    std::uint32_t textureWidth = 1;
    std::uint32_t textureHeight = 1;
    std::int32_t advanceX = 0;  // 26.6 fixed point
    std::vector<std::uint8_t> texels{255, 0};

private:
    FT_Glyph glyph_ = nullptr;
};

// Whether a font draws the code point: everything from 128 up, and the
// printable characters 32 to 126 below it.
constexpr bool isDrawnCodePoint(char32_t code) noexcept {
    return code >= 128 || (code >= 32 && code <= 126);
}

// Calls f(code point) for each code point of a UTF-8 text as fonts read it:
// up to the end of the text or code point 0, with U+FFFD for each malformed
// sequence; f returning false stops the walk.
template <class F>
void forEachCodePoint(std::string_view text, F&& f) {
    ostrel::Utf8Decoder decoder(text);
    for (;;) {
        const std::int32_t c = decoder.decodeNext();
        if (c == -1 || c == 0) return;
        if (!f(c == -2 ? replacementCharacter : static_cast<char32_t>(c))) return;
    }
}

// The side of a glyph texture for a bitmap side: the smallest power of two not
// below it, at least 1.
std::uint32_t glyphTextureSize(std::uint32_t bitmapSize) noexcept;

// The glyph memory limit of a font of that height (see glyphMemoryEmSquares).
std::uint64_t glyphMemoryLimitFor(float height) noexcept;

// Fills texels (textureWidth × textureHeight × 2 bytes, tightly packed rows)
// with the glyph texture of an 8-bit grey bitmap: (255, coverage) inside the
// bitmap, (255, 0) outside it. Rows are read through the bitmap's pitch
// (negative for a bitmap stored bottom row first).
void fillGlyphTexels(const FT_Bitmap& bitmap, std::uint32_t textureWidth, std::uint32_t textureHeight,
                     std::span<std::uint8_t> texels) noexcept;

// FT_New_Memory_Face and FT_Done_Face under the process-wide face lock.
FT_Error createFontFace(FT_Library library, std::span<const std::uint8_t> bytes, FT_Face* face);
void destroyFontFace(FT_Face face);

// Whether FreeType is loaded with every function a font calls.
bool freeTypeHasFontFunctions() noexcept;

class Font : public ostrel::Owner {
public:
    // height := ceil(size × pixelRatio). Nothing is loaded yet.
    Font(std::uint32_t size, float pixelRatio, ostrel::Owner* owner);
    ~Font() override;

    // Reads the whole file through the application's virtual file system (or
    // the one given), then loadFromMemory. Nothing without a library; a missing
    // or unreadable file is fatal.
    void loadFromFile(std::string_view filename);
    void loadFromFile(std::string_view filename, ostrel::ReadOnlyFileSystem& fileSystem);
    // Opens face 0 of the bytes, which must outlive the face (the font keeps
    // reading them), at `height` points and 96 dpi. Nothing without a library;
    // a face FreeType cannot open is fatal. A face opened before is unloaded.
    void loadFromMemory(std::span<const std::uint8_t> bytes);
    // The quad, its vertex array and the glyph program (once), the program's
    // sources read through the application's virtual file system. A program
    // that does not build leaves the font drawing nothing.
    void prepareVAO();
    // Glyphs 0 to 127 (those not loaded yet).
    void preloadASCII();
    // Rasterises the character into the texture name given (replacing a glyph
    // loaded before for it: its FreeType glyph goes, and its texture too when
    // the name differs) and returns its glyph index. A glyph FreeType cannot
    // load or convert is logged and made empty.
    std::uint32_t loadGlyph(char32_t code, std::uint32_t texture);
    // The CPU part of loadGlyph: the character's glyph and texels into `raster`.
    // False, with FreeType's failure in `error` and an empty glyph keeping the
    // advance in `raster`, when FreeType cannot load or convert the glyph. A
    // glyph beyond the glyph bounds is logged and made empty (true).
    bool rasteriseGlyph(char32_t code, GlyphRaster& raster, std::string& error);

    // The glyph program with the state's matrices and the colour, and the glyph
    // quad's vertex array; endRender unbinds the three (and the glyph texture).
    void beginRender(GraphicsState* state, const ostrel::Color4f& color);
    void beginRender(const ostrel::Matrix4x4f& modelViewMatrix, const ostrel::Matrix4x4f& projectionMatrix,
                     const ostrel::Color4f& color);
    void endRender();
    // Draws one glyph with its pen at (x, y) between beginRender and
    // endRender; returns the pen advance in drawing units.
    float renderGlyph(char32_t code, float x, float y);
    // The text along its baseline from the model-view origin.
    void render(GraphicsState* state, const ostrel::Color4f& color, std::string_view text);
    void render(const ostrel::Matrix4x4f& modelViewMatrix, const ostrel::Matrix4x4f& projectionMatrix,
                const ostrel::Color4f& color, std::string_view text);

    // Sum of the drawn characters' advances in whole pixels, not divided by
    // the pixel ratio; 0 without a library.
    float width(std::string_view text);
    // The width of the last line and the height of the lines above it when the
    // first maxCount code points are laid out in lines of at most maxWidth.
    ostrel::Vector2f wrappedTextSize(std::string_view text, std::size_t maxCount, float maxWidth,
                                     float lineHeight);

    // Drops every glyph and the face, so that new bytes can be loaded.
    void unload();

    // The glyph of a code point, loading it when missing; null without a face.
    const Glyph* glyphFor(char32_t code);
    // How many glyphs were rasterised since construction.
    std::uint64_t rasterisedGlyphCount() const noexcept { return rasterised_; }
    // The bytes the glyphs held now take, bitmaps and textures, and the part of
    // them that the control codes' glyphs take.
    std::uint64_t glyphMemory() const noexcept { return drawnGlyphMemory_ + controlGlyphMemory_; }
    std::uint64_t controlGlyphMemory() const noexcept { return controlGlyphMemory_; }
    // The side of the largest glyph bitmap at the font's size, in pixels.
    std::uint32_t glyphSideLimit() const noexcept;

    FT_Library library = nullptr;  // not owned
    FT_Face face = nullptr;
    ostrel::Dict<Glyph, char32_t> glyphs;
    float height = 0;
    float pixelRatio = 1;
    bool ready = false;
    // What a glyph texture may take: its sides, texel count and bytes.
    ostrel::DecodeLimits glyphLimits{.maxWidth = maxGlyphTextureSize, .maxHeight = maxGlyphTextureSize};
    // What the glyphs of drawn code points may take together, bitmaps and
    // textures, and again those of the control codes; by the font's height.
    std::uint64_t glyphMemoryLimit = minGlyphMemoryLimit;

    // The unit quad: positions and texture coordinates, two triangles.
    static constexpr std::array<float, 8> quadVertices = {0, 1, 0, 0, 1, 0, 1, 1};
    static constexpr std::array<std::uint32_t, 6> quadIndices = {0, 1, 2, 0, 2, 3};

    GlVertexArray vao;
    GlBuffer positionBuffer;
    GlBuffer texcoordBuffer;
    GlBuffer indexBuffer;
    GlProgram program;

    // Uniform locations.
    std::int32_t modelViewMatrixLocation = -1;
    std::int32_t projectionMatrixLocation = -1;
    std::int32_t glyphPositionLocation = -1;
    std::int32_t glyphScaleLocation = -1;
    std::int32_t glyphTexcoordScaleLocation = -1;
    std::int32_t glyphTextureLocation = -1;
    std::int32_t glyphColorLocation = -1;

    static constexpr std::string_view vertexShaderPath = "data/__internal/shaders/Glyph/Glyph.vert.glsl";
    static constexpr std::string_view fragmentShaderPath = "data/__internal/shaders/Glyph/Glyph.frag.glsl";

private:
    // FreeType can be called.
    bool hasFace() const noexcept { return library != nullptr && face != nullptr; }
    // The advance of a drawn code point in whole pixels (26.6 shifted right).
    std::int32_t advancePixels(char32_t code);
    void releaseGlyph(Glyph& glyph) noexcept;
    // Whether a glyph bitmap of that size (and that many bytes) may be made for
    // the code point, given what the font's other glyphs hold; logs why not.
    bool glyphFits(char32_t code, std::uint64_t width, std::uint64_t rows, std::uint64_t bitmapBytes) const;
    // What the glyphs of the code point's kind hold: drawn code points or
    // control codes, each kind within glyphMemoryLimit.
    std::uint64_t& glyphMemoryOfKind(char32_t code) noexcept {
        return isDrawnCodePoint(code) ? drawnGlyphMemory_ : controlGlyphMemory_;
    }
    std::uint64_t glyphMemoryOfKind(char32_t code) const noexcept {
        return isDrawnCodePoint(code) ? drawnGlyphMemory_ : controlGlyphMemory_;
    }

    std::span<std::uint8_t> bytes_;  // the file's bytes when the font read it
    std::uint64_t rasterised_ = 0;
    // What the glyphs held take: those of drawn code points, those of the
    // control codes.
    std::uint64_t drawnGlyphMemory_ = 0;
    std::uint64_t controlGlyphMemory_ = 0;
};

}  // namespace corvale
