/*
 * Gives each thread one Mersenne Twister, seeded on its first use from eight random_device
 * outputs, which tests can restart from a single 32-bit seed.
 */
#include "random_source.h"

namespace duomerge {

namespace {

std::mt19937 makeEntropySeeded() {
    std::random_device entropy;
    std::seed_seq seed{entropy(), entropy(), entropy(), entropy(),
                       entropy(), entropy(), entropy(), entropy()};
    return std::mt19937(seed);
}

}  // namespace

std::mt19937& randomGenerator() {
    thread_local std::mt19937 generator = makeEntropySeeded();
    return generator;
}

void seedRandomGenerator(std::uint32_t seed) {
    randomGenerator().seed(seed);
}

}  // namespace duomerge
