// The pixel bytes behind every image class: one zero-filled block, either
// owned by the image on the ordinary heap ("managed") or taken from the
// library's allocator ("unmanaged", counted by memory::allocatedMemory).
//
// byteCount() is the one place image sizes are multiplied out. Sizes come from
// file headers, so the product is checked: a count that does not fit is
// refused (the image then holds no bytes) rather than wrapped into a short
// buffer that the clamped pixel access would overrun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ostrel {

enum class ImageMemory : std::uint8_t { managed, unmanaged };

namespace detail {

class PixelBuffer {
public:
    explicit PixelBuffer(ImageMemory memory) noexcept : memory_(memory) {}
    ~PixelBuffer() { release(); }
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    // Replaces the bytes by `count` zero bytes (none for 0). Raises
    // std::bad_alloc when the heap cannot give them; the old bytes are gone then.
    void allocate(std::size_t count);
    void release() noexcept;
    // Zero bytes for width × height × pixelSize × frames (see byteCount), or
    // none when that count is refused.
    void allocateImage(std::uint32_t width, std::uint32_t height, std::uint32_t pixelSize,
                       std::uint32_t frames, bool frameIn32Bits);

    std::span<std::uint8_t> bytes() const noexcept { return bytes_; }
    ImageMemory memory() const noexcept { return memory_; }

    // width × height × pixelSize × frames. One frame must fit in 32 bits when
    // frameIn32Bits is set; the whole count must fit in 32 bits for unmanaged
    // memory and in 64 bits for managed memory.
    static std::optional<std::size_t> byteCount(std::uint32_t width, std::uint32_t height,
                                                std::uint32_t pixelSize, std::uint32_t frames,
                                                ImageMemory memory, bool frameIn32Bits) noexcept;

private:
    std::span<std::uint8_t> bytes_;
    ImageMemory memory_;
};

}  // namespace detail
}  // namespace ostrel
