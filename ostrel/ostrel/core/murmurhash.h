// MurmurHash3, the x64 128-bit variant: a fast non-cryptographic hash for naming
// things by their content (the shader program cache names its files with it).
// Not for anything an adversary may choose to collide.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// The two 64-bit halves of the digest, h1 first.
using MurmurHash128 = std::array<std::uint64_t, 2>;

MurmurHash128 murmurHash3x64_128(std::span<const std::byte> data, std::uint32_t seed = 0) noexcept;
MurmurHash128 murmurHash3x64_128(std::string_view text, std::uint32_t seed = 0) noexcept;

// The 16 digest bytes in digest order (h1 as 8 little-endian bytes, then h2).
std::array<std::uint8_t, 16> digestBytes(const MurmurHash128& hash) noexcept;
// Those 16 bytes as 32 upper-case hexadecimal digits, high digit of each byte first.
std::string digestHex(const MurmurHash128& hash);

}  // namespace ostrel
