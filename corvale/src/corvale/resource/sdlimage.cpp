#include <corvale/resource/sdlimage.h>

#include <corvale/core/logger.h>
#include <corvale/core/sdl_loader.h>
#include <corvale/core/sdlimage_loader.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/textureimage.h>

#include <ostrel/memory/memory.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace corvale::sdlimage {

namespace {

constexpr std::string_view extensions[] = {
    ".bmp", ".gif", ".jpg", ".jpeg", ".lbm", ".pcx",  ".png",  ".pnm",  ".ppm", ".pgm", ".pbm",
    ".qoi", ".tga", ".xcf", ".xpm",  ".tif", ".tiff", ".webp", ".avif", ".jxl", ".svg", ".ico",
};

struct SurfaceFree {
    void operator()(SDL_Surface* s) const noexcept { sdl.SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// Decodes the bytes; sized when both svg sizes are given.
SDL_Surface* decode(const std::vector<std::uint8_t>& bytes, int svgWidth, int svgHeight) {
    sdl.SDL_ClearError();
    SDL_RWops* source = sdl.SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (source == nullptr) return nullptr;
    if (svgWidth != 0 && svgHeight != 0 && sdlImage.IMG_LoadSizedSVG_RW != nullptr) {
        SDL_Surface* surface = sdlImage.IMG_LoadSizedSVG_RW(source, svgWidth, svgHeight);
        sdl.SDL_RWclose(source);
        return surface;
    }
    return sdlImage.IMG_Load_RW(source, 1);
}

}  // namespace

bool supportsExtension(std::string_view extension) noexcept {
    return std::find(std::begin(extensions), std::end(extensions), extension) != std::end(extensions);
}

bool available() noexcept {
    return sdlImage.IMG_Load_RW != nullptr && sdl.SDL_RWFromConstMem != nullptr &&
           sdl.SDL_ConvertSurface != nullptr && sdl.SDL_FreeSurface != nullptr;
}

void releaseThreadState() noexcept {
    if (sdl.SDL_TLSCleanup != nullptr) sdl.SDL_TLSCleanup();
}

SDL_Surface* loadSurface(ostrel::InputStream& input) {
    if (!available()) return nullptr;
    bool tooLarge = false;
    const std::vector<std::uint8_t> bytes = readRest(input, {}, tooLarge);
    if (tooLarge || bytes.size() > INT32_MAX) return nullptr;
    return decode(bytes, 0, 0);
}

bool loadWithSDLImage(ostrel::InputStream& input, std::string_view extension, TextureAssetData& asset,
                      const ostrel::DecodeLimits& limits) {
    if (!available()) {
        logger::logError("IMG_Load_RW error: SDL2_image is not loaded");
        return false;
    }
    bool tooLarge = false;
    Surface surface;
    {
        const std::vector<std::uint8_t> bytes = readRest(input, limits, tooLarge);
        if (tooLarge || bytes.size() > INT32_MAX) {
            logger::logError("IMG_Load_RW error: file too large");
            return false;
        }
        const bool sized = extension == ".svg";
        surface.reset(
            decode(bytes, sized ? static_cast<int>(std::min<std::uint32_t>(asset.svgWidth, INT32_MAX)) : 0,
                   sized ? static_cast<int>(std::min<std::uint32_t>(asset.svgHeight, INT32_MAX)) : 0));
        if (!surface) {
            const char* error = sdl.SDL_GetError();
            if (error != nullptr && *error != '\0')
                logger::logError("IMG_Load_RW error: ", error);
            else
                logger::logError("IMG_Load_RW error");
            return false;
        }
    }

    const Uint32 decoded = surface->format->format;
    const bool knownLayout = decoded == SDL_PIXELFORMAT_RGB24 || decoded == SDL_PIXELFORMAT_RGBA32;
    if (!knownLayout || asset.surfaceConversion != 0) {
        const Uint32 wanted = asset.surfaceConversion == 1 ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_RGBA32;
        SDL_PixelFormat* target = sdl.SDL_AllocFormat(wanted);
        SDL_Surface* converted =
            target != nullptr ? sdl.SDL_ConvertSurface(surface.get(), target, 0) : nullptr;
        if (target != nullptr) sdl.SDL_FreeFormat(target);
        if (converted == nullptr) {
            logger::logError("SDL_ConvertSurface error: ", sdl.SDL_GetError());
            return false;
        }
        surface.reset(converted);
    }

    const bool rgb = surface->format->format == SDL_PIXELFORMAT_RGB24;
    const std::uint32_t bytesPerPixel = rgb ? 3 : 4;
    const auto width = static_cast<std::uint32_t>(std::max(surface->w, 0));
    const auto height = static_cast<std::uint32_t>(std::max(surface->h, 0));
    const auto total = limits.imageBytes(width, height, bytesPerPixel);
    if (!total || surface->pitch < 0 ||
        static_cast<std::uint64_t>(surface->pitch) < std::uint64_t{width} * bytesPerPixel) {
        logger::logError("IMG_Load_RW error: image of ", width, "x", height, " refused");
        return false;
    }
    std::span<std::uint8_t> data = ostrel::memory::NewArray<std::uint8_t>(static_cast<std::size_t>(*total));
    const bool locked = SDL_MUSTLOCK(surface.get()) && sdl.SDL_LockSurface(surface.get()) == 0;
    // Rows of the surface are pitch bytes apart; the buffer's rows are tight.
    const std::size_t row = std::size_t{width} * bytesPerPixel;
    const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
    for (std::uint32_t y = 0; y < height && pixels != nullptr; ++y)
        std::memcpy(data.data() + y * row, pixels + static_cast<std::size_t>(y) * surface->pitch, row);
    if (locked) sdl.SDL_UnlockSurface(surface.get());
    surface.reset();

    asset.releaseData();
    asset.buffer.format = {GL_TEXTURE_2D,
                           rgb ? GLenum{GL_RGB} : GLenum{GL_RGBA},
                           rgb ? GLenum{GL_RGB8} : GLenum{GL_RGBA8},
                           GL_UNSIGNED_BYTE,
                           0,
                           0};
    asset.buffer.size = {width, height, 0};
    asset.buffer.mipLevels = 1;
    asset.buffer.data = data;
    asset.bufferOwnedByImage = false;
    if (TextureImage::readsFormat(asset.buffer.format.internalFormat))
        asset.image.reset(ostrel::memory::New<TextureImage>(asset.buffer));
    return true;
}

}  // namespace corvale::sdlimage
