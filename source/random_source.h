#pragma once
// The game's random numbers: one MT19937 per thread, seeded from the system's
// entropy source the first time the thread draws from it, and the two exact ways
// the game turns its 32-bit outputs into choices. The game never seeds the
// generator itself; tests do, to replay a sequence.

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>

namespace duomerge {

// This thread's generator.
std::mt19937& randomGenerator();

// Restarts this thread's generator from a fixed seed (tests and replays only).
void seedRandomGenerator(std::uint32_t seed);

// Index i with probability weights[i] / sum, from one 32-bit output r:
// point = (largest double below the sum) * r / (2^32 - 1), and i is the first
// index whose running sum exceeds point. Weights must be non-empty and positive.
template <class Source>
std::size_t weightedChoice(Source& next, std::initializer_list<double> weights) {
    assert(weights.size() > 0);
    double total = 0.0;
    for (double w : weights) total += w;
    const auto r = static_cast<std::uint32_t>(next());
    const double point = std::nextafter(total, 0.0) * static_cast<double>(r) / 4294967295.0;
    double running = 0.0;
    std::size_t index = 0;
    for (double w : weights) {
        running += w;
        if (point < running) return index;
        ++index;
    }
    return weights.size() - 1;
}

// Uniform index in [0, n) by rejection: an output r is discarded while
// r - (r mod n) > 2^32 - n, so that every index covers the same number of outputs.
// n must not be 0.
template <class Source>
std::uint32_t uniformIndex(Source& next, std::uint32_t n) {
    assert(n > 0);
    constexpr std::uint64_t range = std::uint64_t{1} << 32;
    for (;;) {
        const auto r = static_cast<std::uint32_t>(next());
        const std::uint32_t rest = r % n;
        if (std::uint64_t{r} - rest <= range - n) return rest;
    }
}

}  // namespace duomerge
