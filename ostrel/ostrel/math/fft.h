// In-place radix-2 fast Fourier transform over Complex samples.
#pragma once

#include <ostrel/math/complex.h>

#include <cstddef>
#include <span>

namespace ostrel::fft {

inline constexpr bool isPowerOfTwo(std::size_t n) noexcept {
    return n != 0 && (n & (n - 1)) == 0;
}

// Transforms the samples in place: forward with the exponent sign −, inverse
// with +. Neither direction scales, so a round trip multiplies by the length.
// The length must be a power of two (or 0, which does nothing); any other
// length is refused with false and the samples are left unchanged.
bool fft(std::span<Complex> values, bool forward) noexcept;

}  // namespace ostrel::fft
