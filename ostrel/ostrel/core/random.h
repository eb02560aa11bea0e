#pragma once
// Seeding of the per-thread C-style pseudo-random generator. Every thread seeds
// its own generator when it starts (the library's threads do it in their entry;
// the program's main thread calls seedThreadGenerator itself), so threads never
// share generator state. The seed is predictable: never use it for anything
// that must be secret.

#include <cstdint>

namespace ostrel::random {

// Largest value rand() returns.
inline constexpr int randMax = 0x7FFF;

// Jenkins' 96-bit mix of the three seed inputs in 64-bit unsigned arithmetic;
// returns the low 32 bits of the third word.
std::uint32_t mixSeed(std::int32_t clockValue, std::int32_t timeValue, std::uint32_t processId);

// Seeds this thread's generator from clock(), time() and the process id.
void seedThreadGenerator();

// This thread's generator: srand sets its state, rand draws 0..randMax with the
// classic linear congruential step of the C runtime.
void srand(std::uint32_t seed);
int rand();

}  // namespace ostrel::random
