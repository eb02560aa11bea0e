#include <corvale/resource/sdlimage.h>

#include <corvale/core/logger.h>
#include <corvale/core/sdl_loader.h>
#include <corvale/core/sdlimage_loader.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/textureimage.h>

#include <ostrel/memory/memory.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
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

std::uint32_t le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t be16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::int64_t le32s(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

struct HeaderSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // The offset of a JPEG marker before the frame header that libjpeg could read
    // otherwise than the walk below.
    std::optional<std::size_t> jpegMarkerRefused{};
    // A GIF's first image's LZW minimum code size, when the file reaches it.
    int gifCodeSize = -1;
};

// The size in a JPEG's first frame header, found as libjpeg's marker reader finds
// it, so that the size checked is the size SDL2_image decodes. After the start
// marker libjpeg skips bytes up to an 0xFF, then further 0xFF fill bytes; the byte
// after them is a marker unless it is 0 (FF 00 is no marker: the skipping goes
// on). TEM and RSTn have no segment; tables, restart intervals, DNL, APPn and COM
// are skipped by their lengths; the first SOFn holds the size (libjpeg stops with
// an error at the SOFn of a process it does not decode).
// Where libjpeg stops with an error before any frame header (at a second SOI, EOI
// or SOS, or at the end of the data, where SDL2_image's source hands it an EOI)
// the file is left to the decoder, which fails there. Where libjpeg could read on
// otherwise than the walk, the marker is refused: a marker libjpeg does not know
// (it stops at them; another build might skip them) and a segment length below 2
// (an error in a table; in APPn, COM and DNL libjpeg reads on after the length).
std::optional<HeaderSize> jpegSize(std::span<const std::uint8_t> b) {
    std::size_t at = 2;
    for (;;) {
        while (at < b.size() && b[at] != 0xFF) ++at;
        while (at < b.size() && b[at] == 0xFF) ++at;
        if (at >= b.size()) return std::nullopt;
        const std::size_t markerAt = at - 1;
        const std::uint8_t marker = b[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker >= 0xD8 && marker <= 0xDA) return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                           marker != 0xCC;
        const bool segment = marker == 0xC4 || marker == 0xCC || (marker >= 0xDB && marker <= 0xDD) ||
                             (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!frame && !segment) return HeaderSize{.jpegMarkerRefused = markerAt};
        if (at + 2 > b.size()) return std::nullopt;
        const std::uint32_t length = be16(&b[at]);
        if (length < 2) return HeaderSize{.jpegMarkerRefused = markerAt};
        if (frame) {
            if (at + 7 > b.size()) return std::nullopt;
            return HeaderSize{be16(&b[at + 5]), be16(&b[at + 3])};
        }
        at += length;
    }
}

// The size of the first image of a GIF (and its logical screen, which may be
// larger). Bytes that start neither an extension nor an image are skipped, as
// SDL2_image skips them.
std::optional<HeaderSize> gifSize(std::span<const std::uint8_t> b) {
    if (b.size() < 13) return std::nullopt;
    HeaderSize size{le16(&b[6]), le16(&b[8])};
    std::size_t at = 13;
    if ((b[10] & 0x80) != 0) at += 3u << ((b[10] & 7) + 1);
    while (at < b.size() && b[at] != 0x3B) {
        if (b[at] == 0x21) {  // extension: label, then sub-blocks up to an empty one
            at += 2;
            while (at < b.size() && b[at] != 0) at += 1 + b[at];
            ++at;
        } else if (b[at] == 0x2C) {
            if (at + 9 > b.size()) break;
            size.width = std::max<std::uint64_t>(size.width, le16(&b[at + 5]));
            size.height = std::max<std::uint64_t>(size.height, le16(&b[at + 7]));
            if (at + 10 > b.size()) break;
            std::size_t codeSizeAt = at + 10;
            if ((b[at + 9] & 0x80) != 0) codeSizeAt += 3u << ((b[at + 9] & 7) + 1);
            if (codeSizeAt < b.size()) size.gifCodeSize = b[codeSizeAt];
            break;
        } else {
            ++at;
        }
    }
    return size;
}

// The size a file's header gives, for the formats whose header is read here; empty
// for the others (and for headers too short to read), which are decoded and checked
// after. SDL2_image picks the decoder by the content, TGA (which has no signature)
// aside, so the bytes decide here too.
std::optional<HeaderSize> headerSize(std::span<const std::uint8_t> b, std::string_view extension) {
    const auto starts = [&](std::string_view magic) {
        return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n")) {
        if (b.size() < 24 || std::memcmp(&b[12], "IHDR", 4) != 0) return std::nullopt;
        return HeaderSize{be32(&b[16]), be32(&b[20])};
    }
    if (starts("\xFF\xD8")) return jpegSize(b);
    if (starts("GIF87a") || starts("GIF89a")) return gifSize(b);
    if (starts("BM")) {
        if (b.size() < 26) return std::nullopt;
        // The OS/2 header has 16-bit sizes; the later ones signed 32-bit, a negative
        // height for rows stored from the top.
        if (le32s(&b[14]) == 12) return HeaderSize{le16(&b[18]), le16(&b[20])};
        return HeaderSize{std::uint64_t(std::abs(le32s(&b[18]))), std::uint64_t(std::abs(le32s(&b[22])))};
    }
    if (starts("qoif")) {
        if (b.size() < 12) return std::nullopt;
        return HeaderSize{be32(&b[4]), be32(&b[8])};
    }
    if (b.size() >= 12 && b[0] == 0x0A && b[2] == 1) {  // PCX: its window's corners, signed
        const auto corner = [&](std::size_t at) { return std::int64_t(static_cast<std::int16_t>(le16(&b[at]))); };
        const std::int64_t width = corner(8) - corner(4) + 1;
        const std::int64_t height = corner(10) - corner(6) + 1;
        if (width <= 0 || height <= 0) return std::nullopt;
        return HeaderSize{std::uint64_t(width), std::uint64_t(height)};
    }
    if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6') {
        // PNM: width and height in decimal after white space and comments.
        std::size_t at = 2;
        std::uint64_t values[2] = {};
        for (std::uint64_t& value : values) {
            for (;;) {
                while (at < b.size() && std::isspace(b[at])) ++at;
                if (at < b.size() && b[at] == '#') {
                    while (at < b.size() && b[at] != '\n' && b[at] != '\r') ++at;
                    continue;
                }
                break;
            }
            if (at >= b.size() || !std::isdigit(b[at])) return std::nullopt;
            for (; at < b.size() && std::isdigit(b[at]); ++at)
                value = std::min<std::uint64_t>(value * 10 + (b[at] - '0'), UINT32_MAX);
            ++at;  // SDL2_image takes whatever byte ends a number as its end, space or not
        }
        return HeaderSize{values[0], values[1]};
    }
    if (extension == ".tga" && b.size() >= 18) return HeaderSize{le16(&b[12]), le16(&b[14])};
    return std::nullopt;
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
        // What the header asks for is refused before the decoder allocates it: at
        // three bytes per pixel when the buffer may keep RGB24, else four.
        if (const auto size = headerSize(bytes, extension)) {
            // LZW codes have at most 12 bits and start one bit above the minimum:
            // no stream has a minimum of 0 or of 12 and more. SDL2_image's GIF
            // reader crashes on some files with a minimum of 0.
            if (size->gifCodeSize == 0 || size->gifCodeSize > 11) {
                logger::logError("IMG_Load_RW error: GIF LZW minimum code size ", size->gifCodeSize, " refused");
                return false;
            }
            if (size->jpegMarkerRefused) {
                logger::logError("IMG_Load_RW error: JPEG marker at byte ", *size->jpegMarkerRefused,
                                 " refused");
                return false;
            }
            const std::uint32_t leastPixelBytes = asset.surfaceConversion <= 1 ? 3 : 4;
            if (!limits.imageBytes(size->width, size->height, leastPixelBytes)) {
                logger::logError("IMG_Load_RW error: image of ", size->width, "x", size->height, " refused");
                return false;
            }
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
    if (!total || width == 0 || height == 0 || surface->pitch < 0 ||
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
