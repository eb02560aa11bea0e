// Saturating conversion from floating point to integer.
//
// A plain cast of a NaN or of a value outside the target's range is undefined
// behaviour in C++. Every place that turns a float into an integer by
// truncation goes through saturatingCast instead: NaN gives 0, values beyond
// the range give the nearest bound, everything else truncates toward zero.
//
// And writes that change nothing, skipped: assignChanged stores a value only
// where its bits differ from the stored ones (a NaN equals itself, 0 and −0
// differ), so that code may "update" data other threads read while it stays
// as it is.
#pragma once

#include <concepts>
#include <cstring>
#include <limits>
#include <type_traits>

namespace ostrel {

template <std::integral Int, std::floating_point F>
requires(!std::same_as<Int, bool>) constexpr Int saturatingCast(F x) noexcept {
    using Limits = std::numeric_limits<Int>;
    // Both bounds are powers of two (or 0), so they are exact in any floating type.
    constexpr F lowest = static_cast<F>(Limits::min());
    constexpr F aboveMax = static_cast<F>(Limits::max() / 2 + 1) * F(2);
    if (x != x) {
        return 0;
    }
    if (x <= lowest) {
        return Limits::min();
    }
    if (x >= aboveMax) {
        return Limits::max();
    }
    return static_cast<Int>(x);
}

// Whether two records of numbers hold the same bits. For records without
// padding (vectors, quaternions, matrices, boxes of floats).
template <class T>
requires std::is_trivially_copyable_v<T>
bool sameBits(const T& a, const T& b) noexcept {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// field := value, unless it holds those bits already; whether it wrote.
template <class T>
requires std::is_trivially_copyable_v<T>
bool assignChanged(T& field, const T& value) noexcept {
    if (sameBits(field, value)) return false;
    field = value;
    return true;
}

}  // namespace ostrel
