// Byte streams: the interfaces every file system hands out and every reader and
// writer consumes, a read-only stream over bytes in memory, and helpers that move
// whole arrays and single values through a stream.
//
// Streams report failure by their results (a short count, false). Only the
// seekTo/seekBy helpers throw, with SeekException, when a position is refused.
// Whoever opens a stream deletes it (memory::Delete) when done.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace ostrel {

static_assert(std::endian::native == std::endian::little,
              "stream value helpers assume a little-endian machine");

class SeekException : public std::runtime_error {
public:
    explicit SeekException(const std::string& message,
                           std::source_location where = std::source_location::current(),
                           std::exception_ptr next = nullptr);

    const char* file() const noexcept { return where_.file_name(); }
    std::uint_least32_t line() const noexcept { return where_.line(); }
    // The exception this one was raised in answer to, if any.
    const std::exception_ptr& next() const noexcept { return next_; }

private:
    std::source_location where_;
    std::exception_ptr next_;
};

class Seekable {
public:
    virtual ~Seekable() = default;

    virtual std::uint64_t getPosition() = 0;
    // False when the stream refuses the position; the position is then unchanged.
    virtual bool setPosition(std::uint64_t position) = 0;
    virtual std::uint64_t size() = 0;

    std::uint64_t position() { return getPosition(); }
    // Both throw SeekException when the position is refused.
    std::uint64_t seekTo(std::uint64_t position);
    std::uint64_t seekBy(std::int64_t offset);
};

// The interfaces derive virtually so that IOStream holds one Seekable and one
// Stream, whichever side it is reached through.
class Stream : public virtual Seekable {
public:
    virtual void close() = 0;
    // Whether setPosition can work at all.
    virtual bool seekable() = 0;
};

class InputStream : public virtual Stream {
public:
    // More bytes can be read.
    virtual bool readable() = 0;
    // Copies at most count bytes into buffer; a smaller result means the end was reached.
    virtual std::size_t readBytes(void* buffer, std::size_t count) = 0;
};

class OutputStream : public virtual Stream {
public:
    virtual void flush() = 0;
    virtual bool writable() = 0;
    virtual std::size_t writeBytes(const void* buffer, std::size_t count) = 0;
};

class IOStream : public InputStream, public OutputStream {};

// A read-only stream over bytes it does not own.
class ArrayStream : public InputStream {
public:
    explicit ArrayStream(std::span<const std::uint8_t> data);
    // A size beyond the array is cut to the array's length: the stream never reads
    // past the bytes it was given.
    ArrayStream(std::span<const std::uint8_t> data, std::uint64_t size);

    void close() override;
    bool readable() override;
    std::size_t readBytes(void* buffer, std::size_t count) override;
    bool seekable() override;
    std::uint64_t getPosition() override;
    bool setPosition(std::uint64_t position) override;
    std::uint64_t size() override;

private:
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    std::span<const std::uint8_t> data_;
};

namespace stream {

// Each helper makes one call of the stream operation and returns true only when
// every byte was transferred; none retries a short transfer.

template <class T>
bool readArray(InputStream& input, std::span<T> array) {
    static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 4),
                  "readArray reads arrays of 1-byte or 4-byte elements");
    const std::size_t bytes = array.size_bytes();
    return input.readBytes(array.data(), bytes) == bytes;
}

// Reads a value in the machine's (little-endian) order; the target is written only
// when all its bytes came.
template <class T>
bool readValue(InputStream& input, T& target) {
    static_assert(std::is_trivially_copyable_v<T> &&
                      (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8),
                  "readValue reads values of 1, 2, 4 or 8 bytes");
    unsigned char bytes[sizeof(T)];
    if (input.readBytes(bytes, sizeof(T)) != sizeof(T)) return false;
    std::memcpy(&target, bytes, sizeof(T));
    return true;
}

// Reads 4 bytes, most significant first; the target is written only when all 4 came.
bool readValueBigEndian(InputStream& input, std::uint32_t& target);

bool writeArray(OutputStream& output, std::span<const std::uint8_t> array);

// Writes 4 bytes, most significant first.
bool writeValueBigEndian(OutputStream& output, std::uint32_t value);

}  // namespace stream

}  // namespace ostrel
