// Saturating conversion from floating point to integer.
//
// A plain cast of a NaN or of a value outside the target's range is undefined
// behaviour in C++. Every place that turns a float into an integer by
// truncation goes through saturatingCast instead: NaN gives 0, values beyond
// the range give the nearest bound, everything else truncates toward zero.
#pragma once

#include <concepts>
#include <limits>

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

}  // namespace ostrel
