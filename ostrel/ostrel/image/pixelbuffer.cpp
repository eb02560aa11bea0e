/*
 * Allocates and frees the pixel bytes from one of two heaps, chosen by memory_, and multiplies
 * image sizes out with overflow checks before anything is allocated. allocateImage joins the two:
 * a refused count leaves the buffer empty instead of wrongly sized. release frees through the same
 * heap as allocate because memory_ is fixed at construction.
 */
#include <ostrel/image/pixelbuffer.h>

#include <ostrel/core/checked.h>
#include <ostrel/memory/memory.h>

namespace ostrel::detail {

void PixelBuffer::allocate(std::size_t count) {
    // bytes_ is empty from here on, so if the allocation below throws, the buffer holds no span to
    // freed memory.
    release();
    if (count == 0) return;
    if (memory_ == ImageMemory::unmanaged) {
        bytes_ = memory::NewArray<std::uint8_t>(count);  // zero-filled by NewArray
    } else {
        bytes_ = std::span<std::uint8_t>(new std::uint8_t[count](), count);
    }
}

void PixelBuffer::release() noexcept {
    if (bytes_.data() == nullptr) return;
    if (memory_ == ImageMemory::unmanaged) {
        memory::DeleteArray(bytes_);
    } else {
        delete[] bytes_.data();
    }
    bytes_ = {};
}

void PixelBuffer::allocateImage(std::uint32_t width, std::uint32_t height, std::uint32_t pixelSize,
                                std::uint32_t frames, bool frameIn32Bits) {
    const auto count = byteCount(width, height, pixelSize, frames, memory_, frameIn32Bits);
    if (count) {
        allocate(*count);
    } else {
        release();
    }
}

std::optional<std::size_t> PixelBuffer::byteCount(std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t pixelSize, std::uint32_t frames,
                                                  ImageMemory memory, bool frameIn32Bits) noexcept {
    std::uint64_t frame = 0;
    if (!checkedMul(width, height, frame) || !checkedMul(frame, pixelSize, frame)) return std::nullopt;
    // For example, 65536 × 65536 × 4 = 2^34 bytes fits in 64 bits but is refused here when
    // frameIn32Bits is set.
    if (frameIn32Bits && frame > UINT32_MAX) return std::nullopt;
    std::uint64_t total = 0;
    if (!checkedMul(frame, frames, total)) return std::nullopt;
    // Checked after multiplying by frames, so many small frames can still exceed the unmanaged
    // 32-bit limit.
    if (memory == ImageMemory::unmanaged && total > UINT32_MAX) return std::nullopt;
    if (total > SIZE_MAX) return std::nullopt;
    return static_cast<std::size_t>(total);
}

}  // namespace ostrel::detail
