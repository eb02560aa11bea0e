#pragma once
// TextureImage: a TextureBuffer read and written as a library image
// (SuperImage) in place, without a copy. The view neither owns nor frees the
// buffer or its bytes, and its free() does nothing: whoever made it deletes it,
// before the bytes go.
//
// It serves the eight integer formats and float RGBA by the buffer's internal
// format (R8, RG8, RGB8, RGBA8, R16, RG16, RGB16, RGBA16, RGBA32F). A buffer of
// any other format, or one whose bytes are fewer than width × height × pixel
// size, gives a view without pixels: reads give (0, 0, 0, 0), writes do nothing.
// 16-bit channels are high byte first; float channels are read and written as
// they are by the colour operations, and through Color4 as 0..1 × 65535.

#include <corvale/graphics/texture.h>

#include <ostrel/image/image.h>

namespace corvale {

class TextureImage : public ostrel::SuperImage {
public:
    explicit TextureImage(const TextureBuffer& buffer);

    void free() override {}
    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }
    std::uint32_t bitDepth() const override { return bitDepth_; }
    std::uint32_t channels() const override { return channels_; }
    std::uint32_t pixelSize() const override { return pixelSize_; }
    std::uint32_t pixelFormat() const override { return pixelFormat_; }
    std::span<std::uint8_t> data() override { return data_; }

    ostrel::Color4 getPixel(int x, int y) const;
    void setPixel(const ostrel::Color4& color, int x, int y);
    ostrel::Color4f pixelColor(int x, int y) override;
    ostrel::Color4f setPixelColor(const ostrel::Color4f& color, int x, int y) override;
    // A view has no copy of its own.
    ostrel::ImagePtr<> dup() override { return nullptr; }
    ostrel::ImagePtr<> createSameFormat(std::uint32_t, std::uint32_t) override { return nullptr; }

    // The pixel format of a buffer's internal format (RGBA8 for any other).
    static std::uint32_t pixelFormatOf(std::uint32_t internalFormat) noexcept;
    // Whether a view can read the internal format.
    static bool readsFormat(std::uint32_t internalFormat) noexcept;

private:
    bool isFloat() const noexcept;
    std::uint8_t* pixelAt(std::int64_t x, std::int64_t y) const noexcept;

    const TextureBuffer& buffer_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t bitDepth_ = 0;
    std::uint32_t channels_ = 0;
    std::uint32_t pixelSize_ = 0;
    std::uint32_t pixelFormat_ = 0;
    std::span<std::uint8_t> data_;
    bool hasPixels_ = false;
};

}  // namespace corvale
