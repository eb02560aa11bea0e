#pragma once
// Textures: one OpenGL texture object (1D, 2D, 3D or cube map, plain or
// block-compressed) with its format, size, mip levels, filters, wraps and
// anisotropy, and the plain records in which every file reader hands decoded
// data to a texture (TextureFormat, TextureSize, TextureBuffer).
//
// Rules of the uploads:
// - every row of data handed to OpenGL is tight (no padding to 4 bytes), and
//   every upload of such rows runs under a scoped unpack alignment of 1, so no
//   byte beyond the data is ever read;
// - the byte size of each level is computed in checked 64-bit arithmetic and
//   compared with the data left before the level is uploaded ("Incomplete
//   texture buffer" ends the upload; the levels uploaded so far stay usable);
// - sizes beyond the driver's maxima are refused before a name is made.
//
// All of it runs on the main thread with the context current. release() deletes
// the name and zeroes it, so a second release (the destructor's) does nothing;
// once the OpenGL table is unloaded (the context is gone) a release only
// forgets the name.

#include <GL/glcorearb.h>

#include <ostrel/image/color.h>
#include <ostrel/image/image.h>
#include <ostrel/math/matrix.h>
#include <ostrel/memory/owner.h>

#include <cstdint>
#include <optional>
#include <span>

namespace corvale {

// Block-compressed formats that the core header lacks (S3TC); other headers
// may have defined them already.
#ifndef GL_COMPRESSED_RGB_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGB_S3TC_DXT1_EXT 0x83F0
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

// The bits of TextureFormat::cubeFaces, in upload order +X, −X, +Y, −Y, +Z, −Z.
inline constexpr std::uint32_t allCubeFaces = 0x3F;

struct TextureFormat {
    std::uint32_t target = 0;          // GL_TEXTURE_1D, _2D, _3D or _CUBE_MAP
    std::uint32_t format = 0;          // pixel format of the data, e.g. GL_RGBA
    std::uint32_t internalFormat = 0;  // e.g. GL_RGBA8
    std::uint32_t pixelType = 0;       // e.g. GL_UNSIGNED_BYTE
    std::uint32_t blockSize = 0;       // bytes per 4×4 block; 0 when not compressed
    std::uint32_t cubeFaces = 0;       // bit mask of the cube faces present

    // Channels of the GL format or of the compressed internal format; 0 when unknown.
    std::uint32_t numChannels() const noexcept;
    // Bytes per channel of pixelType; 0 for packed and unknown types.
    std::uint32_t channelSize() const noexcept;
    std::uint32_t pixelSize() const noexcept { return numChannels() * channelSize(); }

    bool operator==(const TextureFormat&) const = default;
};

struct TextureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;

    bool operator==(const TextureSize&) const = default;
};

// Decoded texture data. The bytes belong to whoever filled the buffer (a reader
// makes them with memory::NewArray; freeTextureBufferData releases them). For a
// compressed or multi-level format the levels follow one another; for a cube map
// the six faces follow one another (+X, −X, +Y, −Y, +Z, −Z), each with all its
// levels. Rows are tight.
struct TextureBuffer {
    TextureFormat format;
    TextureSize size;
    std::uint32_t mipLevels = 0;
    std::span<std::uint8_t> data;
};

// Releases bytes made by memory::NewArray and empties the reference.
void freeTextureBufferData(TextureBuffer& buffer) noexcept;

// Whether an internal format is one of the 45 block-compressed formats.
bool isCompressedFormat(std::uint32_t internalFormat) noexcept;

// Sets the unpack alignment for the lifetime of the object and restores the one
// before it afterwards.
class ScopedUnpackAlignment {
public:
    explicit ScopedUnpackAlignment(GLint alignment);
    ~ScopedUnpackAlignment();
    ScopedUnpackAlignment(const ScopedUnpackAlignment&) = delete;
    ScopedUnpackAlignment& operator=(const ScopedUnpackAlignment&) = delete;

private:
    GLint previous_ = 4;
};

namespace texture {

// The format of an image of the library's image model (pixel format 0 to 3 and
// float RGBA 8) with target GL_TEXTURE_2D; false for the 16-bit formats and
// anything else.
bool detectTextureFormat(std::uint32_t pixelFormat, TextureFormat& format) noexcept;

// Format, internal format, pixel type and block size of a DXGI format number;
// target and cube faces are left as they are. Other numbers log the warning
// "Unsupported DXGIFormat" and give false.
bool dxgiFormatToTextureFormat(std::uint32_t dxgiFormat, TextureFormat& format) noexcept;

// The rotation that looks down a cube face (GL_TEXTURE_CUBE_MAP_POSITIVE_X ..
// NEGATIVE_Z); identity for any other value.
ostrel::Matrix4x4f cubeFaceMatrix(std::uint32_t face) noexcept;

// floor(log2(max(width, height, depth))) + 1: the levels of a full chain.
std::uint32_t fullMipChain(std::uint32_t width, std::uint32_t height, std::uint32_t depth = 1) noexcept;

// The bytes of one level of width × height × depth texels with tight rows
// (compressed: blockSize × ceil(w/4) × ceil(h/4) × depth); empty when the
// count does not fit in 64 bits or the format has no known texel size.
std::optional<std::uint64_t> levelBytes(const TextureFormat& format, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t depth) noexcept;

// The bytes of a buffer's complete contents (every face and level), as the
// upload reads them; empty as for levelBytes.
std::optional<std::uint64_t> bufferBytes(const TextureFormat& format, const TextureSize& size,
                                         std::uint32_t mipLevels) noexcept;

}  // namespace texture

class Texture : public ostrel::Owner {
public:
    explicit Texture(ostrel::Owner* owner);
    ~Texture() override;

    GLuint texture = 0;
    TextureFormat format;
    TextureSize size;
    bool useMipmaps = false;
    std::uint32_t mipLevels = 1;
    GLenum minFilter = GL_LINEAR;
    GLenum magFilter = GL_LINEAR;
    GLenum wrapS = GL_REPEAT;
    GLenum wrapT = GL_REPEAT;
    GLenum wrapR = GL_REPEAT;
    bool useAnisotropicFiltering = false;
    float anisotropy = 1.0f;

    virtual void createFromColor(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                 std::uint32_t bitDepth, const ostrel::Color4f& color, bool mipmaps);
    virtual void createBlank(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                             std::uint32_t bitDepth);
    virtual void createFromImage(ostrel::SuperImage& image, bool mipmaps);
    virtual void createFromImage3D(ostrel::SuperImage& image, std::uint32_t size3D);
    virtual void createFromBuffer3D(const TextureBuffer& buffer, std::uint32_t size3D);
    virtual void createFromBuffer(const TextureBuffer& buffer, bool mipmaps);
    virtual void createCubemap(const TextureFormat& cubeFormat, std::uint32_t faceSize);
    // The create* operations below upload data described by the fields format,
    // size, mipLevels and useMipmaps.
    virtual void createCubemapFromBuffer(std::span<const std::uint8_t> data);
    virtual void create1D(std::span<const std::uint8_t> data);
    virtual void create2D(std::span<const std::uint8_t> data);
    virtual void create3D(std::span<const std::uint8_t> data);
    virtual void createFromEquirectangularMap(ostrel::SuperImage& image, std::uint32_t faceSize,
                                              bool mipmaps);
    virtual void generateMipmap();
    // Called after an image of an unsupported pixel format; does nothing here.
    virtual void onUnsupportedImage();
    virtual void release();
    virtual bool valid() const;
    virtual void bind();
    virtual void unbind();

    std::uint32_t width() const noexcept { return size.width; }
    std::uint32_t height() const noexcept { return size.height; }
    std::uint32_t numChannels() const noexcept { return format.numChannels(); }
    bool hasAlpha() const noexcept { return numChannels() == 4; }
    bool isCompressed() const noexcept { return isCompressedFormat(format.internalFormat); }
    bool isCubemap() const noexcept { return format.cubeFaces != 0; }
    // 1, 2 or 3 for the 1D, 2D and 3D targets; 0 otherwise (cube maps too).
    std::uint32_t dimensions() const noexcept;
    std::uint32_t channelSize() const noexcept { return format.channelSize(); }
    std::uint32_t pixelSize() const noexcept { return format.pixelSize(); }
    bool mipmapFiltering() const noexcept { return minFilter == GL_LINEAR_MIPMAP_LINEAR; }
    void setMipmapFiltering(bool mipmapping) noexcept;
    void setRepeat(bool repeat) noexcept;
    void flagCubeFace(GLenum face) noexcept;
    void setCubeFace(GLenum face, ostrel::SuperImage& image);
    void setLodBias(float bias);

    // The target the texture binds to: the cube map target for cube maps.
    GLenum bindTarget() const noexcept;

private:
    // Deletes the current name, makes a new one on unit 0, binds it to target and
    // sets linear filters and the wraps (repeat, or clamp to edge); false
    // (logged) when the size exceeds the driver's maximum for the target.
    bool beginUpload(GLenum target, bool clampToEdge);
    // Uploads the levels of one image (a 2D texture, a cube face or a 1D/3D
    // texture) from data; returns the levels uploaded and advances data past them.
    std::uint32_t uploadLevels(GLenum imageTarget, std::span<const std::uint8_t>& data, std::uint32_t levels);
    // Sets GL_TEXTURE_BASE_LEVEL 0 and GL_TEXTURE_MAX_LEVEL levels − 1.
    void setLevelRange(GLenum target, std::uint32_t levels);
    // Checks width × height == size³ and makes the 3D texture.
    void create3DFromBytes(TextureFormat bufferFormat, std::uint32_t width, std::uint32_t height,
                           std::uint32_t size3D, std::span<const std::uint8_t> data);

    // The anisotropy last given to the texture object (1 unless set).
    float appliedAnisotropy_ = 1.0f;
};

}  // namespace corvale
