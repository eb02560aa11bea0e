/*
 * Implements the out-of-line image helpers: the dimension check, byte duplication and bilinear
 * sampling. It also holds the make functions and factories, which pick an integer pixel format
 * with detail::withFormat and wrap the new image through detail::newImage.
 */
#include <ostrel/image/image.h>
#include <ostrel/image/unmanaged.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ostrel {

namespace detail {

bool checkImageDimensions(std::uint32_t width, std::uint32_t height) {
    // Reported on standard output, not through the logger: the library has none.
    if (width > maxImageDimension) {
        // The width is checked first and each failure returns at once, so only one line is printed
        // even when both dimensions are too large.
        std::printf("Image data is not allocated. Exceeded maximum image width %u\n", maxImageDimension);
        return false;
    }
    if (height > maxImageDimension) {
        std::printf("Image data is not allocated. Exceeded maximum image height %u\n", maxImageDimension);
        return false;
    }
    return true;
}

ImagePtr<> duplicateImage(SuperImage& image) {
    ImagePtr<> copy = image.createSameFormat(image.width(), image.height());
    if (copy) {
        const std::span<std::uint8_t> from = image.data();
        const std::span<std::uint8_t> to = copy->data();
        // The copy can hold more bytes than the source's data(), for example when an animated copy
        // holds every frame, so only the smaller count is copied. A count of 0 skips memcpy on
        // empty spans.
        const std::size_t count = std::min(from.size(), to.size());
        if (count != 0) std::memcpy(to.data(), from.data(), count);
    }
    return copy;
}

}  // namespace detail

namespace image {

ImagePtr<> makeImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                     std::uint32_t bitDepth) {
    // The lambda is a template over the format. withFormat instantiates it once per chosen format,
    // so each case builds its own Image<F>.
    return detail::withFormat(channels, bitDepth, [&]<IntegerPixelFormat F>() {
        return detail::newImage<Image<F>>(width, height);
    });
}

Color4f sampleBilinear(SuperImage& img, float x, float y) {
    // Split by truncation toward zero: the fraction is negative for negative
    // coordinates. The integer parts saturate so that no coordinate overflows.
    const float tx = std::trunc(x);
    const float ty = std::trunc(y);
    const int ix = saturatingCast<int>(tx);
    const int iy = saturatingCast<int>(ty);
    // At INT32_MAX the next column would overflow, so the neighbour stays the same column and the
    // blend reads one pixel twice.
    const int ix1 = ix == INT32_MAX ? ix : ix + 1;
    const int iy1 = iy == INT32_MAX ? iy : iy + 1;
    // For example, x = 2.25 gives ix 2, ix1 3 and fx 0.25, so the top row is 75% column 2 and 25%
    // column 3.
    const float fx = x - tx;
    const float fy = y - ty;
    const Color4f top = interpolation::lerp(img.pixelColor(ix, iy), img.pixelColor(ix1, iy), fx);
    const Color4f bottom = interpolation::lerp(img.pixelColor(ix, iy1), img.pixelColor(ix1, iy1), fx);
    return interpolation::lerp(top, bottom, fy);
}

}  // namespace image

namespace unmanaged {

ImagePtr<> makeUnmanagedImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                              std::uint32_t bitDepth) {
    return detail::withFormat(channels, bitDepth, [&]<IntegerPixelFormat F>() {
        return detail::newImage<UnmanagedImage<F>>(width, height);
    });
}

}  // namespace unmanaged

ImagePtr<> ImageFactory::createImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                     std::uint32_t bitDepth, std::uint32_t) {
    return image::makeImage(width, height, channels, bitDepth);
}

ImagePtr<> UnmanagedImageFactory::createImage(std::uint32_t width, std::uint32_t height,
                                              std::uint32_t channels, std::uint32_t bitDepth, std::uint32_t) {
    return unmanaged::makeUnmanagedImage(width, height, channels, bitDepth);
}

}  // namespace ostrel
