// Integer images whose object and pixel bytes come from the library's
// allocator (counted by memory::allocatedMemory). free() deletes the image, so
// they are made only with memory::New: through makeUnmanagedImage, the
// factory, dup or createSameFormat. Their byte count must fit in 32 bits.
#pragma once

#include <ostrel/image/image.h>

namespace ostrel {

template <IntegerPixelFormat F>
class UnmanagedImage : public Image<F> {
public:
    UnmanagedImage(std::uint32_t width, std::uint32_t height)
        : Image<F>(width, height, 1, ImageMemory::unmanaged, false) {}

    ImagePtr<> createSameFormat(std::uint32_t width, std::uint32_t height) override {
        return detail::newImage<UnmanagedImage>(width, height);
    }
    void free() override { memory::Delete(this); }
};

namespace unmanaged {

// As image::makeImage, but the image is an UnmanagedImage.
ImagePtr<> makeUnmanagedImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                              std::uint32_t bitDepth);

}  // namespace unmanaged

class UnmanagedImageFactory : public SuperImageFactory {
public:
    ImagePtr<> createImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                           std::uint32_t bitDepth, std::uint32_t numFrames) override;
};

}  // namespace ostrel
