#include "random_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace duomerge {
namespace {

// Hands out a fixed list of 32-bit outputs and counts how many were taken.
struct ScriptedSource {
    std::vector<std::uint32_t> outputs;
    std::size_t taken = 0;
    std::uint32_t operator()() { return outputs.at(taken++); }
};

TEST(RandomSourceTest, WeightedChoiceSplitsNinetyTenAtTheExactOutput) {
    struct Case {
        std::uint32_t r;
        std::size_t expected;
    };
    const Case cases[] = {
        {0u, 0},
        {3865470565u, 0},  // point just below 90
        {3865470566u, 1},  // point just above 90
        {4294967295u, 1},  // the largest output stays below the total
    };
    for (const Case& c : cases) {
        ScriptedSource source{{c.r}};
        EXPECT_EQ(weightedChoice(source, {90.0, 10.0}), c.expected) << "r = " << c.r;
        EXPECT_EQ(source.taken, 1u);
    }
}

TEST(RandomSourceTest, UniformIndexRejectsTheIncompleteTopBlock) {
    struct Case {
        std::uint32_t n;
        std::vector<std::uint32_t> outputs;
        std::uint32_t expected;
        std::size_t draws;
    };
    const Case cases[] = {
        {3, {4294967294u}, 2, 1},                            // last output of the last full block
        {3, {4294967295u, 7u}, 1, 2},                        // 2^32 - 1 starts a block of one: drawn again
        {16, {4294967295u}, 15, 1},                          // 16 divides 2^32: nothing is rejected
        {6, {4294967292u, 4294967295u, 4294967291u}, 5, 3},  // 2^32 mod 6 = 4: top four cut
        {1, {4294967295u}, 0, 1},
        {7, {0u}, 0, 1},
    };
    for (const Case& c : cases) {
        ScriptedSource source{c.outputs};
        EXPECT_EQ(uniformIndex(source, c.n), c.expected) << "n = " << c.n;
        EXPECT_EQ(source.taken, c.draws) << "n = " << c.n;
    }
}

TEST(RandomSourceTest, SeedingReplaysTheStandardSequence) {
    seedRandomGenerator(5489u);
    // The 10000th output of a default-seeded MT19937, fixed by the C++ standard.
    randomGenerator().discard(9999);
    EXPECT_EQ(randomGenerator()(), 4123659995u);

    seedRandomGenerator(42u);
    const std::uint32_t first = static_cast<std::uint32_t>(randomGenerator()());
    seedRandomGenerator(42u);
    EXPECT_EQ(static_cast<std::uint32_t>(randomGenerator()()), first);
}

TEST(RandomSourceTest, EachThreadHasItsOwnGenerator) {
    seedRandomGenerator(7u);
    const std::mt19937 seeded = randomGenerator();

    std::mt19937* otherAddress = nullptr;
    bool otherStartsLikeSeeded = true;
    std::thread other([&] {
        otherAddress = &randomGenerator();
        otherStartsLikeSeeded = randomGenerator() == seeded;
        randomGenerator().discard(100);
    });
    other.join();

    EXPECT_NE(otherAddress, &randomGenerator());
    EXPECT_FALSE(otherStartsLikeSeeded);       // seeded from entropy, not from this thread
    EXPECT_TRUE(randomGenerator() == seeded);  // untouched by the other thread's draws
}

}  // namespace
}  // namespace duomerge
