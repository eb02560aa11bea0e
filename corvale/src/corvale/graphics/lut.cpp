/*
 * Rearranges a 512×512 look-up picture into a flat 64³ RGBA8 volume and uploads it as a 3D
 * texture. fillLUTVolume checks the buffer and does the copy. createLUTTexture calls it first and
 * touches the texture only when it gets data back.
 */
#include <corvale/graphics/lut.h>

#include <corvale/core/logger.h>

namespace corvale::lut {

std::vector<std::uint8_t> fillLUTVolume(const TextureBuffer& buffer) {
    std::vector<std::uint8_t> volume;
    if (buffer.size.width != pictureSize || buffer.size.height != pictureSize) {
        logger::logError("GPUImage LUT size should be 512x512");
        return volume;
    }
    const TextureFormat& format = buffer.format;
    const bool rgb = format.internalFormat == GL_RGB8;
    const bool rgba = format.internalFormat == GL_RGBA8;
    // Only RGB8 or RGBA8 pass the check below, so n is the byte count of one pixel.
    const std::uint32_t n = rgb ? 3 : 4;
    // The pixels must be bytes and all there: the picture is read in full.
    if ((!rgb && !rgba) || format.pixelType != GL_UNSIGNED_BYTE || format.blockSize != 0 ||
        buffer.data.size() < std::size_t{pictureSize} * pictureSize * n) {
        logger::logError("GPUImage LUT should be RGBA8 or RGB8");
        return volume;
    }
    volume.resize(std::size_t{tableSize} * tableSize * tableSize * 4);
    std::uint8_t* out = volume.data();
    for (std::uint32_t i = 0; i < tableSize; ++i) {
        // Tile i sits in column i % 8 and row i / 8 of the 8×8 grid; tile 10 starts at texel
        // column 128, row 64.
        const std::uint32_t column0 = (i % 8) * tableSize;
        const std::uint32_t row0 = (i / 8) * tableSize;
        for (std::uint32_t k = 0; k < tableSize; ++k) {
            // Start of row k inside the tile; the inner loop walks its 64 pixels, so out advances
            // in l, k, i order.
            const std::uint8_t* in = buffer.data.data() + (std::size_t{row0 + k} * pictureSize + column0) * n;
            for (std::uint32_t l = 0; l < tableSize; ++l, in += n, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        }
    }
    return volume;
}

void createLUTTexture(const TextureBuffer& buffer, Texture& texture) {
    std::vector<std::uint8_t> volume = fillLUTVolume(buffer);
    if (volume.empty()) return;
    TextureBuffer table;
    table.format = {GL_TEXTURE_3D, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0};
    table.size = {tableSize, tableSize, tableSize};
    table.mipLevels = 1;
    table.data = volume;
    texture.createFromBuffer(table, false);
    texture.minFilter = texture.magFilter = GL_LINEAR;
    texture.wrapS = texture.wrapT = texture.wrapR = GL_CLAMP_TO_EDGE;
    // Applied now, not only at the next bind.
    texture.bind();
    texture.unbind();
}

}  // namespace corvale::lut
