/*
 * Builds GL textures from raw buffers, decoded images, a solid colour, flat images read as
 * volumes, and equirectangular maps, and binds them with their stored sampling settings. Format
 * helpers turn pixel formats, DXGI codes and GL enums into a TextureFormat and size each mip level
 * with overflow checks. Each create path releases the old name, records format, size and level
 * count, and checks the format. Then beginUpload() makes and binds a fresh name, and
 * uploadLevels() consumes the byte span one level at a time. bind() re-applies every filter and
 * wrap field, so later edits take effect there.
 */
#include <corvale/graphics/texture.h>

#include <corvale/core/gl_loader.h>
#include <corvale/core/logger.h>
#include <corvale/graphics/globject.h>

#include <ostrel/core/checked.h>
#include <ostrel/image/hdri.h>
#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>
#include <ostrel/math/vector.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

namespace corvale {

namespace {

// Pairs a GL format enum with its channel count. numChannels and isCompressedFormat search this
// table linearly, and the second of them reads only the tail that starts at firstCompressedEntry.
struct ChannelEntry {
    std::uint32_t format;
    std::uint32_t channels;
};

// Channel counts of the GL formats and the compressed internal formats (60 entries).
constexpr ChannelEntry channelTable[] = {
    {GL_RED, 1},
    {GL_RG, 2},
    {GL_RGB, 3},
    {GL_RGBA, 4},
    {GL_BGR, 3},
    {GL_BGRA, 4},
    {GL_RED_INTEGER, 1},
    {GL_RG_INTEGER, 2},
    {GL_RGB_INTEGER, 3},
    {GL_BGR_INTEGER, 3},
    {GL_RGBA_INTEGER, 4},
    {GL_BGRA_INTEGER, 4},
    {GL_STENCIL_INDEX, 1},
    {GL_DEPTH_COMPONENT, 1},
    {GL_DEPTH_STENCIL, 1},
    {GL_COMPRESSED_RED, 1},
    {GL_COMPRESSED_RG, 2},
    {GL_COMPRESSED_RGB, 3},
    {GL_COMPRESSED_RGBA, 4},
    {GL_COMPRESSED_SRGB, 3},
    {GL_COMPRESSED_SRGB_ALPHA, 4},
    {GL_COMPRESSED_RED_RGTC1, 1},
    {GL_COMPRESSED_SIGNED_RED_RGTC1, 1},
    {GL_COMPRESSED_RG_RGTC2, 2},
    {GL_COMPRESSED_SIGNED_RG_RGTC2, 2},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, 4},
    {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 3},
    {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 3},
    {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 3},
};

// The 14 ASTC block sizes, linear (0x93B0..) and sRGB (0x93D0..).
constexpr std::uint32_t astcCount = 14;
// Each ASTC family is astcCount consecutive enum values starting at its 4x4 entry, so two
// half-open range checks cover both the linear and the sRGB block sizes.
bool isAstc(std::uint32_t f) noexcept {
    return (f >= GL_COMPRESSED_RGBA_ASTC_4x4_KHR && f < GL_COMPRESSED_RGBA_ASTC_4x4_KHR + astcCount) ||
           (f >= GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR &&
            f < GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR + astcCount);
}

// Where the compressed formats start in channelTable.
constexpr std::size_t firstCompressedEntry = 15;

// Maps a DXGI code to GL formats; dxgiFormatToTextureFormat copies out only format,
// internalFormat, pixelType and blockSize.
struct DxgiEntry {
    std::uint32_t dxgi;
    TextureFormat format;  // target and cube faces unused
};

// Uncompressed rows carry a format and a pixel type. Compressed rows leave both at 0 and give
// blockSize, the bytes of one 4×4 block, which levelBytes multiplies by the block count.
constexpr DxgiEntry dxgiTable[] = {
    {2, {0, GL_RGBA, GL_RGBA32F, GL_FLOAT, 0, 0}},
    {10, {0, GL_RGBA, GL_RGBA16F, GL_HALF_FLOAT, 0, 0}},
    {28, {0, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0}},
    {49, {0, GL_RG, GL_RG8, GL_UNSIGNED_BYTE, 0, 0}},
    {61, {0, GL_RED, GL_R8, GL_UNSIGNED_BYTE, 0, 0}},
    {71, {0, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 8, 0}},
    {74, {0, 0, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 16, 0}},
    {77, {0, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 16, 0}},
    {80, {0, 0, GL_COMPRESSED_RED_RGTC1, 0, 8, 0}},
    {81, {0, 0, GL_COMPRESSED_SIGNED_RED_RGTC1, 0, 8, 0}},
    {83, {0, 0, GL_COMPRESSED_RG_RGTC2, 0, 16, 0}},
    {84, {0, 0, GL_COMPRESSED_SIGNED_RG_RGTC2, 0, 16, 0}},
    {95, {0, 0, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 16, 0}},
    {96, {0, 0, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 0, 16, 0}},
    {98, {0, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 16, 0}},
    {99, {0, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 16, 0}},
    {134, {0, 0, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 16, 0}},
    {135, {0, 0, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 16, 0}},
};

// The largest whole n with n³ ≤ v.
std::uint32_t integerCubeRoot(std::uint64_t v) noexcept {
    // std::cbrt works in double, so a root just under a whole number truncates one low and a very
    // large v may round high. The two loops then move n until n³ ≤ v < (n+1)³; for example, v =
    // 10000 ends at 21.
    auto n = static_cast<std::uint64_t>(std::cbrt(static_cast<double>(v)));
    while (n > 0 && n * n * n > v) --n;
    while ((n + 1) * (n + 1) * (n + 1) <= v) ++n;
    return static_cast<std::uint32_t>(n);
}

// The largest whole n with n² ≤ v.
std::uint64_t integerSquareRoot(std::uint64_t v) noexcept {
    // Applies the same correction for squares: 4096 and 4097 both give 64.
    auto n = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
    while (n > 0 && n * n > v) --n;
    while ((n + 1) * (n + 1) <= v) ++n;
    return n;
}

// The value starts at 0, so if the query writes nothing, beginUpload refuses any non-empty size.
GLint glInteger(GLenum name) {
    GLint value = 0;
    gl.glGetIntegerv(name, &value);
    return value;
}

// Logs and returns true when the format has neither a block size nor a pixel size, so no level
// could be sized. Each caller returns before doing any GL work.
bool logUnsupportedFormat(const TextureFormat& format) {
    if (format.blockSize != 0 || format.pixelSize() != 0) return false;
    logger::logError("Texture creation failed: unsupported format ", format.format, " with pixel type ",
                     format.pixelType);
    return true;
}

// Lists the six faces in GL enum order. Buffer uploads read face data in this order, one face's
// full set of levels after another.
constexpr GLenum cubeFaceTargets[6] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

}  // namespace

// Matches format first. Compressed formats carry format 0 (as in dxgiTable), so the second pass
// matches internalFormat against the compressed tail. After that, ASTC counts as 4 channels and
// anything else as 0.
std::uint32_t TextureFormat::numChannels() const noexcept {
    for (const ChannelEntry& e : channelTable)
        if (e.format == format) return e.channels;
    // A compressed format names its channels in the internal format.
    for (std::size_t i = firstCompressedEntry; i < std::size(channelTable); ++i)
        if (channelTable[i].format == internalFormat) return channelTable[i].channels;
    if (isAstc(internalFormat) || isAstc(format)) return 4;
    return 0;
}

// Gives bytes per channel from pixelType: 1, 2 or 4. Any other type, including the 0 that
// compressed formats carry, gives 0.
std::uint32_t TextureFormat::channelSize() const noexcept {
    switch (pixelType) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE:
            return 1;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_HALF_FLOAT:
            return 2;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
            return 4;
        default:
            return 0;
    }
}

// Frees the pixel array and empties the span, so the buffer no longer refers to the freed bytes.
void freeTextureBufferData(TextureBuffer& buffer) noexcept {
    ostrel::memory::DeleteArray(buffer.data);
    buffer.data = {};
}

bool isCompressedFormat(std::uint32_t internalFormat) noexcept {
    for (std::size_t i = firstCompressedEntry; i < std::size(channelTable); ++i)
        if (channelTable[i].format == internalFormat) return true;
    return isAstc(internalFormat);
}

// Uploads here use an alignment of 1 because levelBytes counts tightly packed rows. With GL's
// default of 4, a 5-texel RGB8 row of 15 bytes would be read as 16.
ScopedUnpackAlignment::ScopedUnpackAlignment(GLint alignment) {
    gl.glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous_);
    if (previous_ != alignment) gl.glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

ScopedUnpackAlignment::~ScopedUnpackAlignment() {
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, previous_);
}

namespace texture {

// On false, format is left as it was. Every match is a plain 2D format with no block size and no
// cube faces.
bool detectTextureFormat(std::uint32_t pixelFormat, TextureFormat& format) noexcept {
    // By pixel format L8, LA8, RGB8, RGBA8 (0 to 3); the float RGBA format 8 after them.
    static constexpr TextureFormat integerFormats[] = {
        {GL_TEXTURE_2D, GL_RED, GL_R8, GL_UNSIGNED_BYTE, 0, 0},
        {GL_TEXTURE_2D, GL_RG, GL_RG8, GL_UNSIGNED_BYTE, 0, 0},
        {GL_TEXTURE_2D, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, 0, 0},
        {GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0},
    };
    // Pixel formats 0 to 3 index the table directly; any other value can only match the float RGBA
    // format.
    if (pixelFormat < std::size(integerFormats)) {
        format = integerFormats[pixelFormat];
        return true;
    }
    if (pixelFormat == static_cast<std::uint32_t>(ostrel::HDRPixelFormat::RGBAF32)) {
        format = {GL_TEXTURE_2D, GL_RGBA, GL_RGBA32F, GL_FLOAT, 0, 0};
        return true;
    }
    return false;
}

// Only four fields are written, so the caller's target and cubeFaces survive. An unknown code logs
// a warning and leaves format unchanged.
bool dxgiFormatToTextureFormat(std::uint32_t dxgiFormat, TextureFormat& format) noexcept {
    for (const DxgiEntry& e : dxgiTable) {
        if (e.dxgi != dxgiFormat) continue;
        format.format = e.format.format;
        format.internalFormat = e.format.internalFormat;
        format.pixelType = e.format.pixelType;
        format.blockSize = e.format.blockSize;
        return true;
    }
    logger::logWarning("Unsupported DXGIFormat");
    return false;
}

// Gives the rotation that createFromEquirectangularMap applies to the local direction (x, y, 1)
// for one face. +Z takes a zero angle, so its local directions are used as they are, and an
// unknown face gives the identity.
ostrel::Matrix4x4f cubeFaceMatrix(std::uint32_t face) noexcept {
    using ostrel::transformation::rotationMatrix;
    using ostrel::utils::degToRad;
    switch (face) {
        case GL_TEXTURE_CUBE_MAP_POSITIVE_X:
            return rotationMatrix(1, degToRad(-90.0f));
        case GL_TEXTURE_CUBE_MAP_NEGATIVE_X:
            return rotationMatrix(1, degToRad(90.0f));
        case GL_TEXTURE_CUBE_MAP_POSITIVE_Y:
            return rotationMatrix(0, degToRad(90.0f));
        case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y:
            return rotationMatrix(0, degToRad(-90.0f));
        case GL_TEXTURE_CUBE_MAP_POSITIVE_Z:
            return rotationMatrix(1, 0.0f);
        case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z:
            return rotationMatrix(1, degToRad(180.0f));
        default:
            return ostrel::Matrix4x4f::identity();
    }
}

// Counts levels down to 1×1 along the largest axis: 256 gives 9 (256 … 1), and so does 300 (300,
// 150, 75, … 1). All-zero sizes count as 1, giving one level.
std::uint32_t fullMipChain(std::uint32_t width, std::uint32_t height, std::uint32_t depth) noexcept {
    const std::uint32_t largest = std::max({width, height, depth, 1u});
    return static_cast<std::uint32_t>(std::bit_width(largest));
}

// Returns nullopt when a product overflows 64 bits or an uncompressed format has no pixel size. A
// compressed level is its 4×4 block count times blockSize: 10×6 at 16 bytes a block is 3×2 blocks,
// or 96 bytes.
std::optional<std::uint64_t> levelBytes(const TextureFormat& format, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t depth) noexcept {
    std::optional<std::uint64_t> bytes;
    if (format.blockSize != 0) {
        // Partial blocks round up, so a 1×1 or 2×2 tail level still costs one whole block.
        const std::uint64_t blocksX = (std::uint64_t{width} + 3) / 4;
        const std::uint64_t blocksY = (std::uint64_t{height} + 3) / 4;
        bytes = ostrel::checkedMul(blocksX, blocksY);
        if (bytes) bytes = ostrel::checkedMul(*bytes, format.blockSize);
    } else {
        const std::uint32_t pixel = format.pixelSize();
        if (pixel == 0) return std::nullopt;
        bytes = ostrel::checkedMul(std::uint64_t{width}, height);
        if (bytes) bytes = ostrel::checkedMul(*bytes, pixel);
    }
    if (bytes) bytes = ostrel::checkedMul(*bytes, depth);
    return bytes;
}

// Sums the bytes of every level, then multiplies by six for a cube map. For example, 8×8 with
// 8-byte blocks over two levels is 2×2×8 = 32 plus 1×8 = 8, or 40 bytes.
std::optional<std::uint64_t> bufferBytes(const TextureFormat& format, const TextureSize& size,
                                         std::uint32_t mipLevels) noexcept {
    const bool cube = format.cubeFaces != 0;
    const bool volume = !cube && format.target == GL_TEXTURE_3D;
    const bool line = !cube && format.target == GL_TEXTURE_1D;
    std::uint64_t total = 0;
    // Keeps at least one level and no more than 32, which covers any 32-bit extent, so the shifts
    // below stay in range.
    const std::uint32_t levels = std::clamp(mipLevels, 1u, 32u);
    for (std::uint32_t level = 0; level < levels; ++level) {
        const std::uint32_t w = std::max(1u, size.width >> level);
        // Only a volume halves its depth, and a 1D texture keeps its height at 1.
        const std::uint32_t h = line ? 1 : std::max(1u, size.height >> level);
        const std::uint32_t d = volume ? std::max(1u, size.depth >> level) : 1;
        const auto bytes = levelBytes(format, w, h, d);
        if (!bytes || !ostrel::checkedAdd(total, *bytes, total)) return std::nullopt;
    }
    if (cube) return ostrel::checkedMul(total, 6u);
    return total;
}

}  // namespace texture

Texture::Texture(ostrel::Owner* owner) : ostrel::Owner(owner) {}

Texture::~Texture() {
    Texture::release();
}

// appliedAnisotropy_ goes back to 1, the value a newly made name starts with, so bind() sends the
// setting again when needed.
void Texture::release() {
    if (texture == 0) return;
    detail::deleteGlObject(GlObjectKind::texture, texture);
    texture = 0;
    appliedAnisotropy_ = 1.0f;
}

// Checks the stored name, the live context and GL itself, so a name from a destroyed context
// counts as invalid.
bool Texture::valid() const {
    return texture != 0 && glContextAlive() && gl.glIsTexture(texture) == GL_TRUE;
}

// A cube map binds to GL_TEXTURE_CUBE_MAP whatever format.target holds.
GLenum Texture::bindTarget() const noexcept {
    return isCubemap() ? GLenum{GL_TEXTURE_CUBE_MAP} : GLenum{format.target};
}

// Only 1D, 2D and 3D targets count; a cube-map target gives 0.
std::uint32_t Texture::dimensions() const noexcept {
    switch (format.target) {
        case GL_TEXTURE_1D:
            return 1;
        case GL_TEXTURE_2D:
            return 2;
        case GL_TEXTURE_3D:
            return 3;
        default:
            return 0;
    }
}

void Texture::setMipmapFiltering(bool mipmapping) noexcept {
    minFilter = mipmapping ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
}

void Texture::setRepeat(bool repeat) noexcept {
    wrapS = wrapT = wrapR = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
}

// Sets one bit per face in GL enum order: NEGATIVE_Y is POSITIVE_X + 3, so it sets bit 3 (value
// 8). Values outside the six faces are ignored.
void Texture::flagCubeFace(GLenum face) noexcept {
    if (face >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
        format.cubeFaces |= 1u << (face - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
}

// Frees any old name and checks the largest extent against the driver's limit for target. It then
// makes a new name, binds it on unit 0 and sets linear filtering and wrapping. On false, texture
// stays 0 and the caller must stop.
bool Texture::beginUpload(GLenum target, bool clampToEdge) {
    release();
    GLint limit = 0;
    std::uint32_t largest = std::max(size.width, size.height);
    switch (target) {
        case GL_TEXTURE_3D:
            limit = glInteger(GL_MAX_3D_TEXTURE_SIZE);
            // Depth counts only for volumes; cube faces are checked on width and height against
            // their own limit.
            largest = std::max(largest, size.depth);
            break;
        case GL_TEXTURE_CUBE_MAP:
            limit = glInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
            break;
        default:
            limit = glInteger(GL_MAX_TEXTURE_SIZE);
            break;
    }
    if (largest > static_cast<std::uint32_t>(std::max(limit, 0))) {
        logger::logError("Texture creation failed: size ", size.width, "x", size.height, "x", size.depth,
                         " exceeds the driver's maximum ", limit);
        return false;
    }
    gl.glGenTextures(1, &texture);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(target, texture);
    minFilter = magFilter = GL_LINEAR;
    wrapS = wrapT = wrapR = clampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
    // Wrap T and R are set only on targets that have those axes.
    if (target != GL_TEXTURE_1D) gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT));
    if (target == GL_TEXTURE_3D || target == GL_TEXTURE_CUBE_MAP)
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, static_cast<GLint>(wrapR));
    return true;
}

// Limits sampling to levels 0 through levels-1, so 9 levels sets MAX_LEVEL to 8. Otherwise GL's
// default maximum would count missing levels and leave a mipmapped texture incomplete.
void Texture::setLevelRange(GLenum target, std::uint32_t levels) {
    gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
}

// Uploads up to levels from the front of data and advances data past each level, so the caller
// passes the rest on to the next face. It returns the count uploaded and stops at a level that
// cannot be sized, that is longer than what remains, or that does not fit a GLsizei.
std::uint32_t Texture::uploadLevels(GLenum imageTarget, std::span<const std::uint8_t>& data,
                                    std::uint32_t levels) {
    const bool compressed = format.blockSize != 0;
    const ScopedUnpackAlignment alignment(1);
    std::uint32_t uploaded = 0;
    for (; uploaded < levels; ++uploaded) {
        const std::uint32_t w = std::max(1u, size.width >> uploaded);
        const std::uint32_t h = imageTarget == GL_TEXTURE_1D ? 1 : std::max(1u, size.height >> uploaded);
        const std::uint32_t d = imageTarget == GL_TEXTURE_3D ? std::max(1u, size.depth >> uploaded) : 1;
        const auto bytes = ::corvale::texture::levelBytes(format, w, h, d);
        if (!bytes || *bytes > data.size() || *bytes > std::uint64_t{INT32_MAX}) {
            logger::logError("Incomplete texture buffer");
            break;
        }
        const auto level = static_cast<GLint>(uploaded);
        const auto internal = static_cast<GLint>(format.internalFormat);
        const auto gw = static_cast<GLsizei>(w);
        const auto gh = static_cast<GLsizei>(h);
        const auto gd = static_cast<GLsizei>(d);
        const auto length = static_cast<GLsizei>(*bytes);
        switch (imageTarget) {
            case GL_TEXTURE_1D:
                gl.glTexImage1D(imageTarget, level, internal, gw, 0, format.format, format.pixelType,
                                data.data());
                break;
            case GL_TEXTURE_3D:
                gl.glTexImage3D(imageTarget, level, internal, gw, gh, gd, 0, format.format, format.pixelType,
                                data.data());
                break;
            // Covers 2D textures and cube faces. Compressed data needs its exact byte length,
            // while GL sizes uncompressed data from the format.
            default:
                if (compressed)
                    gl.glCompressedTexImage2D(imageTarget, level, format.internalFormat, gw, gh, 0, length,
                                              data.data());
                else
                    gl.glTexImage2D(imageTarget, level, internal, gw, gh, 0, format.format, format.pixelType,
                                    data.data());
                break;
        }
        data = data.subspan(static_cast<std::size_t>(*bytes));
    }
    return uploaded;
}

void Texture::create2D(std::span<const std::uint8_t> data) {
    if (logUnsupportedFormat(format)) return;
    if (!beginUpload(GL_TEXTURE_2D, false)) return;
    // Asks for no more levels than the full chain, so a 256×256 buffer claiming 12 levels gets 9.
    const std::uint32_t wanted =
        std::min(std::max(mipLevels, 1u), ::corvale::texture::fullMipChain(size.width, size.height));
    if (wanted > 1) setLevelRange(GL_TEXTURE_2D, wanted);
    const std::uint32_t uploaded = uploadLevels(GL_TEXTURE_2D, data, wanted);
    // GL generates the chain only when a single uncompressed level was asked for and went up. A
    // buffer that brings its own levels keeps them.
    if (wanted == 1 && uploaded == 1 && useMipmaps && format.blockSize == 0) {
        gl.glGenerateMipmap(GL_TEXTURE_2D);
        mipLevels = ::corvale::texture::fullMipChain(size.width, size.height);
    } else {
        // An incomplete buffer keeps the levels it had, so the texture stays complete.
        mipLevels = std::max(uploaded, 1u);
        if (wanted > 1 && uploaded < wanted) setLevelRange(GL_TEXTURE_2D, mipLevels);
    }
    // A single level whose MAX_LEVEL was never lowered would be incomplete under a mipmapped min
    // filter, so it samples with plain linear filtering.
    minFilter = mipLevels >= 2 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    magFilter = GL_LINEAR;
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
}

// Follows the same steps as create2D, with height counted as 1 for the chain; compressed data is
// refused before any GL work.
void Texture::create1D(std::span<const std::uint8_t> data) {
    if (format.blockSize != 0) {
        logger::logError("Compressed 1D textures are not supported");
        return;
    }
    if (logUnsupportedFormat(format)) return;
    if (!beginUpload(GL_TEXTURE_1D, false)) return;
    const std::uint32_t wanted =
        std::min(std::max(mipLevels, 1u), ::corvale::texture::fullMipChain(size.width, 1));
    if (wanted > 1) setLevelRange(GL_TEXTURE_1D, wanted);
    const std::uint32_t uploaded = uploadLevels(GL_TEXTURE_1D, data, wanted);
    if (wanted == 1 && uploaded == 1 && useMipmaps) {
        gl.glGenerateMipmap(GL_TEXTURE_1D);
        mipLevels = ::corvale::texture::fullMipChain(size.width, 1);
    } else {
        mipLevels = std::max(uploaded, 1u);
        if (wanted > 1 && uploaded < wanted) setLevelRange(GL_TEXTURE_1D, mipLevels);
    }
}

void Texture::create3D(std::span<const std::uint8_t> data) {
    if (format.blockSize != 0) {
        // A name is made and bound, as before any upload, but no data follows.
        if (beginUpload(GL_TEXTURE_3D, false)) logger::logError("Compressed 3D textures are not supported");
        return;
    }
    if (logUnsupportedFormat(format)) return;
    if (!beginUpload(GL_TEXTURE_3D, false)) return;
    // The chain follows the largest of the three extents, so 16×16×64 gives 7 levels.
    const std::uint32_t chain = ::corvale::texture::fullMipChain(size.width, size.height, size.depth);
    const std::uint32_t wanted = std::min(std::max(mipLevels, 1u), chain);
    if (wanted > 1) setLevelRange(GL_TEXTURE_3D, wanted);
    const std::uint32_t uploaded = uploadLevels(GL_TEXTURE_3D, data, wanted);
    if (wanted == 1 && uploaded == 1 && useMipmaps) {
        gl.glGenerateMipmap(GL_TEXTURE_3D);
        mipLevels = chain;
    } else {
        mipLevels = std::max(uploaded, 1u);
        if (wanted > 1 && uploaded < wanted) setLevelRange(GL_TEXTURE_3D, mipLevels);
    }
}

// Reads six faces in cubeFaceTargets order from one buffer, each face with all its levels; the
// faces must be square.
void Texture::createCubemapFromBuffer(std::span<const std::uint8_t> data) {
    if (logUnsupportedFormat(format)) return;
    if (size.width != size.height) {
        logger::logError("Cubemap face image must be square");
        return;
    }
    // Clamps to the edge so that sampling near a face border does not wrap to the opposite side of
    // the same face.
    if (!beginUpload(GL_TEXTURE_CUBE_MAP, true)) return;
    const std::uint32_t wanted =
        std::min(std::max(mipLevels, 1u), ::corvale::texture::fullMipChain(size.width, size.height));
    if (wanted > 1) setLevelRange(GL_TEXTURE_CUBE_MAP, wanted);
    // Tracks the fewest levels any face received; a face that comes up short ends the loop, and
    // the faces after it stay empty.
    std::uint32_t uploaded = wanted;
    for (GLenum face : cubeFaceTargets) {
        const std::uint32_t levels = uploadLevels(face, data, wanted);
        uploaded = std::min(uploaded, levels);
        if (levels < wanted) break;
    }
    mipLevels = std::max(uploaded, 1u);
    if (wanted > 1 && uploaded < wanted) setLevelRange(GL_TEXTURE_CUBE_MAP, mipLevels);
}

// Copies the buffer's format, size and level count, then picks a create path, checking for a cube
// map first. The bytes are read during the call and not kept.
void Texture::createFromBuffer(const TextureBuffer& buffer, bool mipmaps) {
    release();
    useMipmaps = mipmaps;
    format = buffer.format;
    size = buffer.size;
    mipLevels = buffer.mipLevels;
    if (isCubemap()) {
        createCubemapFromBuffer(buffer.data);
    } else if (format.target == GL_TEXTURE_3D) {
        create3D(buffer.data);
    } else if (format.target == GL_TEXTURE_2D) {
        create2D(buffer.data);
    } else if (format.target == GL_TEXTURE_1D) {
        create1D(buffer.data);
    } else {
        logger::logError("Texture creation failed: unsupported target ", format.target);
    }
}

// Uploads one level, plus GL-generated mipmaps when mipmaps is true. An unknown pixel format is
// logged, calls the onUnsupportedImage hook and leaves no texture.
void Texture::createFromImage(ostrel::SuperImage& image, bool mipmaps) {
    release();
    useMipmaps = mipmaps;
    TextureFormat detected;
    if (!::corvale::texture::detectTextureFormat(image.pixelFormat(), detected)) {
        logger::logError("Unsupported image format ", image.pixelFormat());
        onUnsupportedImage();
        return;
    }
    format = detected;
    size = {image.width(), image.height(), 1};
    mipLevels = 1;
    create2D(image.data());
}

// Fills a new width×height image with color, then uploads it like any image; if the image cannot
// be made, nothing is created.
void Texture::createFromColor(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                              std::uint32_t bitDepth, const ostrel::Color4f& color, bool mipmaps) {
    release();
    ostrel::ImagePtr<> image = ostrel::image::makeImage(width, height, channels, bitDepth);
    if (!image) {
        logger::logError("Texture creation failed: no image of ", width, "x", height, " with ", channels,
                         " channels");
        return;
    }
    for (const int y : ostrel::image::yRange(*image))
        for (const int x : ostrel::image::xRange(*image)) image->setPixelColor(color, x, y);
    createFromImage(*image, mipmaps);
}

// Uploads a new image as makeImage returns it, without mipmaps.
void Texture::createBlank(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                          std::uint32_t bitDepth) {
    release();
    ostrel::ImagePtr<> image = ostrel::image::makeImage(width, height, channels, bitDepth);
    if (!image) {
        logger::logError("Texture creation failed: no image of ", width, "x", height, " with ", channels,
                         " channels");
        return;
    }
    createFromImage(*image, false);
}

// Reads a flat image as a cubic volume. With size3D given, the source must be square with size3D³
// texels: 16 needs 4096, a 64×64 image. With size3D at 0, the side is the whole cube root of the
// texel count: 64×64 gives 16, and 100×100 gives 21.
void Texture::create3DFromBytes(TextureFormat bufferFormat, std::uint32_t width, std::uint32_t height,
                                std::uint32_t size3D, std::span<const std::uint8_t> data) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (size3D != 0) {
        const auto cube = ostrel::checkedMul(std::uint64_t{size3D} * size3D, size3D);
        if (!cube || width != height || pixels != *cube) {
            const std::uint64_t n = cube ? integerSquareRoot(*cube) : 0;
            logger::logError("Wrong image resolution for 3D texture size ", size3D, ": should be ", n, "x",
                             n);
            return;
        }
    } else {
        size3D = integerCubeRoot(pixels);
    }
    bufferFormat.target = GL_TEXTURE_3D;
    bufferFormat.cubeFaces = 0;
    TextureBuffer volume;
    volume.format = bufferFormat;
    volume.size = {size3D, size3D, size3D};
    volume.mipLevels = 1;
    // The TextureBuffer borrows the caller's bytes for this call only, and nothing here frees
    // them.
    volume.data = std::span<std::uint8_t>(const_cast<std::uint8_t*>(data.data()), data.size());
    createFromBuffer(volume, false);
    // These values are stored after creation, so the next bind() applies linear filtering and edge
    // clamping on all three axes.
    minFilter = magFilter = GL_LINEAR;
    wrapS = wrapT = wrapR = GL_CLAMP_TO_EDGE;
}

// An unrecognised pixel format is passed on as a value-initialised TextureFormat instead of being
// refused here.
void Texture::createFromImage3D(ostrel::SuperImage& image, std::uint32_t size3D) {
    TextureFormat detected;
    if (!::corvale::texture::detectTextureFormat(image.pixelFormat(), detected)) detected = {};
    create3DFromBytes(detected, image.width(), image.height(), size3D, image.data());
}

void Texture::createFromBuffer3D(const TextureBuffer& buffer, std::uint32_t size3D) {
    create3DFromBytes(buffer.format, buffer.size.width, buffer.size.height, size3D, buffer.data);
}

// Makes an empty one-level cube map whose six faces are filled with zeros, then unbinds it.
// Compressed formats are refused, as are faces that cannot be sized or that exceed 2 GiB.
void Texture::createCubemap(const TextureFormat& cubeFormat, std::uint32_t faceSize) {
    release();
    useMipmaps = false;
    format = cubeFormat;
    format.target = GL_TEXTURE_CUBE_MAP;
    format.cubeFaces = allCubeFaces;
    size = {faceSize, faceSize, 1};
    mipLevels = 1;
    if (format.blockSize != 0) {
        logger::logError("Texture creation failed: an empty cube map cannot be compressed");
        return;
    }
    if (logUnsupportedFormat(format)) return;
    const auto faceBytes = ::corvale::texture::levelBytes(format, faceSize, faceSize, 1);
    if (!faceBytes || *faceBytes > (std::uint64_t{1} << 31)) {
        logger::logError("Texture creation failed: cube faces of ", faceSize, " texels are too large");
        return;
    }
    if (!beginUpload(GL_TEXTURE_CUBE_MAP, true)) return;
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(*faceBytes));
    const ScopedUnpackAlignment alignment(1);
    for (GLenum face : cubeFaceTargets)
        gl.glTexImage2D(face, 0, static_cast<GLint>(format.internalFormat), static_cast<GLsizei>(faceSize),
                        static_cast<GLsizei>(faceSize), 0, format.format, format.pixelType, zeros.data());
    unbind();
}

// Resamples an equirectangular image into six square faces, one texel at a time on the CPU, and
// uploads each face. The format is taken from the source and checked before the old texture is
// released.
void Texture::createFromEquirectangularMap(ostrel::SuperImage& image, std::uint32_t faceSize, bool mipmaps) {
    TextureFormat detected;
    if (!::corvale::texture::detectTextureFormat(image.pixelFormat(), detected)) {
        logger::logError("Unsupported pixel format ", image.pixelFormat());
        return;
    }
    release();
    useMipmaps = mipmaps;
    format = detected;
    format.target = GL_TEXTURE_CUBE_MAP;
    format.cubeFaces = allCubeFaces;
    size = {faceSize, faceSize, 1};
    mipLevels = 1;
    // A scratch image in the source's format holds one face at a time; an empty one means the face
    // could not be allocated.
    ostrel::ImagePtr<> face = image.createSameFormat(faceSize, faceSize);
    if (!face || face->data().empty()) {
        logger::logError("Texture creation failed: cube faces of ", faceSize, " texels are too large");
        return;
    }
    if (!beginUpload(GL_TEXTURE_CUBE_MAP, true)) return;
    const float sizeF = static_cast<float>(faceSize);
    const float widthF = static_cast<float>(image.width());
    const float heightF = static_cast<float>(image.height());
    constexpr float pi = std::numbers::pi_v<float>;
    const ScopedUnpackAlignment alignment(1);
    for (GLenum target : cubeFaceTargets) {
        const ostrel::Matrix4x4f rotation = ::corvale::texture::cubeFaceMatrix(target);
        for (const int y : ostrel::image::yRange(*face)) {
            for (const int x : ostrel::image::xRange(*face)) {
                // Texel (x, y) becomes a point on the plane z = 1, with x and y in -1..1 and row 0
                // at the top. On the +Z face the centre gives d = (0, 0, 1), so u = π/2π = 0.5 and
                // v = acos(0)/π = 0.5, the middle of the source.
                const ostrel::Vector3f local(2.0f * static_cast<float>(x) / sizeF - 1.0f,
                                             2.0f * (1.0f - static_cast<float>(y) / sizeF) - 1.0f, 1.0f);
                const ostrel::Vector3f d = rotation.transformDirection(local.normalized());
                // Rounding may push d.y a hair past ±1, where acos has no value.
                const float u = (std::atan2(d.x, d.z) + pi) / (2.0f * pi);
                const float v = std::acos(std::clamp(d.y, -1.0f, 1.0f)) / pi;
                // u spans the width by longitude, and v spans the height from the top (d.y = 1) to
                // the bottom (d.y = -1).
                face->setPixelColor(ostrel::image::sampleBilinear(image, u * widthF, v * heightF), x, y);
            }
        }
        gl.glTexImage2D(target, 0, static_cast<GLint>(format.internalFormat), static_cast<GLsizei>(faceSize),
                        static_cast<GLsizei>(faceSize), 0, format.format, format.pixelType,
                        face->data().data());
    }
    if (mipmaps) {
        gl.glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
        mipLevels = ::corvale::texture::fullMipChain(faceSize, faceSize);
    }
}

// Uploads one square image to one face. Without a valid texture, it first starts a cube map sized
// and formatted from this image with no faces flagged; otherwise the texture must already be a
// cube map.
void Texture::setCubeFace(GLenum face, ostrel::SuperImage& image) {
    if (image.width() != image.height()) {
        logger::logError("Cubemap face image must be square");
        return;
    }
    TextureFormat detected;
    if (!::corvale::texture::detectTextureFormat(image.pixelFormat(), detected)) {
        logger::logError("Unsupported image format ", image.pixelFormat());
        return;
    }
    if (face < GL_TEXTURE_CUBE_MAP_POSITIVE_X || face > GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
        logger::logError("Texture creation failed: ", face, " is not a cube face");
        return;
    }
    if (!valid()) {
        format = detected;
        format.target = GL_TEXTURE_CUBE_MAP;
        format.cubeFaces = 0;
        size = {image.width(), image.height(), 1};
        mipLevels = 1;
        useMipmaps = false;
        if (!beginUpload(GL_TEXTURE_CUBE_MAP, true)) return;
        unbind();
    } else if (!isCubemap() && format.target != GL_TEXTURE_CUBE_MAP) {
        logger::logError("Texture creation failed: the texture is not a cube map");
        return;
    }
    flagCubeFace(face);
    bind();
    const ScopedUnpackAlignment alignment(1);
    // The upload takes this image's own format and size, not the stored ones.
    gl.glTexImage2D(face, 0, static_cast<GLint>(format.internalFormat), static_cast<GLsizei>(image.width()),
                    static_cast<GLsizei>(image.height()), 0, detected.format, detected.pixelType,
                    image.data().data());
    unbind();
}

// Does nothing without a valid texture. The level count follows width and height only, and the
// mipmapped min filter takes effect at the next bind().
void Texture::generateMipmap() {
    if (!valid()) return;
    bind();
    gl.glGenerateMipmap(bindTarget());
    mipLevels = ::corvale::texture::fullMipChain(size.width, size.height);
    unbind();
    setMipmapFiltering(true);
}

void Texture::onUnsupportedImage() {}

// Re-applies every stored filter and wrap field on each bind, so edits to them take effect here;
// an invalid texture is skipped.
void Texture::bind() {
    if (!valid()) return;
    const GLenum target = bindTarget();
    gl.glBindTexture(target, texture);
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT));
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, static_cast<GLint>(wrapR));
    if (target == GL_TEXTURE_2D) {
        // Anisotropy applies only to mipmapped 2D textures with the flag set, is at least 1, and
        // is sent only when it differs from the cached value.
        const float wanted = useAnisotropicFiltering && mipLevels > 1 ? std::max(anisotropy, 1.0f) : 1.0f;
        // The parameter exists only with the anisotropy extension, which is the
        // only way useAnisotropicFiltering gets set: without it the value stays
        // at its default of 1 and is never touched.
        if (wanted != appliedAnisotropy_) {
            gl.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY, wanted);
            appliedAnisotropy_ = wanted;
        }
    }
}

// Skipped once the context is gone; a texture with no target yet unbinds GL_TEXTURE_2D.
void Texture::unbind() {
    if (!glContextAlive()) return;
    gl.glBindTexture(bindTarget() != 0 ? bindTarget() : GLenum{GL_TEXTURE_2D}, 0);
}

// The bias lives on the GL texture object rather than in a field, so the next create, which
// releases the old name, drops it.
void Texture::setLodBias(float bias) {
    if (!valid()) return;
    bind();
    gl.glTexParameterf(bindTarget(), GL_TEXTURE_LOD_BIAS, bias);
    unbind();
}

}  // namespace corvale
