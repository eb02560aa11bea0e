// Linear interpolation a + (b - a)·t; t is not clamped, so values outside
// [0, 1] extrapolate.
#pragma once

#include <ostrel/math/vector.h>

#include <cstddef>

namespace ostrel::interpolation {

inline float lerp(float a, float b, float t) noexcept {
    return a + (b - a) * t;
}

template <std::size_t N>
constexpr Vector<float, N> lerp(const Vector<float, N>& a, const Vector<float, N>& b, float t) noexcept {
    return a + (b - a) * t;
}

}  // namespace ostrel::interpolation
