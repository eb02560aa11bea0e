#pragma once
// A writer of box archives for the tests, honest or not: the pieces (header,
// directory records) for archives that lie, and pack() for whole ones.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvale::testsupport {

inline std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

inline std::string boxHeader(std::uint64_t count) {
    return "BOX1" + le(count, 8);
}

inline std::string boxRecord(std::string_view name, std::uint64_t offset, std::uint64_t size) {
    return le(name.size(), 4) + std::string(name) + le(offset, 8) + le(size, 8);
}

// Entry names with their bytes.
using BoxFiles = std::vector<std::pair<std::string, std::string>>;

// The directory, then each file's bytes in the order given.
inline std::string pack(const BoxFiles& files) {
    std::uint64_t at = 12;
    for (const auto& f : files) at += 20 + f.first.size();
    std::string directory = boxHeader(files.size());
    std::string data;
    for (const auto& [name, bytes] : files) {
        directory += boxRecord(name, at + data.size(), bytes.size());
        data += bytes;
    }
    return directory + data;
}

inline std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace corvale::testsupport
