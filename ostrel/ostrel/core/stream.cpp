/*
 * Implements the seek helpers shared by every Seekable, the in-memory ArrayStream, and the
 * big-endian and array helpers. seekTo and seekBy both go through setPosition and throw
 * SeekException when it refuses. ArrayStream keeps its position no greater than its size, so reads
 * copy only bytes inside the span.
 */
#include <ostrel/core/stream.h>

#include <algorithm>
#include <utility>

namespace ostrel {

SeekException::SeekException(const std::string& message, std::source_location where, std::exception_ptr next)
    : std::runtime_error(message), where_(where), next_(std::move(next)) {}

namespace {

[[noreturn]] void throwRefused(std::uint64_t target) {
    throw SeekException("Cannot set Seekable position to " + std::to_string(target));
}

}  // namespace

std::uint64_t Seekable::seekTo(std::uint64_t target) {
    if (!setPosition(target)) throwRefused(target);
    return target;
}

// The offset is added in unsigned arithmetic: at position 10, an offset of -4 wraps back to target
// 6.
std::uint64_t Seekable::seekBy(std::int64_t offset) {
    // A negative target wraps to a huge position, which every stream refuses.
    const std::uint64_t target = getPosition() + static_cast<std::uint64_t>(offset);
    if (!setPosition(target)) throwRefused(target);
    return target;
}

ArrayStream::ArrayStream(std::span<const std::uint8_t> data) : size_(data.size()), data_(data) {}

ArrayStream::ArrayStream(std::span<const std::uint8_t> data, std::uint64_t size)
    : size_(std::min<std::uint64_t>(size, data.size())), data_(data) {}

// After close the size is 0, so readable is false and every later read returns 0.
void ArrayStream::close() {
    position_ = 0;
    size_ = 0;
    data_ = {};
}

bool ArrayStream::readable() {
    return position_ < size_;
}

std::size_t ArrayStream::readBytes(void* buffer, std::size_t count) {
    // Clamps to the bytes left: with size 100, position 96 and count 10, n is 4; at the end n is 0
    // and nothing is copied.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position_));
    if (n != 0) std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

bool ArrayStream::seekable() {
    return true;
}

std::uint64_t ArrayStream::getPosition() {
    return position_;
}

bool ArrayStream::setPosition(std::uint64_t position) {
    // A position equal to the size is accepted: it is the end, where readable is false.
    if (position > size_) return false;
    position_ = position;
    return true;
}

std::uint64_t ArrayStream::size() {
    return size_;
}

namespace stream {

bool readValueBigEndian(InputStream& input, std::uint32_t& target) {
    std::uint8_t b[4];
    if (input.readBytes(b, 4) != 4) return false;
    // b[0] becomes the top byte, so bytes 12 34 56 78 give 0x12345678.
    target = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
             std::uint32_t{b[3]};
    return true;
}

bool writeArray(OutputStream& output, std::span<const std::uint8_t> array) {
    return output.writeBytes(array.data(), array.size()) == array.size();
}

bool writeValueBigEndian(OutputStream& output, std::uint32_t value) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                               static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return output.writeBytes(b, 4) == 4;
}

}  // namespace stream

}  // namespace ostrel
