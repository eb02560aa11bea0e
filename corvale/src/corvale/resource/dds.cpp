/*
 * Decodes a DDS file from a stream into a TextureBuffer for the texture loader. loadDDS checks the
 * magic word, reads the fixed header with readHeader, and picks an OpenGL format from the
 * pixel-format flags: through fourCCToDXGIFormat, the extended DX10 header, or a fixed DXGI number
 * by bit count. It then checks the sizes against the decode limits with sizeAccepted, clamps the
 * mip count, and copies every byte left after the headers into one new array that the buffer
 * points to.
 */
#include <corvale/resource/dds.h>

#include <corvale/core/logger.h>

#include <ostrel/core/checked.h>
#include <ostrel/memory/memory.h>

#include <algorithm>

namespace corvale::dds {

namespace {

// A failed or short read yields 0 instead of an error, so a truncated header shows up later as
// zero fields, which sizeAccepted or the format mapping refuses.
std::uint32_t readWord(ostrel::InputStream& input) {
    std::uint32_t word = 0;
    if (!ostrel::stream::readValue(input, word)) return 0;
    return word;
}

// The red mask of data stored blue, green, red (and alpha).
constexpr std::uint32_t redInThirdByte = 0x00FF0000;

// Logs the message and returns false, so each failure path in loadDDS is a single return
// statement.
bool fail(const char* message) {
    logger::logError("loadDDS error: ", message);
    return false;
}

// Width, height and depth inside the limits, none of them 0.
bool sizeAccepted(const TextureSize& size, const ostrel::DecodeLimits& limits) {
    // The size loadDDS passes here has depth 1 for 2D and cube textures, so only a real volume can
    // fail the depth test.
    if (size.width == 0 || size.height == 0 || size.depth == 0) return false;
    // There is no depth limit of its own, so depth is bounded by the larger of the width and
    // height limits.
    if (size.depth > std::max(limits.maxWidth, limits.maxHeight)) return false;
    const auto bytes = limits.imageBytes(size.width, size.height, 1);
    if (!bytes) return false;
    const auto texels = ostrel::checkedMul(*bytes, size.depth);
    return texels && *texels <= limits.maxPixels;
}

}  // namespace

// The fields are read in the order they are stored, one little 32-bit word each; a short stream
// leaves the fields after it at 0.
DDSHeader readHeader(ostrel::InputStream& input) {
    DDSHeader h;
    h.size = readWord(input);
    h.flags = readWord(input);
    h.height = readWord(input);
    h.width = readWord(input);
    h.pitchOrLinearSize = readWord(input);
    h.depth = readWord(input);
    h.mipMapCount = readWord(input);
    for (std::uint32_t& word : h.reserved1) word = readWord(input);
    h.pixelFormat.size = readWord(input);
    h.pixelFormat.flags = readWord(input);
    h.pixelFormat.fourCC = readWord(input);
    h.pixelFormat.rgbBitCount = readWord(input);
    h.pixelFormat.rBitMask = readWord(input);
    h.pixelFormat.gBitMask = readWord(input);
    h.pixelFormat.bBitMask = readWord(input);
    h.pixelFormat.aBitMask = readWord(input);
    h.caps = readWord(input);
    h.caps2 = readWord(input);
    h.caps3 = readWord(input);
    h.caps4 = readWord(input);
    h.reserved2 = readWord(input);
    return h;
}

// The DX10 extension header follows the plain header directly and is read only when the fourCC
// says "DX10".
DDSHeaderDX10 readHeaderDX10(ostrel::InputStream& input) {
    DDSHeaderDX10 h;
    h.dxgiFormat = readWord(input);
    h.resourceDimension = readWord(input);
    h.miscFlag = readWord(input);
    h.arraySize = readWord(input);
    h.miscFlags2 = readWord(input);
    return h;
}

// A linear search of a small fixed table that turns a fourCC or numeric legacy code into a DXGI
// number; any code not listed gives 0.
std::uint32_t fourCCToDXGIFormat(std::uint32_t code) noexcept {
    struct Entry {
        std::uint32_t code;
        std::uint32_t dxgi;
    };
    static constexpr Entry table[] = {
        {fourCC("DXT1"), 71},
        {fourCC("DXT2"), 74},
        {fourCC("DXT3"), 74},
        {fourCC("DXT4"), 77},
        {fourCC("DXT5"), 77},
        {fourCC("ATI1"), 80},
        {fourCC("BC4U"), 80},
        {fourCC("BC4S"), 81},
        {fourCC("ATI2"), 83},
        {fourCC("BC5U"), 83},
        {fourCC("BC5S"), 84},
        {fourCC("RGBG"), 68},
        {fourCC("GRGB"), 69},
        {36, 11},
        {110, 13},
        {111, 54},
        {112, 34},
        {113, 10},
        {114, 41},
        {115, 16},
        {116, 2},
    };
    for (const Entry& e : table)
        if (e.code == code) return e.dxgi;
    return 0;
}

// On success the buffer holds the format, size, mip count and data; on failure it is left as it
// was and an error is logged.
bool loadDDS(ostrel::InputStream& input, TextureBuffer& buffer, const ostrel::DecodeLimits& limits) {
    std::uint32_t word = 0;
    if (!ostrel::stream::readValue(input, word)) return fail("not a DDS file or corrupt data");
    if (word != magic) return fail("not a DDS file");
    const DDSHeader header = readHeader(input);

    TextureFormat format;
    const DDSPixelFormat& pf = header.pixelFormat;
    bool mapped = false;
    if (pf.flags & pixelFlagFourCC) {
        // A "DX10" fourCC consumes the extension header from the stream, so the pixel data starts
        // after it.
        const std::uint32_t dxgi =
            pf.fourCC == fourCC("DX10") ? readHeaderDX10(input).dxgiFormat : fourCCToDXGIFormat(pf.fourCC);
        mapped = texture::dxgiFormatToTextureFormat(dxgi, format);
    } else if (pf.flags & pixelFlagRGB) {
        // 16-bit data is two 8-bit channels. 32- and 24-bit data is R, G, B(, A)
        // in that byte order, except when the red mask puts red in the third
        // byte (the A8R8G8B8 and R8G8B8 layouts most tools write): that data
        // is stored B, G, R(, A) and goes to OpenGL as such.
        switch (pf.rgbBitCount) {
            case 8:
                mapped = texture::dxgiFormatToTextureFormat(61, format);
                break;
            case 16:
                mapped = texture::dxgiFormatToTextureFormat(49, format);
                break;
            case 32:
                mapped = texture::dxgiFormatToTextureFormat(28, format);
                if (pf.rBitMask == redInThirdByte) format.format = GL_BGRA;
                break;
            case 24:
                format.format = pf.rBitMask == redInThirdByte ? GL_BGR : GL_RGB;
                format.internalFormat = GL_RGB8;
                format.pixelType = GL_UNSIGNED_BYTE;
                mapped = true;
                break;
            default:
                mapped = texture::dxgiFormatToTextureFormat(0, format);
                break;
        }
    } else {
        // Neither fourCC nor RGB flags: the call is made with DXGI number 0, and loadDDS then
        // fails unless that number maps to a format.
        mapped = texture::dxgiFormatToTextureFormat(0, format);
    }
    if (!mapped) return fail("unsupported resource format");
    // A cube map is refused only when its cube bit is set and none of the caps2CubeFaces bits are.
    if ((header.caps2 & (caps2Cubemap | caps2CubeFaces)) == caps2Cubemap)
        return fail("incomplete cubemaps are not supported");

    const bool cube = (header.caps2 & caps2Cubemap) != 0;
    // When both the cube bit and the volume bit are set, the cube bit wins, so such a file loads
    // as a cube map and its depth is ignored.
    const bool volume = !cube && (header.caps2 & caps2Volume) != 0;
    const TextureSize size{header.width, header.height, volume ? header.depth : 0};
    if (!sizeAccepted({size.width, size.height, volume ? size.depth : 1}, limits))
        return fail("invalid dimensions");
    // Without the mip-count flag there is one level. A stored count of 0 becomes 1, and a count
    // past the full chain for the size is cut to that chain.
    std::uint32_t levels = (header.flags & flagMipmapCount) ? header.mipMapCount : 1;
    levels = std::clamp(levels, 1u, texture::fullMipChain(size.width, size.height, volume ? size.depth : 1));

    // All bytes from here to the end of the stream are taken as pixel data, for every level and
    // face.
    const std::uint64_t position = input.getPosition();
    const std::uint64_t end = input.size();
    const std::uint64_t rest = end > position ? end - position : 0;
    // The limits are checked before allocating, so an oversized file never causes a large
    // allocation.
    if (!limits.bufferBytes(rest, 1)) return fail("data too large");
    std::span<std::uint8_t> data = ostrel::memory::NewArray<std::uint8_t>(static_cast<std::size_t>(rest));
    const std::size_t got = rest == 0 ? 0 : input.readBytes(data.data(), data.size());

    // The cube-face mask is set only for cube maps and is 0 for 2D and 3D textures.
    format.target = cube ? GL_TEXTURE_CUBE_MAP : volume ? GL_TEXTURE_3D : GL_TEXTURE_2D;
    format.cubeFaces = cube ? allCubeFaces : 0;
    buffer.format = format;
    buffer.size = size;
    buffer.mipLevels = levels;
    // A short read leaves only the bytes that came.
    buffer.data = data.first(got);
    return true;
}

}  // namespace corvale::dds
