/*
 * Appends to one growing byte vector through chained calls. Multi-byte integers are split by
 * shifting, low byte first, so le32(0x01020304) appends 04 03 02 01. text appends characters with
 * no terminator.
 */
#pragma once
// Builds small binary files for reader tests: values appended in a chosen byte order.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace testsupport {

class ByteWriter {
public:
    // Keeps only the low 8 bits of v.
    ByteWriter& u8(std::uint32_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    ByteWriter& le16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    ByteWriter& le32(std::uint32_t v) { return le16(v).le16(v >> 16); }
    ByteWriter& bytes(std::span<const std::uint8_t> b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter& bytes(std::initializer_list<std::uint8_t> b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter& text(std::string_view s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    ByteWriter& zeros(std::size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& data() const { return bytes_; }
    // The mutable view lets a test change or cut the built bytes in place.
    std::vector<std::uint8_t>& data() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace testsupport
