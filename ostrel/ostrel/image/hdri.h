// Floating-point RGBA images: four 32-bit floats per pixel in machine byte
// order, never clamped, as the Radiance reader produces them and float
// textures upload them.
//
// Unlike the integer images, a write outside the image lands on the nearest
// edge pixel: both reads and writes clamp their coordinates. An image without
// pixel bytes reads as (0, 0, 0, 0) and ignores writes. Ownership follows the
// integer images: HDRImage holds its bytes and its free() does nothing;
// UnmanagedHDRImage takes object and bytes from the library's allocator and
// free() deletes it.
#pragma once

#include <ostrel/image/image.h>

namespace ostrel {

enum class HDRPixelFormat : std::uint32_t { RGBAF32 = 8 };

class SuperHDRImage : public SuperImage {
public:
    std::uint32_t pixelFormat() const override { return static_cast<std::uint32_t>(HDRPixelFormat::RGBAF32); }
};

class HDRImage : public SuperHDRImage {
public:
    HDRImage(std::uint32_t width, std::uint32_t height) : HDRImage(width, height, ImageMemory::managed) {}
    HDRImage(const HDRImage&) = delete;
    HDRImage& operator=(const HDRImage&) = delete;

    void free() override {}
    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }
    std::uint32_t bitDepth() const override { return 32; }
    std::uint32_t channels() const override { return 4; }
    std::uint32_t pixelSize() const override { return 16; }
    std::span<std::uint8_t> data() override { return pixels_.bytes(); }

    Color4f pixelColor(int x, int y) override;
    Color4f setPixelColor(const Color4f& color, int x, int y) override;
    ImagePtr<> dup() override { return detail::duplicateImage(*this); }
    ImagePtr<> createSameFormat(std::uint32_t width, std::uint32_t height) override;

    // Replaces the pixel bytes by zero bytes.
    void allocateData();

protected:
    HDRImage(std::uint32_t width, std::uint32_t height, ImageMemory memory);

private:
    std::uint32_t width_;
    std::uint32_t height_;
    detail::PixelBuffer pixels_;
};

class UnmanagedHDRImage : public HDRImage {
public:
    UnmanagedHDRImage(std::uint32_t width, std::uint32_t height)
        : HDRImage(width, height, ImageMemory::unmanaged) {}

    ImagePtr<> createSameFormat(std::uint32_t width, std::uint32_t height) override {
        return detail::newImage<UnmanagedHDRImage>(width, height);
    }
    void free() override { memory::Delete(this); }
};

// The caller owns the result; null when the byte count does not fit (in 64
// bits for HDRImage, in 32 bits for UnmanagedHDRImage).
class SuperHDRImageFactory {
public:
    virtual ~SuperHDRImageFactory() = default;
    virtual ImagePtr<SuperHDRImage> createImage(std::uint32_t width, std::uint32_t height) = 0;
};

class HDRImageFactory : public SuperHDRImageFactory {
public:
    ImagePtr<SuperHDRImage> createImage(std::uint32_t width, std::uint32_t height) override;
};

class UnmanagedHDRImageFactory : public SuperHDRImageFactory {
public:
    ImagePtr<SuperHDRImage> createImage(std::uint32_t width, std::uint32_t height) override;
};

}  // namespace ostrel
