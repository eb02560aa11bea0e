#include <ostrel/container/buffer.h>

#include <ostrel/core/checked.h>
#include <ostrel/memory/allocator.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ostrel {

namespace {

// The held bytes [from, to) of a storage whose held bytes start at `start` and
// number `length`; positions beyond the held bytes are clamped.
std::span<std::uint8_t> heldSlice(std::span<std::uint8_t> data, std::uint64_t start, std::uint64_t length,
                                  std::uint64_t from, std::uint64_t to) {
    to = std::min(to, length);
    from = std::min(from, to);
    return data.subspan(start + from, to - from);
}

void growStorage(std::span<std::uint8_t>& data, std::uint64_t newCapacity) {
    if (newCapacity <= data.size()) return;
    if (newCapacity > SIZE_MAX) throw std::bad_alloc();
    allocator::resize(allocator::defaultAllocator(), data, static_cast<std::size_t>(newCapacity));
}

}  // namespace

// ReadBuffer

ReadBuffer::ReadBuffer(std::uint64_t capacity, std::uint64_t minFree, std::uint64_t growStep)
    : minFree_(minFree), growStep_(growStep) {
    growStorage(data_, capacity);
}

ReadBuffer::~ReadBuffer() {
    allocator::dispose(allocator::defaultAllocator(), data_);
}

ReadBuffer& ReadBuffer::resetToFill() {
    dataStart_ = fillPosition_;
    dataEnd_ = fillPosition_;
    return *this;
}

std::uint64_t ReadBuffer::space() const {
    return capacity() - std::max(length(), fillPosition_);
}

std::span<std::uint8_t> ReadBuffer::slice(std::uint64_t from, std::uint64_t to) {
    return heldSlice(data_, dataStart_, length(), from, to);
}

std::span<std::uint8_t> ReadBuffer::region() {
    if (dataStart_ != 0) {
        fillPosition_ = 0;
        return data_.first(dataStart_);
    }
    if (capacity() - length() < minFree_) {
        std::uint64_t grown;
        // A capacity that would not fit counts as a refusal: the storage stays.
        if (checkedAdd(capacity(), growStep_, grown)) growStorage(data_, grown);
    }
    fillPosition_ = dataEnd_;
    return data_.subspan(dataEnd_);
}

void ReadBuffer::markFilled(std::uint64_t n) {
    if (fillPosition_ == dataEnd_) {
        dataEnd_ += std::min(n, capacity() - dataEnd_);
        fillPosition_ = dataEnd_;
        return;
    }
    // The bytes went into the room before the held ones: [fill, fill + n) then a
    // gap then [dataStart, dataEnd). Close the gap and swap the two runs so that
    // the new bytes follow the held ones.
    n = std::min(n, dataStart_ - fillPosition_);
    if (n == 0) return;
    const std::uint64_t held = length();
    std::uint8_t* base = data_.data() + fillPosition_;
    std::memmove(base + n, data_.data() + dataStart_, held);
    std::rotate(base, base + n, base + n + held);
    dataStart_ = fillPosition_;
    dataEnd_ = fillPosition_ + held + n;
    fillPosition_ = dataEnd_;
}

void ReadBuffer::consume(std::uint64_t n) {
    dataStart_ += std::min(n, length());
}

// WriteBuffer

WriteBuffer::WriteBuffer(std::uint64_t capacity) {
    growStorage(data_, capacity);
    limit_ = capacity == 0 ? 0 : capacity - 1;
}

WriteBuffer::~WriteBuffer() {
    allocator::dispose(allocator::defaultAllocator(), data_);
}

std::uint64_t WriteBuffer::length() const {
    const std::uint64_t last = boundary_ >= begin_ && boundary_ <= limit_ ? boundary_ : limit_ + 1;
    return last > begin_ ? last - begin_ : 0;
}

std::span<std::uint8_t> WriteBuffer::slice(std::uint64_t from, std::uint64_t to) {
    return heldSlice(data_, begin_, length(), from, to);
}

bool WriteBuffer::add(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    const auto first = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto storage = reinterpret_cast<std::uintptr_t>(data_.data());
    if (first < storage + data_.size() && storage < first + bytes.size()) {
        // The bytes live in this buffer, which may move them or free their block
        // before they are copied: copy them out first.
        struct Copy {
            std::span<std::uint8_t> block;
            ~Copy() { allocator::dispose(allocator::defaultAllocator(), block); }
        } copy;
        growStorage(copy.block, bytes.size());
        std::memcpy(copy.block.data(), bytes.data(), bytes.size());
        return add(copy.block);
    }
    const std::uint64_t held = length();
    std::uint64_t needed;
    if (!checkedAdd(held, bytes.size(), needed)) return false;
    if (begin_ + needed > capacity()) {
        if (begin_ != 0) {
            std::memmove(data_.data(), data_.data() + begin_, held);
            begin_ = 0;
        }
        if (needed > capacity()) {
            // Doubling keeps a stream of small adds linear overall.
            std::uint64_t doubled;
            growStorage(data_, checkedMul(capacity(), 2u, doubled) ? std::max(needed, doubled) : needed);
        }
        limit_ = capacity() - 1;
    }
    std::memcpy(data_.data() + begin_ + held, bytes.data(), bytes.size());
    boundary_ = begin_ + needed;
    return true;
}

void WriteBuffer::consume(std::uint64_t n) {
    const std::uint64_t held = length();
    if (n >= held) {
        // Empty again: start over at the front.
        begin_ = 0;
        boundary_ = 0;
        return;
    }
    begin_ += n;
}

}  // namespace ostrel
