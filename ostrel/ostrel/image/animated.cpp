/*
 * Factory entry points for animated images. Each rejects a frame count of zero with null, then
 * lets detail::withFormat choose the pixel format from the channels and bit depth, and builds the
 * managed or unmanaged image of that format.
 */
#include <ostrel/image/animated.h>

namespace ostrel {

ImagePtr<> AnimatedImageFactory::createImage(std::uint32_t width, std::uint32_t height,
                                             std::uint32_t channels, std::uint32_t bitDepth,
                                             std::uint32_t numFrames) {
    if (numFrames == 0) return nullptr;
    return detail::withFormat(channels, bitDepth, [&]<IntegerPixelFormat F>() {
        return detail::newImage<AnimatedImage<F>>(width, height, numFrames);
    });
}

ImagePtr<> UnmanagedAnimatedImageFactory::createImage(std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t channels, std::uint32_t bitDepth,
                                                      std::uint32_t numFrames) {
    // This factory differs from the managed one only in the image type it builds.
    if (numFrames == 0) return nullptr;
    return detail::withFormat(channels, bitDepth, [&]<IntegerPixelFormat F>() {
        return detail::newImage<UnmanagedAnimatedImage<F>>(width, height, numFrames);
    });
}

}  // namespace ostrel
