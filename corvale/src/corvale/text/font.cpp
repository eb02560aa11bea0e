/*
 * Loads a font face through FreeType, rasterises glyphs on demand into small two-channel OpenGL
 * textures, and draws or measures UTF-8 text with them. glyphFor is the entry point that fills the
 * glyph cache. It has rasteriseGlyph build a raster and loadGlyph upload it, then stores the
 * bitmap glyph, advance and texture size per code point. Memory held by each kind of glyph is
 * counted, so glyphFits can refuse a glyph that would exceed the font's limit; such a glyph is
 * drawn empty. Drawing needs prepareVAO first, then beginRender, the renderGlyph calls and
 * endRender, because the program and quad array stay bound between them.
 */
#include <corvale/text/font.h>

#include <corvale/core/crashhandler.h>
#include <corvale/core/gl_loader.h>
#include <corvale/core/application_globals.h>
#include <corvale/core/logger.h>
#include <corvale/core/shaderloader.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/shadersource.h>
#include <corvale/graphics/texture.h>
#include <corvale/graphics/state.h>

#include <ostrel/core/numeric.h>
#include <ostrel/filesystem/stdfs.h>
#include <ostrel/memory/memory.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace corvale {

namespace {

// FreeType's rule for one library shared by threads: face creation and
// destruction under a lock.
std::mutex& faceLock() {
    // A function-local static, so the mutex exists before its first use from any thread.
    static std::mutex lock;
    return lock;
}

// An 8-bit grey copy of a bitmap of another pixel mode, coverage scaled to 0..255.
class GreyBitmap {
public:
    // If conversion fails, the bitmap is reset to an empty one with no rows. Users then see a
    // blank glyph, and the destructor still frees a valid bitmap.
    GreyBitmap(FT_Library library, const FT_Bitmap& source) {
        freeType.FT_Bitmap_Init(&bitmap_);
        library_ = library;
        // Alignment 1 packs the rows with no padding beyond their width.
        if (freeType.FT_Bitmap_Convert(library, &source, &bitmap_, 1) != 0) {
            freeType.FT_Bitmap_Done(library, &bitmap_);
            freeType.FT_Bitmap_Init(&bitmap_);
            return;
        }
        const unsigned grays = bitmap_.num_grays;
        // Conversion yields levels 0..num_grays−1. A 1-bit source gives num_grays 2, so level 1
        // becomes 1 × 255 / 1 = 255. Bitmaps that already have 256 levels are left as they are.
        if (grays > 1 && grays != 256) {
            const std::size_t pitch = static_cast<std::size_t>(std::abs(bitmap_.pitch));
            for (std::size_t i = 0; i < static_cast<std::size_t>(bitmap_.rows) * pitch; ++i)
                bitmap_.buffer[i] = static_cast<std::uint8_t>(bitmap_.buffer[i] * 255u / (grays - 1));
        }
    }
    ~GreyBitmap() { freeType.FT_Bitmap_Done(library_, &bitmap_); }
    GreyBitmap(const GreyBitmap&) = delete;
    GreyBitmap& operator=(const GreyBitmap&) = delete;

    const FT_Bitmap& bitmap() const { return bitmap_; }

private:
    FT_Library library_ = nullptr;
    FT_Bitmap bitmap_{};
};

// The bytes of a bitmap's rows.
std::uint64_t bitmapBytes(const FT_Bitmap& bitmap) noexcept {
    // The pitch is negative for bitmaps stored bottom row first, so its absolute value is the row
    // length in bytes.
    return std::uint64_t{bitmap.rows} *
           static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(bitmap.pitch)));
}

// The bytes of a glyph texture (two per texel).
std::uint64_t textureBytes(std::uint64_t width, std::uint64_t height) noexcept {
    // Matches the GL_RG8 upload of two bytes per texel. Example: a 16x32 texture is 1024 bytes.
    return width * height * 2;
}

// What a glyph a font keeps holds: its bitmap and its texture.
std::uint64_t heldBytes(const Glyph& glyph) noexcept {
    // A glyph without a FreeType bitmap glyph counts as 0, although it still has a 1x1 texture.
    if (glyph.glyph == nullptr) return 0;
    return bitmapBytes(reinterpret_cast<FT_BitmapGlyph>(glyph.glyph)->bitmap) +
           textureBytes(glyph.textureWidth, glyph.textureHeight);
}

// FreeType's pixels per em at the whole part of `height` points and 96 dpi.
double pixelsPerEm(float height) noexcept {
    // Example: height 13.7 gives 13 × 96 / 72 ≈ 17.33 pixels per em. This matches the truncated
    // size that loadFromMemory passes to FT_Set_Char_Size.
    return std::trunc(static_cast<double>(height)) * 96.0 / 72.0;
}

// The advance of a glyph FreeType cannot load, from the face's metrics alone
// (a TrueType font's horizontal metrics table), in 26.6 rounded to whole pixels
// as a hinted load rounds it; 0 when FreeType has none.
std::int32_t advanceFromMetrics(FT_Face face, FT_UInt index) {
    // FT_Get_Advance may be null and is not among the functions freeTypeHasFontFunctions requires,
    // so it is checked here.
    FT_Fixed advance = 0;  // 16.16 pixels
    if (freeType.FT_Get_Advance == nullptr ||
        freeType.FT_Get_Advance(face, index, FT_LOAD_NO_HINTING, &advance) != 0)
        return 0;
    // Example: 622592 (9.5 pixels in 16.16) rounds to 10, which becomes 640 in 26.6.
    return ostrel::saturatingCast<std::int32_t>(std::round(static_cast<double>(advance) / 65536.0) * 64.0);
}

// The glyph program from its two sources; 0 when a stage does not compile or
// the program does not link (the loader has logged why).
GLuint buildGlyphProgram() {
    const ostrel::String vertexSource = shader::loadShaderSource(Font::vertexShaderPath);
    const ostrel::String fragmentSource = shader::loadShaderSource(Font::fragmentShaderPath);
    const GLuint stages[2] = {shaderloader::compileShader(vertexSource.slice(), ShaderStage::vertex),
                              shaderloader::compileShader(fragmentSource.slice(), ShaderStage::fragment)};
    if (stages[0] == 0 || stages[1] == 0) {
        for (GLuint stage : stages) GlShader(stage).release();
        return 0;
    }
    // Linking deletes the stages whatever its result.
    return shaderloader::linkShaders(stages);
}

}  // namespace

// Frees a glyph the raster still holds, such as one that loadGlyph never took with release.
GlyphRaster::~GlyphRaster() {
    reset(nullptr);
}

// Hands over ownership: the raster no longer frees the glyph.
FT_Glyph GlyphRaster::release() noexcept {
    return std::exchange(glyph_, nullptr);
}

void GlyphRaster::reset(FT_Glyph glyph) noexcept {
    if (glyph_ != nullptr) freeType.FT_Done_Glyph(glyph_);
    glyph_ = glyph;
}

std::uint32_t glyphTextureSize(std::uint32_t bitmapSize) noexcept {
    // Rounds up to a power of two. Both 0 and 1 give 1, so even an empty bitmap gets a 1x1
    // texture. Example: 20 gives 32, and 32 stays 32.
    return bitmapSize <= 1 ? 1u : std::bit_ceil(bitmapSize);
}

void fillGlyphTexels(const FT_Bitmap& bitmap, std::uint32_t textureWidth, std::uint32_t textureHeight,
                     std::span<std::uint8_t> texels) noexcept {
    const std::size_t rowBytes = static_cast<std::size_t>(textureWidth) * 2;
    // Clamped so that a bitmap larger than its texture is cut off rather than written past the
    // texture's rows or columns.
    const std::uint32_t rows = std::min<std::uint32_t>(bitmap.rows, textureHeight);
    const std::uint32_t width = std::min<std::uint32_t>(bitmap.width, textureWidth);
    const std::size_t stride = static_cast<std::size_t>(std::abs(bitmap.pitch));
    // Every texture row is written, including the padding rows below the bitmap, so no texel is
    // left uninitialised.
    for (std::uint32_t i = 0; i < textureHeight; ++i) {
        std::uint8_t* out = texels.data() + i * rowBytes;
        // Rows of a bitmap with a negative pitch are stored bottom row first.
        const std::uint8_t* in = i >= rows || bitmap.buffer == nullptr
                                     ? nullptr
                                     : bitmap.buffer + (bitmap.pitch >= 0 ? i : bitmap.rows - 1 - i) * stride;
        for (std::uint32_t j = 0; j < textureWidth; ++j) {
            // Red is always 255 and green holds the coverage. Texels beyond the bitmap, including
            // the power-of-two padding, get coverage 0.
            out[2 * j] = 255;
            out[2 * j + 1] = in != nullptr && j < width ? in[j] : 0;
        }
    }
}

std::uint64_t glyphMemoryLimitFor(float height) noexcept {
    // A full em square at the font's size, bitmap and texture, up to the size
    // where the glyph side limit refuses a glyph of one em.
    const std::uint32_t em =
        std::min(ostrel::saturatingCast<std::uint32_t>(std::ceil(pixelsPerEm(height))), maxGlyphTextureSize);
    // Example: height 16 gives 21.33 pixels per em, so em is 22 and the texture side 32. emSquare
    // is then 22·22 + 32·32·2 = 484 + 2048 = 2532, times glyphMemoryEmSquares, but never below
    // minGlyphMemoryLimit.
    const std::uint32_t texture = glyphTextureSize(em);
    const std::uint64_t emSquare = std::uint64_t{em} * em + textureBytes(texture, texture);
    return std::max(minGlyphMemoryLimit, glyphMemoryEmSquares * emSquare);
}

FT_Error createFontFace(FT_Library library, std::span<const std::uint8_t> bytes, FT_Face* face) {
    // FreeType reads the face from this memory instead of copying it, so the bytes must outlive
    // the face.
    std::lock_guard<std::mutex> guard(faceLock());
    return freeType.FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, face);
}

void destroyFontFace(FT_Face face) {
    // Null is accepted, so unload can run on a font that never loaded a face.
    if (face == nullptr) return;
    std::lock_guard<std::mutex> guard(faceLock());
    freeType.FT_Done_Face(face);
}

bool freeTypeHasFontFunctions() noexcept {
    // FreeType functions are reached through pointers that may be null. This reports whether every
    // one the font's loading and rasterising call directly is present.
    return freeType.FT_New_Memory_Face != nullptr && freeType.FT_Done_Face != nullptr &&
           freeType.FT_Set_Char_Size != nullptr && freeType.FT_Get_Char_Index != nullptr &&
           freeType.FT_Load_Glyph != nullptr && freeType.FT_Get_Glyph != nullptr &&
           freeType.FT_Glyph_To_Bitmap != nullptr && freeType.FT_Done_Glyph != nullptr &&
           freeType.FT_Bitmap_Init != nullptr && freeType.FT_Bitmap_Convert != nullptr &&
           freeType.FT_Bitmap_Done != nullptr;
}

// height is in pixels: size 12 at pixel ratio 1.5 gives 18. The glyph memory limit is derived from
// this height.
Font::Font(std::uint32_t size, float pixelRatio, ostrel::Owner* owner)
    : ostrel::Owner(owner),
      height(std::ceil(static_cast<float>(size) * pixelRatio)),
      pixelRatio(pixelRatio),
      glyphMemoryLimit(glyphMemoryLimitFor(height)) {}

Font::~Font() {
    unload();
}

std::uint32_t Font::glyphSideLimit() const noexcept {
    // Example: height 16 gives 21.33 pixels per em. Times glyphSizeFactor and rounded up, it is
    // then kept within minGlyphSideLimit..maxGlyphTextureSize.
    const auto side = ostrel::saturatingCast<std::uint32_t>(std::ceil(pixelsPerEm(height) * glyphSizeFactor));
    return std::clamp(side, minGlyphSideLimit, maxGlyphTextureSize);
}

bool Font::glyphFits(char32_t code, std::uint64_t width, std::uint64_t rows, std::uint64_t bitmap) const {
    // Logs the reason and returns false. The caller then keeps the 1x1 empty raster and the
    // glyph's advance.
    const auto refuse = [&](const auto&... why) {
        logger::logError("Glyph of code point ", static_cast<std::uint32_t>(code), " is ", width, "x", rows,
                         " pixels, ", why..., ": it is drawn empty");
        return false;
    };
    const std::uint32_t side = glyphSideLimit();
    if (width > side || rows > side)
        return refuse("beyond the glyph limit of ", side, "x", side, " pixels at the font's size");
    // Both values are at most the side limit here, which is at most maxGlyphTextureSize, so the
    // 32-bit casts keep them intact.
    const std::uint32_t textureWidth = glyphTextureSize(static_cast<std::uint32_t>(width));
    const std::uint32_t textureHeight = glyphTextureSize(static_cast<std::uint32_t>(rows));
    if (!glyphLimits.imageBytes(textureWidth, textureHeight, 2).has_value())
        return refuse("beyond the glyph texture limit of ", glyphLimits.maxWidth, "x", glyphLimits.maxHeight);
    // What the glyphs of the same kind hold; a glyph loaded again gives back
    // what it held before.
    const Glyph* old = glyphs.find(code);
    const std::uint64_t held = glyphMemoryOfKind(code) - (old != nullptr ? heldBytes(*old) : 0);
    // min keeps room from wrapping below zero when held already exceeds the limit.
    const std::uint64_t room = glyphMemoryLimit - std::min(held, glyphMemoryLimit);
    // Checking bitmap ≤ room first and then texture ≤ room − bitmap means the sum is never formed,
    // so it cannot overflow. Example: with room 5000 and bitmap 600, a 2048-byte texture fits and
    // an 8192-byte one does not.
    if (bitmap > room || textureBytes(textureWidth, textureHeight) > room - bitmap)
        return refuse("beyond what the font's glyphs may hold together (", glyphMemoryLimit, " bytes)");
    return true;
}

// Leaves the entry invalid, with no texture and no glyph. The memory counters are not touched, so
// callers adjust them.
void Font::releaseGlyph(Glyph& glyph) noexcept {
    GlTexture(glyph.texture).release();
    glyph.texture = 0;
    if (glyph.glyph != nullptr) freeType.FT_Done_Glyph(glyph.glyph);
    glyph.glyph = nullptr;
    glyph.valid = false;
}

void Font::unload() {
    // Every texture and FreeType glyph is released before the map is cleared, and the counters are
    // zeroed to match.
    glyphs.forEach([this](char32_t, Glyph& glyph) { releaseGlyph(glyph); });
    glyphs.clear();
    drawnGlyphMemory_ = 0;
    controlGlyphMemory_ = 0;
    // The face is destroyed before the bytes it reads from are freed.
    destroyFontFace(face);
    face = nullptr;
    // Only bytes read by loadFromFile are owned here. Memory passed straight to loadFromMemory is
    // never stored in bytes_.
    ostrel::memory::DeleteArray(bytes_);
    bytes_ = {};
}

void Font::loadFromFile(std::string_view filename) {
    // Without a FreeType library, the font simply stays empty.
    if (library == nullptr) return;
    VirtualFileSystem* fileSystem = application::globalVFS();
    if (fileSystem == nullptr) crashhandler::exitWithError("Cannot find font file " + std::string(filename));
    loadFromFile(filename, *fileSystem);
}

void Font::loadFromFile(std::string_view filename, ostrel::ReadOnlyFileSystem& fileSystem) {
    if (library == nullptr) return;
    ostrel::FileStatus status;
    if (!fileSystem.stat(filename, status))
        crashhandler::exitWithError("Cannot find font file " + std::string(filename));
    ostrel::InputStream* stream = fileSystem.openForInput(filename);
    if (stream == nullptr) crashhandler::exitWithError("Cannot read font file " + std::string(filename));
    std::uint64_t read = 0;
    std::span<std::uint8_t> bytes = ostrel::stdfs::readAllBytes(*stream, &read);
    ostrel::memory::Delete(stream);
    // A short read or an empty file ends the program, and the buffer is freed first.
    if (read != bytes.size() || bytes.empty()) {
        ostrel::memory::DeleteArray(bytes);
        crashhandler::exitWithError("Cannot read font file " + std::string(filename));
    }
    // bytes_ is set only after this call. A previous face makes loadFromMemory call unload, which
    // frees bytes_, so setting it earlier would free these new bytes.
    loadFromMemory(bytes);
    bytes_ = bytes;
}

void Font::loadFromMemory(std::span<const std::uint8_t> bytes) {
    if (library == nullptr) return;
    // The previous face, its cached glyphs and its owned bytes go first, so glyphs rendered from
    // the old face are not reused.
    if (face != nullptr) unload();
    // On failure face is reset to null before the program exits.
    if (createFontFace(library, bytes, &face) != 0) {
        face = nullptr;
        crashhandler::exitWithError("FT_New_Face failed (there is probably a problem with your font file)");
    }
    // The whole part of the height, in 1/64 points; saturated for heights no
    // integer holds.
    const auto points = ostrel::saturatingCast<FT_F26Dot6>(std::trunc(static_cast<double>(height)) * 64.0);
    // A size failure is only logged, and the face stays loaded.
    if (const FT_Error error = freeType.FT_Set_Char_Size(face, points, points, 96, 96); error != 0)
        logger::logError("FT_Set_Char_Size failed with code ", error);
}

void Font::prepareVAO() {
    // Runs once. Later calls keep the buffers and program made the first time, even if the program
    // failed to build.
    if (ready) return;
    positionBuffer = makeGlBuffer(GL_ARRAY_BUFFER, quadVertices.data(), sizeof quadVertices);
    // The same quad data serves as texture coordinates. glyphTexcoordScale scales them per glyph.
    texcoordBuffer = makeGlBuffer(GL_ARRAY_BUFFER, quadVertices.data(), sizeof quadVertices);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    indexBuffer = makeGlBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices.data(), sizeof quadIndices);
    // Attribute 0 is the position and attribute 1 the texture coordinate, two floats each. The
    // index buffer is recorded in the vertex array.
    vao = makeVertexArray(indexBuffer.name(), {{0, positionBuffer.name(), 2}, {1, texcoordBuffer.name(), 2}});

    // A failed build leaves program empty while ready is still set. beginRender, renderGlyph and
    // render then draw nothing.
    program.reset(buildGlyphProgram());
    if (program) {
        const GLuint p = program.name();
        modelViewMatrixLocation = gl.glGetUniformLocation(p, "modelViewMatrix");
        projectionMatrixLocation = gl.glGetUniformLocation(p, "projectionMatrix");
        glyphPositionLocation = gl.glGetUniformLocation(p, "glyphPosition");
        glyphScaleLocation = gl.glGetUniformLocation(p, "glyphScale");
        glyphTexcoordScaleLocation = gl.glGetUniformLocation(p, "glyphTexcoordScale");
        glyphTextureLocation = gl.glGetUniformLocation(p, "glyphTexture");
        glyphColorLocation = gl.glGetUniformLocation(p, "glyphColor");
    }
    ready = true;
}

void Font::preloadASCII() {
    if (!hasFace()) return;
    // Each ASCII code point not yet cached gets a new texture of its own.
    for (char32_t code = 0; code < 128; ++code) {
        if (glyphs.find(code) != nullptr) continue;
        GLuint texture = 0;
        gl.glGenTextures(1, &texture);
        loadGlyph(code, texture);
    }
}

bool Font::rasteriseGlyph(char32_t code, GlyphRaster& raster, std::string& error) {
    // Starts from the empty glyph: no bitmap and a 1x1 texture with coverage 0. Every early return
    // therefore leaves something loadGlyph can upload.
    raster.reset(nullptr);
    raster.textureWidth = raster.textureHeight = 1;
    raster.texels.assign({255, 0});
    raster.index = freeType.FT_Get_Char_Index(face, code);
    if (const FT_Error failure = freeType.FT_Load_Glyph(face, raster.index, FT_LOAD_DEFAULT); failure != 0) {
        // A failed load still gives the text its spacing from the metrics table.
        raster.advanceX = advanceFromMetrics(face, raster.index);
        error = "FT_Load_Glyph failed with code " + std::to_string(failure);
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    // The advance is in 26.6 pixels from the default load.
    raster.advanceX = static_cast<std::int32_t>(slot->advance.x);
    // The smallest bitmap the glyph can give, before FreeType renders it: an
    // outline covers at least its box's whole pixels.
    if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
        // A refused glyph returns true with the empty raster. glyphFits has already logged the
        // refusal, so loadGlyph does not log it again.
        if (!glyphFits(code, slot->bitmap.width, slot->bitmap.rows, bitmapBytes(slot->bitmap))) return true;
    } else {
        // Metrics are in 26.6, so dividing by 64 gives whole pixels, and negative extents count as
        // 0. Example: 1000 gives 15.
        const auto pixels = [](FT_Pos extent) {
            return static_cast<std::uint64_t>(std::max<FT_Pos>(extent, 0)) / 64;
        };
        const std::uint64_t width = pixels(slot->metrics.width), rows = pixels(slot->metrics.height);
        // Both at most the glyph side limit when they fit: no overflow.
        if (!glyphFits(code, width, rows,
                       std::min(width, std::uint64_t{maxGlyphTextureSize}) *
                           std::min(rows, std::uint64_t{maxGlyphTextureSize})))
            return true;
    }
    FT_Glyph glyph = nullptr;
    if (freeType.FT_Get_Glyph(slot, &glyph) != 0) {
        error = "FT_Get_Glyph failed";
        return false;
    }
    // With destroy set to 1, the outline glyph behind the handle is replaced by the rendered
    // bitmap glyph.
    if (const FT_Error failure = freeType.FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
        failure != 0) {
        freeType.FT_Done_Glyph(glyph);
        error = "FT_Glyph_To_Bitmap failed with code " + std::to_string(failure);
        return false;
    }
    const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
    // Checked again on the real bitmap, which can be larger than the estimate taken from the
    // metrics.
    if (!glyphFits(code, bitmap.width, bitmap.rows, bitmapBytes(bitmap))) {
        freeType.FT_Done_Glyph(glyph);
        return true;
    }
    // The raster owns the glyph from here until loadGlyph takes it with release.
    raster.reset(glyph);
    raster.textureWidth = glyphTextureSize(bitmap.width);
    raster.textureHeight = glyphTextureSize(bitmap.rows);
    raster.texels.resize(std::size_t{raster.textureWidth} * raster.textureHeight * 2);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.buffer == nullptr) {
        // A bitmap without pixels (a bitmap font's glyph can have a size and no
        // rows) covers nothing; FreeType's conversion would read through it.
        fillGlyphTexels(bitmap, raster.textureWidth, raster.textureHeight, raster.texels);
    } else {
        // Embedded bitmaps come as one bit (or other depths) per pixel.
        GreyBitmap grey(library, bitmap);
        fillGlyphTexels(grey.bitmap(), raster.textureWidth, raster.textureHeight, raster.texels);
    }
    return true;
}

// Fills the given texture and makes it the entry's texture, then returns the glyph index.
std::uint32_t Font::loadGlyph(char32_t code, std::uint32_t texture) {
    GlyphRaster raster;
    std::string error;
    // A failure is logged once, but the empty raster is still uploaded and cached, so the code
    // point is not retried.
    if (!rasteriseGlyph(code, raster, error))
        logger::logError(error, " for code point ", static_cast<std::uint32_t>(code), ": it is drawn empty");
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    {
        // A 1-texel-wide row is only 2 bytes, which falls short of OpenGL's default 4-byte unpack
        // alignment.
        ScopedUnpackAlignment tightRows(1);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, static_cast<GLsizei>(raster.textureWidth),
                        static_cast<GLsizei>(raster.textureHeight), 0, GL_RG, GL_UNSIGNED_BYTE,
                        raster.texels.data());
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);

    // Taken by reference, so the adjustments below change the font's own counter.
    std::uint64_t& held = glyphMemoryOfKind(code);
    if (Glyph* old = glyphs.find(code); old != nullptr) {
        // The old entry's bytes come off before the new ones go on, matching how glyphFits counted
        // them.
        held -= heldBytes(*old);
        // A different texture means the old texture is deleted along with its glyph.
        if (old->texture != texture) {
            releaseGlyph(*old);
        } else if (old->glyph != nullptr) {
            // The texture was filled again in place: only the old glyph object goes.
            freeType.FT_Done_Glyph(old->glyph);
            old->glyph = nullptr;
        }
    }
    // raster.release hands the glyph to the cache, so the raster's destructor no longer frees it.
    const Glyph made{true,           texture, raster.release(), raster.textureWidth, raster.textureHeight,
                     raster.advanceX};
    held += heldBytes(made);
    glyphs.set(code, made);
    ++rasterised_;
    return raster.index;
}

const Glyph* Font::glyphFor(char32_t code) {
    // Without a face nothing is loaded, and callers get null.
    if (!hasFace()) return nullptr;
    if (const Glyph* glyph = glyphs.find(code)) return glyph;
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    loadGlyph(code, texture);
    // Looked up again after loadGlyph, which always stores an entry, even an empty one.
    return glyphs.find(code);
}

std::int32_t Font::advancePixels(char32_t code) {
    const Glyph* glyph = glyphFor(code);
    // Converts 26.6 to whole pixels by a shift. Example: 640 gives 10.
    return glyph == nullptr ? 0 : glyph->advanceX >> 6;
}

void Font::beginRender(GraphicsState* state, const ostrel::Color4f& color) {
    beginRender(state->modelViewMatrix, state->projectionMatrix, color);
}

void Font::render(GraphicsState* state, const ostrel::Color4f& color, std::string_view text) {
    render(state->modelViewMatrix, state->projectionMatrix, color, text);
}

void Font::beginRender(const ostrel::Matrix4x4f& modelViewMatrix, const ostrel::Matrix4x4f& projectionMatrix,
                       const ostrel::Color4f& color) {
    // Nothing is bound without a prepared program, and endRender copes with either case.
    if (!ready || !program) return;
    gl.glUseProgram(program.name());
    gl.glUniformMatrix4fv(modelViewMatrixLocation, 1, GL_FALSE, modelViewMatrix.elements.data());
    gl.glUniformMatrix4fv(projectionMatrixLocation, 1, GL_FALSE, projectionMatrix.elements.data());
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    gl.glUniform4fv(glyphColorLocation, 1, rgba);
    // The sampler reads texture unit 0, which is where renderGlyph binds each glyph's texture.
    gl.glUniform1i(glyphTextureLocation, 0);
    gl.glActiveTexture(GL_TEXTURE0);
    // Every glyph is the same quad: its array stays bound until endRender.
    gl.glBindVertexArray(vao.name());
}

void Font::endRender() {
    if (!ready) return;
    if (program) {
        gl.glBindVertexArray(0);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Runs even when no program was bound.
    gl.glUseProgram(0);
}

float Font::renderGlyph(char32_t code, float x, float y) {
    const Glyph* glyph = glyphFor(code);
    if (glyph == nullptr) return 0;
    const auto* bitmapGlyph = reinterpret_cast<const FT_BitmapGlyphRec*>(glyph->glyph);
    // Whole device pixels divided by pixelRatio give layout units. Example: an advance of 640 at
    // ratio 2 gives 10 / 2 = 5.
    const float advance = static_cast<float>(glyph->advanceX >> 6) / pixelRatio;
    if (bitmapGlyph == nullptr) return advance;  // an empty glyph
    const float r = pixelRatio;
    const float left = static_cast<float>(bitmapGlyph->left);
    const float top = static_cast<float>(bitmapGlyph->top);
    const float w = static_cast<float>(bitmapGlyph->bitmap.width);
    const float h = static_cast<float>(bitmapGlyph->bitmap.rows);
    const float tw = static_cast<float>(glyph->textureWidth);
    const float th = static_cast<float>(glyph->textureHeight);
    if (program) {
        gl.glBindTexture(GL_TEXTURE_2D, glyph->texture);
        // left and top are the bitmap's offsets from the pen, with top measured upward.
        // Subtracting top puts the quad's top edge above the baseline y.
        const float position[2] = {x + left / r, y / r - top / r};
        const float scale[2] = {w / r, h / r};
        // The bitmap fills only part of its power-of-two texture. Example: a width of 20 in a
        // 32-wide texture gives 0.625 plus half a texel, 0.640625.
        const float texcoordScale[2] = {w / tw + 0.5f / tw, h / th + 0.5f / th};
        gl.glUniform2fv(glyphPositionLocation, 1, position);
        gl.glUniform2fv(glyphScaleLocation, 1, scale);
        gl.glUniform2fv(glyphTexcoordScaleLocation, 1, texcoordScale);
        // Six indices from the bound index buffer draw the quad's two triangles.
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    }
    return advance;
}

void Font::render(const ostrel::Matrix4x4f& modelViewMatrix, const ostrel::Matrix4x4f& projectionMatrix,
                  const ostrel::Color4f& color, std::string_view text) {
    // Checked before beginRender, so nothing is bound when nothing can be drawn.
    if (!ready || !program || !hasFace()) return;
    beginRender(modelViewMatrix, projectionMatrix, color);
    float x = 0;
    forEachCodePoint(text, [&](char32_t code) {
        // Each drawn glyph moves the pen by its advance. Code points that isDrawnCodePoint rejects
        // add no width.
        if (isDrawnCodePoint(code)) x += renderGlyph(code, x, 0);
        return true;
    });
    endRender();
}

float Font::width(std::string_view text) {
    if (!hasFace()) return 0;
    // A sum of whole device pixels. Unlike the advance in renderGlyph, it is not divided by
    // pixelRatio.
    std::int64_t sum = 0;
    forEachCodePoint(text, [&](char32_t code) {
        if (isDrawnCodePoint(code)) sum += advancePixels(code);
        return true;
    });
    return static_cast<float>(sum);
}

ostrel::Vector2f Font::wrappedTextSize(std::string_view text, std::size_t maxCount, float maxWidth,
                                       float lineHeight) {
    if (!hasFace()) return ostrel::Vector2f(0.0f, 0.0f);
    float x = 0;
    float y = 0;
    std::size_t count = 0;
    forEachCodePoint(text, [&](char32_t code) {
        // Stops after maxCount code points, and newlines count toward that total.
        if (count++ >= maxCount) return false;
        if (code == U'\n') {
            y += lineHeight;
            x = 0;
            return true;
        }
        if (isDrawnCodePoint(code)) x += static_cast<float>(advancePixels(code));
        // The wrap happens after the glyph that crossed maxWidth is added. x then restarts at 0,
        // so that glyph's width is not carried into the new line.
        if (x > maxWidth) {
            y += lineHeight;
            x = 0;
        }
        return true;
    });
    // Returns the last line's width and the total height of the lines above it, so a single line
    // gives y = 0.
    return ostrel::Vector2f(x, y);
}

}  // namespace corvale
