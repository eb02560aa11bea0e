#pragma once
// Bit and nibble access for packed header fields and bit streams.

#include <cstdint>

namespace ostrel::bitio {

constexpr std::uint8_t hiNibble(std::uint8_t b) {
    return static_cast<std::uint8_t>(b >> 4);
}
constexpr std::uint8_t loNibble(std::uint8_t b) {
    return static_cast<std::uint8_t>(b & 15);
}

// Bit i of the value; the bit index is taken modulo 32 for both widths, so bits
// 8 to 31 of a byte read as 0.
constexpr std::uint32_t getBit(std::uint8_t value, std::uint32_t i) {
    return (static_cast<std::uint32_t>(value) >> (i & 31)) & 1u;
}
constexpr std::uint32_t getBit(std::uint32_t value, std::uint32_t i) {
    return (value >> (i & 31)) & 1u;
}

// The value with bit i (modulo 32) set when flag is true, cleared otherwise.
constexpr std::uint32_t setBit(std::uint32_t value, std::uint32_t i, bool flag) {
    const std::uint32_t mask = 1u << (i & 31);
    return flag ? (value | mask) : (value & ~mask);
}

}  // namespace ostrel::bitio
