#pragma once
// Colour look-up tables: a 512×512 picture of 8×8 tiles of 64×64 texels, one
// tile per blue value (tiles row by row), red along x and green along y inside
// a tile, becomes a 64×64×64 RGBA8 3D texture that maps (r, g, b) to the
// graded colour. Texture assets of the look-up table kind and colour grading
// use it.

#include <corvale/graphics/texture.h>

#include <cstdint>
#include <vector>

namespace corvale::lut {

inline constexpr std::uint32_t pictureSize = 512;
inline constexpr std::uint32_t tableSize = 64;

// The 64³ RGBA8 volume of a look-up picture, texel (l, k, i) at
// ((i × 64 + k) × 64 + l) × 4, alpha 255. Empty, with the error logged, when
// the buffer is not 512×512 ("GPUImage LUT size should be 512x512") or not
// uncompressed 8-bit RGB or RGBA data of that size in full ("GPUImage LUT
// should be RGBA8 or RGB8").
std::vector<std::uint8_t> fillLUTVolume(const TextureBuffer& buffer);

// Makes the texture the 3D look-up table of the buffer (linear filters, clamp
// to edge on all three axes, one level); after an error the texture is left as
// it was.
void createLUTTexture(const TextureBuffer& buffer, Texture& texture);

}  // namespace corvale::lut
