#pragma once
// Image files decoded by SDL2_image (through the run-time tables of SDL2 and
// SDL2_image) into a texture asset's buffer, with a TextureImage view of it.
//
// The whole stream is decoded from memory; the surface becomes tight rows of
// RGB24 (GL_RGB8) or RGBA32 (bytes R, G, B, A; GL_RGBA8) as the asset's
// surfaceConversion asks. Sizes are checked with the decode limits twice: from
// the file's header before SDL2_image decodes it (where the format gives its
// size there: PNG, JPEG, GIF, BMP, QOI, PCX, PNM, TGA), and from the surface
// before the copy is allocated. The LZW codes of the GIF image SDL2_image decodes
// are walked before it too, and a stream its reader would misread is refused.
// Errors are logged and give false with the asset's buffer untouched. Runs on the
// loader thread.

#include <corvale/resource/texturedata.h>

#include <ostrel/core/stream.h>
#include <ostrel/image/io/limits.h>

#include <SDL2/SDL_surface.h>

#include <string_view>

namespace corvale::sdlimage {

// Whether the lower-case extension (with its dot) is one SDL2_image decodes here.
bool supportsExtension(std::string_view extension) noexcept;

// Whether the application opened SDL2 and SDL2_image, so this path can run.
bool available() noexcept;

// Frees what SDL keeps for the calling thread (its error text); the last call
// of a thread that used this path and that SDL did not make.
void releaseThreadState() noexcept;

// The decoded surface of the whole stream, unconverted, or null; the caller
// frees it with SDL_FreeSurface. The checks before decoding are those of
// loadWithSDLImage with the default limits; what they refuse gives null without
// a message.
SDL_Surface* loadSurface(ostrel::InputStream& input);

// Fills asset.buffer (its bytes made with memory::NewArray) and sets asset.image
// to a TextureImage view over it; true on success.
bool loadWithSDLImage(ostrel::InputStream& input, std::string_view extension, TextureAssetData& asset,
                      const ostrel::DecodeLimits& limits = {});

}  // namespace corvale::sdlimage
