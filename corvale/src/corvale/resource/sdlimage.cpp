#include <corvale/resource/sdlimage.h>

#include <corvale/core/logger.h>
#include <corvale/core/sdl_loader.h>
#include <corvale/core/sdlimage_loader.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/textureimage.h>

#include <ostrel/memory/memory.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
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
    // Why SDL2_image must not decode the file whatever its size, when it must not.
    std::string refusal{};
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
// the file is left to the decoder, which fails there. libjpeg skips what follows
// the length field of an APPn, COM or DNL segment only when its length is above
// 2: after a length of 0 or 1 it reads on right after the field, and so does the
// walk. Where libjpeg could read on otherwise than the walk, the marker is
// refused: a marker libjpeg does not know (it stops at them; another build might
// skip them) and a length below 2 in a table or a frame header (an error to
// libjpeg).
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
        const bool table = marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD;
        const bool variable = marker == 0xDC || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        const auto refused = [markerAt] {
            return HeaderSize{.refusal = "JPEG marker at byte " + std::to_string(markerAt) + " refused"};
        };
        if (!frame && !table && !variable) return refused();
        if (at + 2 > b.size()) return std::nullopt;
        const std::uint32_t length = be16(&b[at]);
        if (length < 2 && !variable) return refused();
        if (frame) {
            if (at + 7 > b.size()) return std::nullopt;
            return HeaderSize{be16(&b[at + 5]), be16(&b[at + 3])};
        }
        at += std::max<std::uint32_t>(length, 2);
    }
}

// The LZW codes of a GIF image's sub-blocks as SDL2_image's GIF reader takes them.
// It holds the last two bytes of the data before and one sub-block, and loads the
// next sub-block only when a code reaches the end of what it holds; so after a
// sub-block of one byte it may make a code of 9 bits or more partly of bytes that
// are not the file's, and drift past its buffer with the codes after. A
// terminator, the end of the file or a sub-block the file cuts short ends the data;
// the one code it then still makes of what it holds is its last.
class GifCodeReader {
public:
    static constexpr int endOfData = -1;
    static constexpr int pastHeldBytes = -2;

    GifCodeReader(std::span<const std::uint8_t> b, std::size_t at) : b_(b), at_(at) {}

    // The next code of size bits, endOfData, or pastHeldBytes.
    int read(int size) {
        if (size >= held_) {
            if (done_) return endOfData;
            for (; blockLeft_ > 0; --blockLeft_, bits_ += 8)
                bitBuffer_ |= std::uint32_t{b_[blockAt_++]} << bits_;
            if (at_ < b_.size() && b_[at_] != 0 && b_[at_] < b_.size() - at_) {
                blockLeft_ = b_[at_];
                blockAt_ = at_ + 1;
                at_ += 1 + std::size_t(blockLeft_);
                held_ += 8 * blockLeft_;
            } else {
                done_ = true;
            }
            if (size > held_) return done_ ? endOfData : pastHeldBytes;
        }
        for (; bits_ < size; --blockLeft_, bits_ += 8) bitBuffer_ |= std::uint32_t{b_[blockAt_++]} << bits_;
        const int code = static_cast<int>(bitBuffer_ & ((1u << size) - 1));
        bitBuffer_ >>= size;
        bits_ -= size;
        held_ -= size;
        return code;
    }

private:
    std::span<const std::uint8_t> b_;
    std::size_t at_;           // the next sub-block's length byte
    std::size_t blockAt_ = 0;  // the next byte of the sub-block held
    int blockLeft_ = 0;        // its bytes not yet in bitBuffer_
    std::uint32_t bitBuffer_ = 0;
    int bits_ = 0;  // bits in bitBuffer_
    int held_ = 0;  // bits held and not yet read: bits_ + 8 × blockLeft_
    bool done_ = false;
};

// Why the LZW code stream of an image of the given pixels, from its minimum code
// size byte at 'at', is refused, or empty. Codes are checked as a correct decoder
// checks them until the image has its pixels, where SDL2_image stops reading: its
// reader checks none, and after one code beyond the next free table entry the
// entries that follow can make a chain that loops on itself, which it writes out
// past its stack until the process ends. A table that fills up keeps its 4096
// entries and 12-bit codes until a clear code; an end code, or data that ends,
// ends the image.
std::string gifCodeStreamRefusal(std::span<const std::uint8_t> b, std::size_t at, std::uint64_t pixels) {
    // LZW codes have at most 12 bits and start one bit above the minimum, which a
    // GIF gives as 2 at least: SDL2_image reads a minimum of 1 in a way of its own.
    const int minimum = b[at];
    if (minimum < 2 || minimum > 11)
        return "GIF LZW minimum code size " + std::to_string(minimum) + " refused";
    const int clear = 1 << minimum;
    const int end = clear + 1;
    GifCodeReader codes(b, at + 1);
    int size = minimum + 1;
    int next = clear + 2;                     // the next free table entry
    bool first = true;                        // the next code starts the table: after a clear code, or none
    std::uint32_t length = 0;                 // pixels of the code before
    std::array<std::uint16_t, 4096> lengths;  // pixels of the table's entries from clear + 2 up to next
    for (std::uint64_t made = 0; made < pixels;) {
        const int code = codes.read(size);
        if (code == GifCodeReader::endOfData) break;
        if (code == GifCodeReader::pastHeldBytes) return "GIF LZW code past a sub-block of one byte refused";
        // Clear codes before the first pixel are skipped; after a clear code that
        // follows pixels, SDL2_image takes the next code for a pixel value whatever
        // it is, a clear or an end code too.
        if (code == clear && (!first || made == 0)) {
            size = minimum + 1;
            next = clear + 2;
            first = true;
            continue;
        }
        if (first) {
            if (code >= clear)
                return "GIF LZW code " + std::to_string(code) + " refused where a pixel value is due";
            first = false;
            length = 1;
            ++made;
            continue;
        }
        if (code == end) break;
        if (code > next)
            return "GIF LZW code " + std::to_string(code) + " refused: the next table entry is " +
                   std::to_string(next);
        const std::uint32_t codeLength = code < clear ? 1 : code < next ? lengths[code] : length + 1;
        if (next < 4096) {
            lengths[next] = static_cast<std::uint16_t>(length + 1);
            if (++next == 1 << size && size < 12) ++size;
        }
        length = codeLength;
        made += codeLength;
    }
    return {};
}

// The image of a GIF that SDL2_image decodes: its size and what its code stream
// gives. SDL2_image makes a surface of the image's size, whatever the logical
// screen's, of the first image whose width and height are not 0. Before it, it skips
// bytes that start neither an extension nor an image; of a graphic control extension
// it takes the first sub-block whatever its length, so an empty one does not end it;
// of an image without pixels it skips only the descriptor, the local colour table
// and the minimum code size byte.
std::optional<HeaderSize> gifSize(std::span<const std::uint8_t> b) {
    if (b.size() < 13) return std::nullopt;
    std::size_t at = 13;
    if ((b[10] & 0x80) != 0) at += 3u << ((b[10] & 7) + 1);
    while (at < b.size() && b[at] != 0x3B) {
        if (b[at] == 0x21) {  // extension: label, then sub-blocks up to an empty one
            const bool control = at + 1 < b.size() && b[at + 1] == 0xF9;
            at += 2;
            if (control && at < b.size()) at += 1 + std::size_t(b[at]);
            while (at < b.size() && b[at] != 0) at += 1 + std::size_t(b[at]);
            ++at;
        } else if (b[at] == 0x2C) {
            if (at + 10 > b.size()) break;
            HeaderSize size{le16(&b[at + 5]), le16(&b[at + 7])};
            const std::uint8_t flags = b[at + 9];
            at += 10;
            if ((flags & 0x80) != 0) at += 3u << ((flags & 7) + 1);
            if (size.width == 0 || size.height == 0) {
                ++at;
                continue;
            }
            if (at < b.size()) size.refusal = gifCodeStreamRefusal(b, at, size.width * size.height);
            return size;
        } else {
            ++at;
        }
    }
    return std::nullopt;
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

// Why SDL2_image is not handed the bytes, or empty: what the header asks for is
// refused before the decoder allocates it, at leastPixelBytes bytes per pixel, and so
// is a file that the header's walk refuses whatever its size.
std::string refusalBeforeDecoding(std::span<const std::uint8_t> bytes, std::string_view extension,
                                  const ostrel::DecodeLimits& limits, std::uint32_t leastPixelBytes) {
    const auto size = headerSize(bytes, extension);
    if (!size) return {};
    if (!size->refusal.empty()) return size->refusal;
    if (!limits.imageBytes(size->width, size->height, leastPixelBytes))
        return "image of " + std::to_string(size->width) + "x" + std::to_string(size->height) + " refused";
    return {};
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
    // The checks of loadWithSDLImage, at the four bytes per pixel of a colour
    // cursor; a file they refuse gives null, as one SDL2_image cannot decode does.
    if (tooLarge || bytes.size() > INT32_MAX || !refusalBeforeDecoding(bytes, {}, {}, 4).empty())
        return nullptr;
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
        // At three bytes per pixel when the buffer may keep RGB24, else four.
        const std::string refusal =
            refusalBeforeDecoding(bytes, extension, limits, asset.surfaceConversion <= 1 ? 3 : 4);
        if (!refusal.empty()) {
            logger::logError("IMG_Load_RW error: ", refusal);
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
