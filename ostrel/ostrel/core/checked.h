#pragma once
// Overflow-checked integer arithmetic for sizes, offsets and counts.
//
// Every size computed from a count (element count × element size, width ×
// height × channels, offset + length) goes through these, so that a huge count
// becomes a clean refusal instead of a wrapped, too-small number.
//
// Two forms of each operation:
//   bool checkedMul(a, b, out)          -> false on overflow, out untouched then
//   std::optional<R> checkedMul<R>(a, b) -> empty on overflow
// The operands may be of different integer types; the result type R (default
// std::uint64_t) decides the range that counts as overflow, and a negative
// result does not fit an unsigned R.

#include <concepts>
#include <cstdint>
#include <optional>

namespace ostrel {

template <std::integral A, std::integral B, std::integral R>
[[nodiscard]] constexpr bool checkedMul(A a, B b, R& out) noexcept {
    R r;
    if (__builtin_mul_overflow(a, b, &r)) return false;
    out = r;
    return true;
}

template <std::integral A, std::integral B, std::integral R>
[[nodiscard]] constexpr bool checkedAdd(A a, B b, R& out) noexcept {
    R r;
    if (__builtin_add_overflow(a, b, &r)) return false;
    out = r;
    return true;
}

template <std::integral R = std::uint64_t, std::integral A, std::integral B>
[[nodiscard]] constexpr std::optional<R> checkedMul(A a, B b) noexcept {
    R r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

template <std::integral R = std::uint64_t, std::integral A, std::integral B>
[[nodiscard]] constexpr std::optional<R> checkedAdd(A a, B b) noexcept {
    R r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

}  // namespace ostrel
