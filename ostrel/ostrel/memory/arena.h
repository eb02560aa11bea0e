#pragma once
// Arena: a bump allocator over byte buffers for short-lived bytes and texts.
// Pieces are handed out one after another and never released one by one; reset
// makes every buffer reusable at once, release (and the destructor) gives the
// buffers back. Buffers are identified by index, so a saved position stays
// meaningful when the buffer list grows. One thread uses an arena at a time.

#include <ostrel/container/array.h>
#include <ostrel/memory/owner.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace ostrel {

struct ArenaBuffer {
    std::span<std::uint8_t> data;  // from memory::NewArray, so it starts zeroed
    std::uint64_t used = 0;        // bytes at the start of data that are handed out
};

struct ArenaPosition {
    static constexpr std::uint64_t none = UINT64_MAX;

    std::uint64_t buffer = none;  // index into the arena's buffers, or none
    std::uint64_t used = 0;       // that buffer's used count at the time
    std::uint64_t lastSize = 0;   // the arena's last allocation size at the time
};

class Arena final : public Owner {
public:
    // A first buffer of bufferSize bytes (0 means 1024).
    explicit Arena(std::uint64_t bufferSize = 0, Owner* owner = nullptr);
    ~Arena() override;

    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Makes every piece reusable; the buffers stay.
    void reset();
    // Gives every buffer back; the arena then has none until the next allocation.
    void release();

    // The smallest multiple of alignment (a power of two) not below value; an
    // alignment of 0 counts as 1.
    static std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment);

    // Appends a buffer of size bytes (0 means 1024) and returns its index.
    std::uint64_t addBuffer(std::uint64_t size);

    // A piece of size bytes whose offset inside its buffer is a multiple of
    // alignment. Tries the current buffer, then every buffer in creation order,
    // then adds a buffer of exactly size bytes. An alignment of 0 is refused with
    // an empty result and no change. Running out of memory throws std::bad_alloc
    // and leaves the arena as it was.
    std::span<std::uint8_t> allocate(std::uint64_t size, std::uint64_t alignment);

    // Gives back the end of the last piece when newSize is not larger than it;
    // returns newSize minus the last size in either case.
    std::int64_t shrinkLast(std::uint64_t newSize);

    ArenaPosition getPosition() const;
    // Frees the pieces handed out from the position's buffer after the position
    // was taken. A position without a buffer, or of a buffer the arena no longer
    // has, changes nothing.
    void setPosition(const ArenaPosition& position);

    // length characters followed by a zero byte (not counted in the result).
    std::span<char> allocateChars(std::uint64_t length);
    // A zero-terminated copy of the text.
    std::string_view copyChars(std::string_view text);

    std::uint32_t bufferCount() const { return buffers_.length(); }
    const ArenaBuffer& buffer(std::uint64_t index) const { return buffers_[index]; }
    std::uint64_t currentIndex() const { return currentIndex_; }
    std::uint64_t lastSize() const { return lastSize_; }

private:
    static constexpr std::uint64_t noBuffer = ArenaPosition::none;

    // The offset at which a piece of size bytes with this alignment would start
    // in the buffer, or noBuffer when it does not fit. Overflow-safe.
    static std::uint64_t fitOffset(const ArenaBuffer& buffer, std::uint64_t size, std::uint64_t alignment);
    std::span<std::uint8_t> take(std::uint64_t index, std::uint64_t offset, std::uint64_t size);

    Array<ArenaBuffer> buffers_;
    std::uint64_t currentIndex_ = 0;
    std::uint64_t current_ = noBuffer;  // index of the buffer that served the last piece
    std::uint64_t lastSize_ = 0;
};

}  // namespace ostrel
