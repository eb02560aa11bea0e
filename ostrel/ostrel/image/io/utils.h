#pragma once
// Byte-level reading shared by the image readers: fixed little-endian records
// read field by field, and a buffered byte source for the run-length decoders.

#include <ostrel/core/stream.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace ostrel::utils {

// Reads the fields in order, each little-endian with its own width. A field whose
// bytes do not all come is set to 0 (so, once the stream has ended, is every later
// one). True when every field was read in full.
template <std::integral... Fields>
bool readStruct(InputStream& input, Fields&... fields) {
    bool complete = true;
    auto readField = [&]<class F>(F& field) {
        std::uint8_t bytes[sizeof(F)];
        if (input.readBytes(bytes, sizeof(F)) != sizeof(F)) {
            field = 0;
            complete = false;
            return;
        }
        std::make_unsigned_t<F> value = 0;
        for (std::size_t i = sizeof(F); i-- > 0;)
            value = static_cast<std::make_unsigned_t<F>>((value << 8) | bytes[i]);
        field = static_cast<F>(value);
    };
    (readField(fields), ...);
    return complete;
}

// Reads a stream through a buffer of its own, for decoders that take one byte at
// a time. It reads ahead: the stream's position afterwards is not meaningful.
class ByteSource {
public:
    explicit ByteSource(InputStream& input) : input_(input) {}
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // The next byte, or -1 once the stream has ended.
    int next() {
        if (position_ == length_ && !refill()) return -1;
        return buffer_[position_++];
    }

    // Copies up to count bytes; fewer only at the end of the stream.
    std::size_t read(std::uint8_t* out, std::size_t count);

    // Drops up to count bytes; returns how many were dropped.
    std::uint64_t skip(std::uint64_t count);

    bool atEnd() { return position_ == length_ && !refill(); }

    // The bytes read ahead and not yet taken (after a refill when none are
    // left); empty once the stream has ended. advance() takes n of them.
    std::span<const std::uint8_t> window() {
        if (position_ == length_) refill();
        return {buffer_.data() + position_, length_ - position_};
    }
    void advance(std::size_t n) { position_ += n; }

private:
    bool refill();

    InputStream& input_;
    std::size_t position_ = 0;
    std::size_t length_ = 0;
    bool ended_ = false;
    std::array<std::uint8_t, 16384> buffer_{};
};

}  // namespace ostrel::utils
