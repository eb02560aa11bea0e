// The in-memory raster image: the SuperImage interface that decoders fill,
// textures upload and writers read, and the integer image per pixel format.
//
// Layout: one block of width × height × pixelSize bytes, rows top to bottom,
// pixels left to right, no row padding; 16-bit channels are stored high byte
// first whatever the machine. A new image is all zero bytes.
//
// Pixel reads clamp their coordinates to the image; writes outside it are
// ignored. An image without pixel bytes (width or height 0, or a size that was
// refused) reads as (0, 0, 0, 0) and ignores every write.
//
// Ownership: images made on the heap by this module (make functions,
// factories, dup, createSameFormat) come back in an ImagePtr, which releases
// them with memory::Delete. A managed Image may also live on the stack or as a
// member; its free() does nothing. The unmanaged kinds free() themselves and
// must therefore only be made with memory::New; never call free() on an image
// an ImagePtr still holds.
#pragma once

#include <ostrel/image/color.h>
#include <ostrel/image/pixelbuffer.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/freeable.h>
#include <ostrel/memory/memory.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ranges>
#include <span>

namespace ostrel {

enum class IntegerPixelFormat : std::uint32_t {
    L8 = 0,
    LA8 = 1,
    RGB8 = 2,
    RGBA8 = 3,
    L16 = 4,
    LA16 = 5,
    RGB16 = 6,
    RGBA16 = 7,
};

struct ImageDelete {
    template <class T>
    void operator()(T* image) const noexcept {
        memory::Delete(image);
    }
};

class SuperImage;
template <class T = SuperImage>
using ImagePtr = std::unique_ptr<T, ImageDelete>;

class SuperImage : public Freeable {
public:
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    virtual std::uint32_t bitDepth() const = 0;
    virtual std::uint32_t channels() const = 0;
    virtual std::uint32_t pixelSize() const = 0;
    // An IntegerPixelFormat value, or HDRPixelFormat::RGBAF32 for float images.
    virtual std::uint32_t pixelFormat() const = 0;
    // The pixel bytes (of the current frame, for an animated image).
    virtual std::span<std::uint8_t> data() = 0;
    virtual Color4f pixelColor(int x, int y) = 0;
    virtual Color4f setPixelColor(const Color4f& color, int x, int y) = 0;
    // Null when the copy could not get its pixel bytes.
    virtual ImagePtr<> dup() = 0;
    // A zero image of the same format and memory kind; null when its size is refused.
    virtual ImagePtr<> createSameFormat(std::uint32_t width, std::uint32_t height) = 0;
};

namespace detail {

struct FormatTraits {
    std::uint32_t channels;
    std::uint32_t bitDepth;
    constexpr std::uint32_t pixelSize() const { return channels * bitDepth / 8; }
};

constexpr FormatTraits formatTraits(IntegerPixelFormat format) {
    const auto index = static_cast<std::uint32_t>(format);
    return {index % 4 + 1, index < 4 ? 8u : 16u};
}

// Widths and heights above this get no pixel data (with a line on standard output).
inline constexpr std::uint32_t maxImageDimension = 2147483647;

// Reports a width or height above maxImageDimension on standard output (width
// first, only the first failure) and returns whether both are acceptable.
bool checkImageDimensions(std::uint32_t width, std::uint32_t height);

// Offset of pixel (x, y) with the coordinates clamped; size must be non-zero.
inline std::size_t clampedPixelIndex(int x, int y, std::uint32_t width, std::uint32_t height) noexcept {
    const std::int64_t cx = std::clamp<std::int64_t>(x, 0, std::int64_t{width} - 1);
    const std::int64_t cy = std::clamp<std::int64_t>(y, 0, std::int64_t{height} - 1);
    return static_cast<std::size_t>(cy) * width + static_cast<std::size_t>(cx);
}

inline bool insideImage(int x, int y, std::uint32_t width, std::uint32_t height) noexcept {
    return x >= 0 && y >= 0 && std::int64_t{x} < std::int64_t{width} &&
           std::int64_t{y} < std::int64_t{height};
}

// A byte copy of the image into a new image from createSameFormat (for an
// animated image: its current frame into frame 0 of the copy).
ImagePtr<> duplicateImage(SuperImage& image);

// Wraps a freshly made image, or releases it and gives null when its pixel
// bytes were refused (non-zero size but no data).
template <class Base, class T>
ImagePtr<Base> acceptImage(T* image) {
    ImagePtr<Base> owned(image);
    if (owned->width() != 0 && owned->height() != 0 && owned->data().empty()) return nullptr;
    return owned;
}

template <class T, class Base = SuperImage, class... Args>
ImagePtr<Base> newImage(Args... args) {
    return acceptImage<Base>(memory::New<T>(args...));
}

// Calls make.template operator()<F>() for the format that channels 1 to 4 and
// bitDepth select (8 bits for depth 8, 16 bits for any other); null for any
// other channel count.
template <class Make>
ImagePtr<> withFormat(std::uint32_t channels, std::uint32_t bitDepth, Make&& make) {
    const bool eight = bitDepth == 8;
    using enum IntegerPixelFormat;
    switch (channels) {
        case 1:
            return eight ? make.template operator()<L8>() : make.template operator()<L16>();
        case 2:
            return eight ? make.template operator()<LA8>() : make.template operator()<LA16>();
        case 3:
            return eight ? make.template operator()<RGB8>() : make.template operator()<RGB16>();
        case 4:
            return eight ? make.template operator()<RGBA8>() : make.template operator()<RGBA16>();
        default:
            return nullptr;
    }
}

}  // namespace detail

// An integer image of one pixel format whose bytes belong to the image.
template <IntegerPixelFormat F>
class Image : public virtual SuperImage {
    static constexpr detail::FormatTraits traits = detail::formatTraits(F);

public:
    static constexpr IntegerPixelFormat format = F;

    Image(std::uint32_t width, std::uint32_t height) : Image(width, height, 1, ImageMemory::managed, false) {}
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    void free() override {}
    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }
    std::uint32_t bitDepth() const override { return traits.bitDepth; }
    std::uint32_t channels() const override { return traits.channels; }
    std::uint32_t pixelSize() const override { return traits.pixelSize(); }
    std::uint32_t pixelFormat() const override { return static_cast<std::uint32_t>(F); }
    std::span<std::uint8_t> data() override { return pixels_.bytes(); }

    ImagePtr<> dup() override { return detail::duplicateImage(*this); }
    ImagePtr<> createSameFormat(std::uint32_t width, std::uint32_t height) override {
        return detail::newImage<Image>(width, height);
    }

    // Replaces the pixel bytes by zero bytes.
    virtual void allocateData() { allocatePixels(1, false); }

    Color4 getPixel(int x, int y) {
        const std::span<std::uint8_t> bytes = data();
        if (bytes.empty()) return Color4(0, 0, 0, 0);
        const std::uint8_t* p =
            bytes.data() + detail::clampedPixelIndex(x, y, width_, height_) * traits.pixelSize();
        std::uint16_t v[4];
        for (std::uint32_t i = 0; i < traits.channels; ++i) {
            v[i] = traits.bitDepth == 8 ? p[i] : static_cast<std::uint16_t>(p[2 * i] << 8 | p[2 * i + 1]);
        }
        constexpr std::uint16_t max = traits.bitDepth == 8 ? 0xFF : 0xFFFF;
        switch (traits.channels) {
            case 1:
                return Color4(v[0], v[0], v[0], max);
            case 2:
                return Color4(v[0], v[0], v[0], v[1]);
            case 3:
                return Color4(v[0], v[1], v[2], max);
            default:
                return Color4(v[0], v[1], v[2], v[3]);
        }
    }

    Color4 setPixel(const Color4& c, int x, int y) {
        const std::span<std::uint8_t> bytes = data();
        if (bytes.empty() || !detail::insideImage(x, y, width_, height_)) return c;
        std::uint8_t* p =
            bytes.data() +
            (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * traits.pixelSize();
        // L keeps r, LA keeps r and a.
        const std::uint16_t v[4] = {c.x, traits.channels == 2 ? c.w : c.y, c.z, c.w};
        for (std::uint32_t i = 0; i < traits.channels; ++i) {
            if constexpr (traits.bitDepth == 8) {
                p[i] = static_cast<std::uint8_t>(v[i]);
            } else {
                p[2 * i] = static_cast<std::uint8_t>(v[i] >> 8);
                p[2 * i + 1] = static_cast<std::uint8_t>(v[i]);
            }
        }
        return c;
    }

    Color4f pixelColor(int x, int y) override { return Color4f::fromColor4(getPixel(x, y), traits.bitDepth); }
    Color4f setPixelColor(const Color4f& c, int x, int y) override {
        setPixel(c.toColor4(traits.bitDepth), x, y);
        return c;
    }

protected:
    // Checks the sizes, then allocates `frames` frames of zero bytes in the given
    // memory. A refused size leaves the image without bytes.
    Image(std::uint32_t width, std::uint32_t height, std::uint32_t frames, ImageMemory memory,
          bool frameIn32Bits)
        : width_(width), height_(height), pixels_(memory) {
        if (detail::checkImageDimensions(width, height)) allocatePixels(frames, frameIn32Bits);
    }

    void allocatePixels(std::uint32_t frames, bool frameIn32Bits) {
        pixels_.allocateImage(width_, height_, traits.pixelSize(), frames, frameIn32Bits);
    }

    std::uint32_t width_;
    std::uint32_t height_;
    detail::PixelBuffer pixels_;
};

namespace image {

// The image for channels 1 to 4 (L, LA, RGB, RGBA) at 8 bits for bitDepth 8
// and at 16 bits for any other depth. Null for another channel count and when
// the size is refused (a dimension above 2147483647, or a byte count that does
// not fit).
ImagePtr<> makeImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                     std::uint32_t bitDepth);

// The column and row indices of an image, for iterating over its pixels.
inline std::ranges::iota_view<int, int> xRange(const SuperImage& img) {
    return std::views::iota(0, static_cast<int>(std::min(img.width(), detail::maxImageDimension)));
}
inline std::ranges::iota_view<int, int> yRange(const SuperImage& img) {
    return std::views::iota(0, static_cast<int>(std::min(img.height(), detail::maxImageDimension)));
}

// Bilinear interpolation between the four pixels around (x, y), in pixels;
// reads beyond the edges repeat the edge pixels.
Color4f sampleBilinear(SuperImage& img, float x, float y);

}  // namespace image

// Through which decoders allocate their images. numFrames matters only to the
// animated factories. The caller owns the result; null when refused.
class SuperImageFactory {
public:
    virtual ~SuperImageFactory() = default;
    virtual ImagePtr<> createImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                   std::uint32_t bitDepth, std::uint32_t numFrames) = 0;
};

class ImageFactory : public SuperImageFactory {
public:
    ImagePtr<> createImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                           std::uint32_t bitDepth, std::uint32_t numFrames) override;
};

}  // namespace ostrel
