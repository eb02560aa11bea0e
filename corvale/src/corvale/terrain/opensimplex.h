#pragma once
// OpenSimplexNoise: smooth gradient noise in two and four dimensions after the
// OpenSimplex construction: the input is stretched onto a hypercubic lattice,
// and every lattice vertex whose kernel (2 − |d|²)⁴ reaches the point (d the
// offset in unstretched space) adds that kernel times the dot product of its
// pseudo-random gradient with d. Gradients are picked through a permutation of
// 0..255 shuffled from the seed, so one seed always gives the same field.
//
// Values lie roughly within −1..1; the field is continuous with continuous
// derivatives. Evaluation is pure and allocates nothing; one object may be
// read from any number of threads.

#include <array>
#include <cstdint>

namespace corvale {

class OpenSimplexNoise {
public:
    explicit OpenSimplexNoise(std::int64_t seed = 0) noexcept;

    double noise2D(double x, double y) const noexcept;
    double noise4D(double x, double y, double z, double w) const noexcept;

private:
    std::array<std::uint8_t, 256> perm_{};
};

}  // namespace corvale
