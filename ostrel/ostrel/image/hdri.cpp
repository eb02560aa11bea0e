/*
 * Implements HDRImage pixel access by copying the 16 bytes of one Color4f into or out of the pixel
 * buffer at a clamped pixel index. The factories and createSameFormat go through detail::newImage,
 * which gives null when the bytes were refused.
 */
#include <ostrel/image/hdri.h>

#include <cstring>

namespace ostrel {

HDRImage::HDRImage(std::uint32_t width, std::uint32_t height, ImageMemory memory)
    : width_(width), height_(height), pixels_(memory) {
    allocateData();
}

void HDRImage::allocateData() {
    // 16 bytes per pixel and one frame. Unlike Image, no checkImageDimensions runs first.
    pixels_.allocateImage(width_, height_, 16, 1, false);
}

Color4f HDRImage::pixelColor(int x, int y) {
    const std::span<std::uint8_t> bytes = pixels_.bytes();
    if (bytes.empty()) return {0, 0, 0, 0};
    Color4f c;
    // memcpy reads the bytes without assuming that the buffer is aligned for float.
    std::memcpy(&c, bytes.data() + detail::clampedPixelIndex(x, y, width_, height_) * 16, sizeof c);
    return c;
}

Color4f HDRImage::setPixelColor(const Color4f& color, int x, int y) {
    const std::span<std::uint8_t> bytes = pixels_.bytes();
    if (!bytes.empty()) {
        std::memcpy(bytes.data() + detail::clampedPixelIndex(x, y, width_, height_) * 16, &color,
                    sizeof color);
    }
    return color;
}

ImagePtr<> HDRImage::createSameFormat(std::uint32_t width, std::uint32_t height) {
    return detail::newImage<HDRImage>(width, height);
}

ImagePtr<SuperHDRImage> HDRImageFactory::createImage(std::uint32_t width, std::uint32_t height) {
    return detail::newImage<HDRImage, SuperHDRImage>(width, height);
}

ImagePtr<SuperHDRImage> UnmanagedHDRImageFactory::createImage(std::uint32_t width, std::uint32_t height) {
    return detail::newImage<UnmanagedHDRImage, SuperHDRImage>(width, height);
}

}  // namespace ostrel
