#pragma once
// Byte buffers that hand out views of their storage instead of copies.
//
// ReadBuffer collects bytes from a source: region() is the room to fill next,
// markFilled(n) records what was written there, slice() views the bytes held and
// consume(n) drops them from the front. Once bytes at the front are consumed,
// region() offers the room before the held bytes; bytes filled there are placed
// after the held ones, so nothing unread is lost or reordered.
//
// WriteBuffer queues bytes for a sink: add() copies bytes in, region() views
// every byte held and consume(n) drops the ones sent.
//
// The storage is one block of the calling thread's default allocator; a buffer
// belongs to one thread. Views stay valid until the next call that grows the
// storage or moves the bytes (region, markFilled, add); add() takes a view of the
// buffer's own bytes too (it copies them out first). Positions outside the
// bytes held are clamped: a view never reaches past them.

#include <cstdint>
#include <span>

namespace ostrel {

class Buffer {
public:
    virtual ~Buffer() = default;

    // The length of the storage.
    virtual std::uint64_t capacity() const = 0;
    // The number of bytes held.
    virtual std::uint64_t length() const = 0;
    // Room left.
    virtual std::uint64_t space() const = 0;
    // The held bytes from `from` up to (not including) `to`.
    virtual std::span<std::uint8_t> slice(std::uint64_t from, std::uint64_t to) = 0;
    // The end index for slice: the same as length.
    virtual std::uint64_t end() const = 0;
    // ReadBuffer: the room to fill next. WriteBuffer: every byte held.
    virtual std::span<std::uint8_t> region() = 0;
};

class ReadBuffer : public Buffer {
public:
    // No storage and no growth: every position and setting is 0.
    ReadBuffer() = default;
    // Storage of `capacity` bytes. region() grows it by `growStep` bytes whenever
    // less than `minFree` bytes are free.
    ReadBuffer(std::uint64_t capacity, std::uint64_t minFree, std::uint64_t growStep);
    ~ReadBuffer() override;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    std::uint64_t capacity() const override { return data_.size(); }
    std::uint64_t length() const override { return dataEnd_ - dataStart_; }
    // Drops the bytes held: start and end both move to the fill position.
    virtual ReadBuffer& resetToFill();
    std::uint64_t space() const override;
    std::uint64_t end() const override { return length(); }
    std::span<std::uint8_t> slice(std::uint64_t from, std::uint64_t to) override;
    // With bytes consumed at the front: the storage before the held bytes.
    // Otherwise the storage after them, grown first when less than minFree is free.
    std::span<std::uint8_t> region() override;

    // Records that the first n bytes of the region last handed out were written
    // (n is limited to that region). They follow the bytes already held.
    void markFilled(std::uint64_t n);
    // Drops up to n bytes from the front of the bytes held.
    void consume(std::uint64_t n);

    std::uint64_t dataStart() const { return dataStart_; }
    std::uint64_t dataEnd() const { return dataEnd_; }
    std::uint64_t fillPosition() const { return fillPosition_; }

private:
    std::span<std::uint8_t> data_;
    std::uint64_t dataEnd_ = 0;
    std::uint64_t dataStart_ = 0;
    std::uint64_t fillPosition_ = 0;
    std::uint64_t minFree_ = 0;
    std::uint64_t growStep_ = 0;
};

class WriteBuffer : public Buffer {
public:
    WriteBuffer() = default;
    // Storage of `capacity` bytes to start with; add() grows it as needed.
    explicit WriteBuffer(std::uint64_t capacity);
    ~WriteBuffer() override;
    WriteBuffer(const WriteBuffer&) = delete;
    WriteBuffer& operator=(const WriteBuffer&) = delete;

    std::uint64_t capacity() const override { return data_.size(); }
    std::uint64_t length() const override;
    std::uint64_t end() const override { return length(); }
    std::uint64_t space() const override { return capacity() - length(); }
    std::span<std::uint8_t> slice(std::uint64_t from, std::uint64_t to) override;
    std::span<std::uint8_t> region() override { return slice(0, length()); }

    // Copies the bytes in after those held, moving the held bytes to the front
    // or growing the storage when the room after them is too small. False, with
    // nothing added, when the total length would not fit in 64 bits.
    bool add(std::span<const std::uint8_t> bytes);
    // Drops up to n bytes from the front of the bytes held.
    void consume(std::uint64_t n);

    std::uint64_t begin() const { return begin_; }
    std::uint64_t limit() const { return limit_; }
    std::uint64_t boundary() const { return boundary_; }

private:
    std::span<std::uint8_t> data_;
    std::uint64_t begin_ = 0;     // first byte held
    std::uint64_t limit_ = 0;     // last usable byte of the storage
    std::uint64_t boundary_ = 0;  // just after the bytes held, unless beyond the limit
};

}  // namespace ostrel
