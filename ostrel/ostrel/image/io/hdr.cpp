#include <ostrel/image/io/hdr.h>

#include <ostrel/core/stream.h>
#include <ostrel/image/io/utils.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::hdr {

namespace {

constexpr const char* kSignature = "loadHDR error: signature check failed";
constexpr const char* kResolution = "loadHDR error: invalid resolution line";
constexpr const char* kTooLarge = "loadHDR error: image too large";

// Keeps at most this much of a line; the rest is read and dropped.
constexpr std::size_t kLineKept = 256;

// The bytes up to the next newline (dropped) or the end of the data.
std::string readLine(utils::ByteSource& source) {
    std::string line;
    for (int c = source.next(); c >= 0 && c != '\n'; c = source.next())
        if (line.size() < kLineKept) line.push_back(static_cast<char>(c));
    return line;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "%cY %u %cX %u": a sign character and the letter Y, the height, a sign character
// and the letter X, the width. Numbers out of the 32-bit range do not parse.
bool parseResolution(std::string_view line, std::uint32_t& height, std::uint32_t& width) {
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < line.size() && isSpace(line[i])) ++i;
    };
    auto letter = [&](char axis) {
        if (i + 2 > line.size() || line[i + 1] != axis) return false;
        i += 2;
        return true;
    };
    auto number = [&](std::uint32_t& value) {
        skipSpace();
        if (i < line.size() && line[i] == '+') ++i;
        const auto [end, ec] = std::from_chars(line.data() + i, line.data() + line.size(), value);
        if (ec != std::errc{}) return false;
        i = static_cast<std::size_t>(end - line.data());
        return true;
    };
    if (!letter('Y') || !number(height)) return false;
    skipSpace();
    return letter('X') && number(width);
}

// Reads one scanline of width RGBE pixels into rgbe (which starts zeroed). False
// once the data has ended.
bool readScanline(utils::ByteSource& source, std::uint8_t* rgbe, std::uint32_t width) {
    std::uint8_t first[4];
    if (source.read(first, 4) != 4) return false;
    // Run-length scanlines begin 2, 2 and the width as a 16-bit big-endian number.
    if (first[0] == 2 && first[1] == 2 && (std::uint32_t{first[2]} << 8 | first[3]) == width) {
        for (std::uint32_t plane = 0; plane < 4; ++plane) {
            std::uint32_t x = 0;
            while (x < width) {
                const int count = source.next();
                if (count < 0) return false;
                if (count > 128) {
                    const int value = source.next();
                    if (value < 0) return false;
                    const std::uint32_t n = std::min<std::uint32_t>(count - 128, width - x);
                    for (std::uint32_t k = 0; k < n; ++k, ++x)
                        rgbe[x * 4 + plane] = static_cast<std::uint8_t>(value);
                } else {
                    for (int k = 0; k < count; ++k) {
                        const int value = source.next();
                        if (value < 0) return false;
                        // Values beyond the scanline are read and dropped.
                        if (x < width) rgbe[x++ * 4 + plane] = static_cast<std::uint8_t>(value);
                    }
                }
            }
        }
        return true;
    }
    // A flat scanline: its first pixel as read, then pixels of which (1, 1, 1, n)
    // repeats the previous one n times, up to the end of the line.
    std::memcpy(rgbe, first, 4);
    for (std::uint32_t x = 1; x < width;) {
        std::uint8_t* pixel = rgbe + x * 4;
        if (source.read(pixel, 4) != 4) {
            std::memset(pixel, 0, 4);
            return false;
        }
        if (pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1) {
            const std::uint32_t n = std::min<std::uint32_t>(pixel[3], width - x);
            std::memset(pixel, 0, 4);
            for (std::uint32_t k = 0; k < n; ++k, ++x) std::memcpy(rgbe + x * 4, rgbe + (x - 1) * 4, 4);
        } else {
            ++x;
        }
    }
    return true;
}

}  // namespace

HDRImageResult loadHDR(InputStream& input, SuperHDRImageFactory& factory, const DecodeLimits& limits) {
    utils::ByteSource source(input);
    char signature[11] = {};
    const std::size_t got = source.read(reinterpret_cast<std::uint8_t*>(signature), 7);
    if (got != 7 || std::string_view(signature, 7) != "#?RGBE\n") {
        if (got != 7 || source.read(reinterpret_cast<std::uint8_t*>(signature + 7), 4) != 4 ||
            std::string_view(signature, 11) != "#?RADIANCE\n")
            return imageError<HDRImageResult>(kSignature);
    }
    // Header lines up to an empty one; their content is not used.
    while (!readLine(source).empty()) {
    }
    std::uint32_t width = 0, height = 0;
    if (!parseResolution(readLine(source), height, width) || width == 0 || height == 0)
        return imageError<HDRImageResult>(kResolution);
    if (!limits.imageBytes(width, height, 16)) return imageError<HDRImageResult>(kTooLarge);

    ImagePtr<SuperHDRImage> image = factory.createImage(width, height);
    if (!image) return imageError<HDRImageResult>(kTooLarge);
    std::uint8_t* out = image->data().data();
    std::vector<std::uint8_t> rgbe(std::size_t{width} * 4);
    bool more = true;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::fill(rgbe.begin(), rgbe.end(), 0);
        if (more) more = readScanline(source, rgbe.data(), width);
        for (std::uint32_t x = 0; x < width; ++x, out += 16) {
            const std::uint8_t* p = rgbe.data() + x * 4;
            float pixel[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            if (p[3] != 0) {
                // mantissa / 256 × 2^(e - 128); the power of two is exact, so each
                // product rounds once, as ldexp of the mantissa would.
                const float scale = std::ldexp(1.0f, p[3] - 136);
                pixel[0] = p[0] * scale;
                pixel[1] = p[1] * scale;
                pixel[2] = p[2] * scale;
            }
            std::memcpy(out, pixel, sizeof pixel);
        }
    }
    return imageSuccess(std::move(image));
}

}  // namespace ostrel::hdr
