/*
 * Gives a TextureBuffer the pixel interface of a library image. Its internal format is mapped to a
 * pixel format through a fixed table. The constructor checks once that the channel count, depth
 * and byte count match that format, and pixels are then read and written in place. hasPixels_
 * holds that check and every accessor tests it first, so a mismatched buffer reads as zero and
 * ignores writes. Float pixels are copied as four floats; integer ones as 8-bit or high-byte-first
 * 16-bit channels.
 */
#include <corvale/resource/textureimage.h>

#include <ostrel/core/checked.h>
#include <ostrel/image/hdri.h>

#include <algorithm>
#include <cstring>

namespace corvale {

namespace {

struct FormatEntry {
    std::uint32_t internalFormat;
    std::uint32_t pixelFormat;
};

// Pixel formats 0 to 3 are 8-bit with one to four channels and 4 to 7 are 16-bit; the
// constructor's channel and depth checks rely on this numbering.
constexpr FormatEntry formats[] = {
    {GL_R8, 0},   {GL_RG8, 1},   {GL_RGB8, 2},   {GL_RGBA8, 3},   {GL_R16, 4},
    {GL_RG16, 5}, {GL_RGB16, 6}, {GL_RGBA16, 7}, {GL_RGBA32F, 8},
};

constexpr std::uint32_t floatPixelFormat = static_cast<std::uint32_t>(ostrel::HDRPixelFormat::RGBAF32);

}  // namespace

std::uint32_t TextureImage::pixelFormatOf(std::uint32_t internalFormat) noexcept {
    for (const FormatEntry& e : formats)
        if (e.internalFormat == internalFormat) return e.pixelFormat;
    // Unknown formats fall back to 3, the 8-bit RGBA number; readsFormat still keeps such buffers
    // from being read.
    return 3;
}

bool TextureImage::readsFormat(std::uint32_t internalFormat) noexcept {
    return std::any_of(std::begin(formats), std::end(formats),
                       [&](const FormatEntry& e) { return e.internalFormat == internalFormat; });
}

TextureImage::TextureImage(const TextureBuffer& buffer) : buffer_(buffer) {
    width_ = buffer_.size.width;
    height_ = buffer_.size.height;
    bitDepth_ = buffer_.format.channelSize() * 8;
    channels_ = buffer_.format.numChannels();
    pixelSize_ = buffer_.format.pixelSize();
    pixelFormat_ = pixelFormatOf(buffer_.format.internalFormat);
    data_ = buffer_.data;
    // The channel layout must be the one the pixel format reads, and every pixel
    // must lie inside the bytes.
    const std::uint32_t expectedChannels = pixelFormat_ == floatPixelFormat ? 4 : pixelFormat_ % 4 + 1;
    const std::uint32_t expectedDepth = pixelFormat_ == floatPixelFormat ? 32 : pixelFormat_ < 4 ? 8 : 16;
    // An overflow in width × height × pixel size leaves needed empty, which fails the check.
    const auto needed = ostrel::checkedMul(std::uint64_t{width_} * height_, pixelSize_);
    // The INT32_MAX bounds keep every column and row reachable by the accessors' int coordinates.
    hasPixels_ = readsFormat(buffer_.format.internalFormat) && channels_ == expectedChannels &&
                 bitDepth_ == expectedDepth && width_ != 0 && height_ != 0 && needed &&
                 *needed <= data_.size() && width_ <= INT32_MAX && height_ <= INT32_MAX;
}

bool TextureImage::isFloat() const noexcept {
    return pixelFormat_ == floatPixelFormat;
}

std::uint8_t* TextureImage::pixelAt(std::int64_t x, std::int64_t y) const noexcept {
    return data_.data() + (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * pixelSize_;
}

ostrel::Color4 TextureImage::getPixel(int x, int y) const {
    if (!hasPixels_) return ostrel::Color4(0, 0, 0, 0);
    // Reads clamp out-of-range coordinates to the nearest edge, e.g. x = -3 reads column 0.
    const std::int64_t cx = std::clamp<std::int64_t>(x, 0, std::int64_t{width_} - 1);
    const std::int64_t cy = std::clamp<std::int64_t>(y, 0, std::int64_t{height_} - 1);
    const std::uint8_t* p = pixelAt(cx, cy);
    std::uint16_t v[4] = {0, 0, 0, 0};
    if (isFloat()) {
        for (int i = 0; i < 4; ++i) {
            float f;
            std::memcpy(&f, p + 4 * i, 4);
            // Each float goes through Color4f's 16-bit conversion, so a float channel comes back
            // on the 0..65535 scale.
            v[i] = ostrel::Color4f(f, f, f, f).toColor4(16).x;
        }
        return ostrel::Color4(v[0], v[1], v[2], v[3]);
    }
    const bool eight = bitDepth_ == 8;
    for (std::uint32_t i = 0; i < channels_; ++i)
        v[i] = eight ? p[i] : static_cast<std::uint16_t>(p[2 * i] << 8 | p[2 * i + 1]);
    const std::uint16_t max = eight ? 0xFF : 0xFFFF;
    switch (channels_) {
        case 1:
            return ostrel::Color4(v[0], v[0], v[0], max);
        case 2:
            // Grey-alpha repeats grey into red, green and blue and puts its second channel in
            // alpha.
            return ostrel::Color4(v[0], v[0], v[0], v[1]);
        case 3:
            return ostrel::Color4(v[0], v[1], v[2], max);
        default:
            return ostrel::Color4(v[0], v[1], v[2], v[3]);
    }
}

void TextureImage::setPixel(const ostrel::Color4& c, int x, int y) {
    // Writes outside the image are dropped rather than clamped.
    if (!hasPixels_ || !ostrel::detail::insideImage(x, y, width_, height_)) return;
    std::uint8_t* p = pixelAt(x, y);
    if (isFloat()) {
        const std::uint16_t in[4] = {c.x, c.y, c.z, c.w};
        for (int i = 0; i < 4; ++i) {
            // A float channel gets the Color4 value over 65535, e.g. 65535 writes 1.0.
            const float f = static_cast<float>(in[i]) / 65535.0f;
            std::memcpy(p + 4 * i, &f, 4);
        }
        return;
    }
    // Grey keeps red, grey-alpha keeps red and alpha.
    const std::uint16_t v[4] = {c.x, channels_ == 2 ? c.w : c.y, c.z, c.w};
    for (std::uint32_t i = 0; i < channels_; ++i) {
        if (bitDepth_ == 8) {
            p[i] = static_cast<std::uint8_t>(v[i]);
        } else {
            p[2 * i] = static_cast<std::uint8_t>(v[i] >> 8);
            p[2 * i + 1] = static_cast<std::uint8_t>(v[i]);
        }
    }
}

ostrel::Color4f TextureImage::pixelColor(int x, int y) {
    if (hasPixels_ && isFloat()) {
        const std::int64_t cx = std::clamp<std::int64_t>(x, 0, std::int64_t{width_} - 1);
        const std::int64_t cy = std::clamp<std::int64_t>(y, 0, std::int64_t{height_} - 1);
        ostrel::Color4f c;
        std::memcpy(&c, pixelAt(cx, cy), 16);
        return c;
    }
    // Integer pixels are scaled by their own depth; without pixels the zero colour is converted at
    // depth 8.
    return ostrel::Color4f::fromColor4(getPixel(x, y), hasPixels_ ? bitDepth_ : 8);
}

ostrel::Color4f TextureImage::setPixelColor(const ostrel::Color4f& color, int x, int y) {
    if (hasPixels_ && isFloat()) {
        // Float pixels bypass Color4, so values outside 0..1 are kept; the given colour is
        // returned either way.
        if (ostrel::detail::insideImage(x, y, width_, height_)) std::memcpy(pixelAt(x, y), &color, 16);
        return color;
    }
    if (hasPixels_) setPixel(color.toColor4(bitDepth_), x, y);
    return color;
}

}  // namespace corvale
