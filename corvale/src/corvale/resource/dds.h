#pragma once
// The DirectDraw Surface reader: the header (legacy and DX10), cube maps with
// all faces, volumes and mip chains into a TextureBuffer, without decoding the
// pixel data. Block-compressed and plain data alike go to the GPU as stored;
// uncompressed 24- and 32-bit data whose red mask is 0x00FF0000 is uploaded as
// BGR(A), so that red and blue keep their places.
//
// Errors are logged ("loadDDS error: ...") and give false with the buffer
// unchanged. Width, height and depth are checked against the decode limits
// before anything is allocated; the mip count is brought into 1 .. the full
// chain. Data shorter than the format needs is left to the upload, which stops
// at "Incomplete texture buffer".

#include <corvale/graphics/texture.h>

#include <ostrel/core/stream.h>
#include <ostrel/image/io/limits.h>

#include <cstdint>

namespace corvale::dds {

// A FourCC code: the four characters as one little-endian word.
constexpr std::uint32_t fourCC(const char (&code)[5]) noexcept {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

inline constexpr std::uint32_t magic = 0x20534444;  // "DDS "
inline constexpr std::uint32_t flagMipmapCount = 0x20000;
inline constexpr std::uint32_t pixelFlagFourCC = 0x4;
inline constexpr std::uint32_t pixelFlagRGB = 0x40;
inline constexpr std::uint32_t caps2Cubemap = 0x200;
inline constexpr std::uint32_t caps2CubeFaces = 0xFC00;
inline constexpr std::uint32_t caps2Volume = 0x200000;

struct DDSPixelFormat {
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    std::uint32_t fourCC = 0;
    std::uint32_t rgbBitCount = 0;
    std::uint32_t rBitMask = 0;
    std::uint32_t gBitMask = 0;
    std::uint32_t bBitMask = 0;
    std::uint32_t aBitMask = 0;
};

// The 124 header bytes after the magic, word by word.
struct DDSHeader {
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t pitchOrLinearSize = 0;
    std::uint32_t depth = 0;
    std::uint32_t mipMapCount = 0;
    std::uint32_t reserved1[11] = {};
    DDSPixelFormat pixelFormat;
    std::uint32_t caps = 0;
    std::uint32_t caps2 = 0;
    std::uint32_t caps3 = 0;
    std::uint32_t caps4 = 0;
    std::uint32_t reserved2 = 0;
};

struct DDSHeaderDX10 {
    std::uint32_t dxgiFormat = 0;
    std::uint32_t resourceDimension = 0;
    std::uint32_t miscFlag = 0;
    std::uint32_t arraySize = 0;
    std::uint32_t miscFlags2 = 0;
};

// Each word is read by itself; a short read leaves it 0.
DDSHeader readHeader(ostrel::InputStream& input);
DDSHeaderDX10 readHeaderDX10(ostrel::InputStream& input);

// The DXGI number of a FourCC code or legacy format number; 0 for others.
std::uint32_t fourCCToDXGIFormat(std::uint32_t code) noexcept;

// Fills the buffer; its bytes are made with memory::NewArray and belong to the
// caller (freeTextureBufferData).
bool loadDDS(ostrel::InputStream& input, TextureBuffer& buffer, const ostrel::DecodeLimits& limits = {});

}  // namespace corvale::dds
