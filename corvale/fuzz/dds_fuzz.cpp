// The DDS reader on arbitrary bytes, with small decode limits. A file it accepts
// must describe itself consistently: sizes inside the limits, a mip count
// inside the chain, no more data than the file had, a byte count for its
// complete contents that does not overflow; a view over it reads every pixel
// inside the bytes. A refused file leaves the buffer as it was.
#include <corvale/core/logger.h>
#include <corvale/resource/dds.h>
#include <corvale/resource/textureimage.h>

#include "fuzz_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvale::logger::enabled = false;
    ostrel::DecodeLimits limits;
    limits.maxWidth = limits.maxHeight = 1024;
    limits.maxPixels = 1 << 16;
    limits.maxBytes = 1 << 20;

    ostrel::ArrayStream stream(std::span<const std::uint8_t>(data, size));
    corvale::TextureBuffer buffer;
    buffer.mipLevels = 12345;
    if (!corvale::dds::loadDDS(stream, buffer, limits)) {
        FUZZ_CHECK(buffer.mipLevels == 12345 && buffer.data.empty());
        return 0;
    }
    const corvale::TextureSize& s = buffer.size;
    const bool volume = buffer.format.target == GL_TEXTURE_3D;
    FUZZ_CHECK(s.width >= 1 && s.width <= limits.maxWidth && s.height >= 1 && s.height <= limits.maxHeight);
    FUZZ_CHECK(volume ? s.depth >= 1 : s.depth == 0);
    FUZZ_CHECK(buffer.mipLevels >= 1 &&
               buffer.mipLevels <= corvale::texture::fullMipChain(s.width, s.height, volume ? s.depth : 1));
    FUZZ_CHECK(buffer.data.size() <= size);
    FUZZ_CHECK(buffer.format.blockSize != 0 || buffer.format.pixelSize() != 0);
    FUZZ_CHECK(corvale::texture::bufferBytes(buffer.format, s, buffer.mipLevels).has_value());

    corvale::TextureImage view(buffer);
    std::uint64_t sum = 0;
    for (std::uint32_t y = 0; y < std::min(s.height, 64u); ++y)
        for (std::uint32_t x = 0; x < std::min(s.width, 64u); ++x) {
            const ostrel::Color4 c = view.getPixel(static_cast<int>(x), static_cast<int>(y));
            sum += c.x + c.w;
            view.setPixel(c, static_cast<int>(x), static_cast<int>(y));
        }
    (void)sum;
    corvale::freeTextureBufferData(buffer);
    return 0;
}
