#include <ostrel/math/fft.h>

#include <cmath>
#include <utility>

namespace ostrel::fft {

bool fft(std::span<Complex> values, bool forward) noexcept {
    const std::size_t n = values.size();
    if (n == 0) return true;
    if (!isPowerOfTwo(n)) return false;

    // Bit-reversal permutation.
    std::size_t j = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i < j) std::swap(values[i], values[j]);
        std::size_t m = n / 2;
        while (j & m) {
            j &= ~m;
            m /= 2;
        }
        j |= m;
    }
    if (n == 1) return true;

    // Butterflies, with the twiddle factor advanced by the recurrence
    // w ← w·wp + w, wp = (cos θ − 1, sin θ) written as (−2 sin²(θ/2), sin θ)
    // to keep its precision for small angles.
    const float base = forward ? -3.1415927f : 3.1415927f;
    for (std::size_t mmax = 1; mmax < n;) {
        const float theta = base / static_cast<float>(mmax);
        const float half = std::sin(theta / 2.0f);
        const Complex wp(-2.0f * half * half, std::sin(theta));
        Complex w(1.0f, 0.0f);
        const std::size_t step = 2 * mmax;
        for (std::size_t m = 0; m < mmax; ++m) {
            for (std::size_t i = m; i < n; i += step) {
                const std::size_t k = i + mmax;
                const Complex t = w * values[k];
                values[k] = values[i] - t;
                values[i] += t;
            }
            w = w * wp + w;
        }
        mmax = step;
    }
    return true;
}

}  // namespace ostrel::fft
