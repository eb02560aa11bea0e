/*
 * Hands out aligned byte pieces by advancing a buffer's used count, creating a buffer only when no
 * existing one has room. allocate tries the current buffer, then every buffer in order, then
 * appends one sized to the request. take records the buffer and size of the last piece, which
 * shrinkLast and getPosition read; reset and release clear that record.
 */
#include <ostrel/memory/arena.h>

#include <ostrel/memory/memory.h>

#include <cstring>

namespace ostrel {

Arena::Arena(std::uint64_t bufferSize, Owner* owner) : Owner(owner) {
    addBuffer(bufferSize);
}

Arena::~Arena() {
    release();
}

void Arena::reset() {
    for (ArenaBuffer& b : buffers_.data()) b.used = 0;
    currentIndex_ = 0;
    current_ = noBuffer;
    lastSize_ = 0;
}

void Arena::release() {
    for (ArenaBuffer& b : buffers_.data()) memory::DeleteArray(b.data);
    buffers_.free();
    currentIndex_ = 0;
    current_ = noBuffer;
    lastSize_ = 0;
}

std::uint64_t Arena::alignUp(std::uint64_t value, std::uint64_t alignment) {
    if (alignment == 0) alignment = 1;
    // 0 - alignment is the mask that clears the low bits for a power of two: alignUp(13, 8) is 20
    // & ~7 = 16.
    return (value + alignment - 1) & (0 - alignment);
}

std::uint64_t Arena::addBuffer(std::uint64_t size) {
    if (size == 0) size = 1024;
    std::span<std::uint8_t> bytes = memory::NewArray<std::uint8_t>(size);
    buffers_.append(ArenaBuffer{bytes, 0});
    return buffers_.length() - 1;
}

std::uint64_t Arena::fitOffset(const ArenaBuffer& buffer, std::uint64_t size, std::uint64_t alignment) {
    std::uint64_t end = 0;
    // An overflowing round-up cannot fit anywhere, so it reports no fit instead of wrapping to a
    // small offset.
    if (__builtin_add_overflow(buffer.used, alignment - 1, &end)) return noBuffer;
    const std::uint64_t offset = end & (0 - alignment);
    const std::uint64_t length = buffer.data.size();
    // Comparing size with length - offset avoids computing offset + size, which could overflow.
    // With used 13, alignment 8 and 32 bytes, offset is 16: size 16 fits, 17 does not.
    if (offset < buffer.used || offset > length || size > length - offset) return noBuffer;
    return offset;
}

std::span<std::uint8_t> Arena::take(std::uint64_t index, std::uint64_t offset, std::uint64_t size) {
    ArenaBuffer& b = buffers_[index];
    // Alignment padding between the old used count and offset stays unused until reset.
    b.used = offset + size;
    current_ = index;
    lastSize_ = size;
    return b.data.subspan(offset, size);
}

std::span<std::uint8_t> Arena::allocate(std::uint64_t size, std::uint64_t alignment) {
    if (alignment == 0) return {};
    const std::uint64_t count = buffers_.length();
    if (currentIndex_ < count) {
        const std::uint64_t offset = fitOffset(buffers_[currentIndex_], size, alignment);
        if (offset != noBuffer) return take(currentIndex_, offset, size);
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t offset = fitOffset(buffers_[i], size, alignment);
        if (offset != noBuffer) {
            currentIndex_ = i;
            return take(i, offset, size);
        }
    }
    // The new buffer holds exactly this piece, so it is full right away unless size is 0, which
    // addBuffer turns into 1024.
    currentIndex_ = addBuffer(size);
    return take(currentIndex_, 0, size);
}

std::int64_t Arena::shrinkLast(std::uint64_t newSize) {
    // Computed before the test, so a larger newSize still returns its difference and changes
    // nothing: newSize 4 after 10 gives -6.
    const auto difference = static_cast<std::int64_t>(newSize - lastSize_);
    if (newSize <= lastSize_ && current_ != noBuffer) {
        ArenaBuffer& b = buffers_[current_];
        const std::uint64_t giveBack = lastSize_ - newSize;
        // Clamped because setPosition may have lowered used below the last piece's size.
        b.used = giveBack <= b.used ? b.used - giveBack : 0;
        lastSize_ = newSize;
    }
    return difference;
}

ArenaPosition Arena::getPosition() const {
    if (current_ == noBuffer) return ArenaPosition{ArenaPosition::none, 0, lastSize_};
    return ArenaPosition{current_, buffers_[current_].used, lastSize_};
}

void Arena::setPosition(const ArenaPosition& position) {
    // Only the buffer index and its used count are restored; lastSize_ keeps its value.
    if (position.buffer >= buffers_.length()) return;
    ArenaBuffer& b = buffers_[position.buffer];
    if (position.used > b.data.size()) return;
    current_ = position.buffer;
    b.used = position.used;
}

std::span<char> Arena::allocateChars(std::uint64_t length) {
    // length + 1 would wrap to 0.
    if (length == UINT64_MAX) return {};
    std::span<std::uint8_t> bytes = allocate(length + 1, 1);
    bytes[length] = 0;
    return {reinterpret_cast<char*>(bytes.data()), length};
}

std::string_view Arena::copyChars(std::string_view text) {
    std::span<char> chars = allocateChars(text.size());
    // Skipped for empty text, whose data pointer may be null.
    if (!text.empty()) std::memcpy(chars.data(), text.data(), text.size());
    return {chars.data(), chars.size()};
}

}  // namespace ostrel
