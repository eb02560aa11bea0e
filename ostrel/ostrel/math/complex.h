// Complex: a single-precision complex number {re, im}, the sample type of the
// Fourier transform and of Signal2D. Both parts start as NaN.
//
// The product and the quotient are the plain textbook formulas in float, with
// no special handling of infinities (unlike std::complex): results are
// reproducible to the bit.
#pragma once

#include <limits>

namespace ostrel {

struct Complex {
    float re = std::numeric_limits<float>::quiet_NaN();
    float im = std::numeric_limits<float>::quiet_NaN();

    constexpr Complex() noexcept = default;
    // A real value: im = 0.
    constexpr Complex(float re) noexcept : re(re), im(0.0f) {}
    constexpr Complex(float re, float im) noexcept : re(re), im(im) {}

    constexpr Complex& operator+=(const Complex& b) noexcept {
        re += b.re;
        im += b.im;
        return *this;
    }

    friend constexpr Complex operator+(const Complex& a, const Complex& b) noexcept {
        return {a.re + b.re, a.im + b.im};
    }
    friend constexpr Complex operator-(const Complex& a, const Complex& b) noexcept {
        return {a.re - b.re, a.im - b.im};
    }
    friend constexpr Complex operator*(const Complex& a, const Complex& b) noexcept {
        return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
    }
    // No test for a zero divisor: 0 / 0 gives NaN.
    friend constexpr Complex operator/(const Complex& a, const Complex& b) noexcept {
        const float q = b.im * b.im + b.re * b.re;
        return {(a.im * b.im + a.re * b.re) / q, (a.im * b.re - a.re * b.im) / q};
    }
    friend constexpr bool operator==(const Complex& a, const Complex& b) noexcept {
        return a.re == b.re && a.im == b.im;
    }
};

}  // namespace ostrel
