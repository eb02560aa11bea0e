/*
 * Keeps one linear congruential generator state per thread. seedThreadGenerator mixes clock(),
 * time() and the process id through mixSeed and hands the result to srand. After that, each rand
 * call advances only the calling thread's state.
 */
#include <ostrel/core/random.h>

#include <ostrel/platform/process.h>

#include <ctime>

namespace ostrel::random {

namespace {
// Starts at 1, so a thread that never seeds draws the same sequence every time.
thread_local std::uint32_t generatorState = 1;
}

std::uint32_t mixSeed(std::int32_t clockValue, std::int32_t timeValue, std::uint32_t processId) {
    // Sign-extend the two signed inputs, zero-extend the process id; all
    // arithmetic wraps modulo 2^64.
    std::uint64_t a = static_cast<std::uint64_t>(static_cast<std::int64_t>(clockValue));
    std::uint64_t b = static_cast<std::uint64_t>(static_cast<std::int64_t>(timeValue));
    std::uint64_t c = processId;
    a = (a - b - c) ^ (c >> 13);
    b = (b - c - a) ^ (a << 8);
    c = (c - a - b) ^ (b >> 13);
    a = (a - b - c) ^ (c >> 12);
    b = (b - c - a) ^ (a << 16);
    c = (c - a - b) ^ (b >> 5);
    a = (a - b - c) ^ (c >> 3);
    b = (b - c - a) ^ (a << 10);
    c = (c - a - b) ^ (b >> 15);
    return static_cast<std::uint32_t>(c);
}

void seedThreadGenerator() {
    const auto clockValue = static_cast<std::int32_t>(std::clock());
    const auto timeValue = static_cast<std::int32_t>(std::time(nullptr));
    srand(mixSeed(clockValue, timeValue, platform::processId()));
}

void srand(std::uint32_t seed) {
    generatorState = seed;
}

int rand() {
    generatorState = generatorState * 214013u + 2531011u;
    // Only bits 16 to 30 of the state are returned, which keeps results in 0..randMax.
    return static_cast<int>((generatorState >> 16) & randMax);
}

}  // namespace ostrel::random
