#pragma once
// An output stream into a byte vector that can be told to stop taking bytes after a
// count (a disk that fills up). Header only: tests and fuzz programs share it.

#include <ostrel/core/stream.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace testsupport {

class MemoryOutput : public ostrel::OutputStream {
public:
    explicit MemoryOutput(std::size_t capacity = SIZE_MAX) : capacity_(capacity) {}
    std::vector<std::uint8_t> bytes;

    void close() override {}
    bool seekable() override { return false; }
    std::uint64_t getPosition() override { return bytes.size(); }
    bool setPosition(std::uint64_t) override { return false; }
    std::uint64_t size() override { return bytes.size(); }
    void flush() override {}
    bool writable() override { return bytes.size() < capacity_; }
    std::size_t writeBytes(const void* buffer, std::size_t count) override {
        const std::size_t n = std::min(count, capacity_ - bytes.size());
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        return n;
    }

private:
    std::size_t capacity_;
};

}  // namespace testsupport
