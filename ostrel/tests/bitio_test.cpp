/*
 * Tests the bit helpers (nibble access and single-bit get and set, with indices taken modulo 32)
 * and the random module: its seed mixing, its generator's first outputs and its per-thread state.
 */
#include <ostrel/core/bitio.h>
#include <ostrel/core/random.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

using namespace ostrel;

TEST(BitIO, Nibbles) {
    EXPECT_EQ(bitio::hiNibble(0xAB), 0xA);
    EXPECT_EQ(bitio::loNibble(0xAB), 0xB);
    EXPECT_EQ(bitio::hiNibble(0x0F), 0x0);
    EXPECT_EQ(bitio::loNibble(0xF0), 0x0);
}

TEST(BitIO, GetBit) {
    struct Case {
        std::uint32_t value;
        std::uint32_t index;
        bool byte;
        std::uint32_t expected;
    };
    // The byte overload reads index 8 as 0 but index 32 as bit 0, so its index also wraps modulo
    // 32, not modulo 8.
    const Case cases[] = {
        {0x80, 7, true, 1},          {0x80, 6, true, 0},
        {1, 33, false, 0},           {2, 33, false, 1},  // index taken modulo 32
        {0x80000000u, 31, false, 1}, {0x80000000u, 63, false, 1},
        {0xFF, 8, true, 0},          {0x01, 32, true, 1},
    };
    for (const Case& c : cases) {
        const std::uint32_t got = c.byte ? bitio::getBit(static_cast<std::uint8_t>(c.value), c.index)
                                         : bitio::getBit(c.value, c.index);
        EXPECT_EQ(got, c.expected) << "value " << c.value << " bit " << c.index;
    }
}

TEST(BitIO, SetBit) {
    struct Case {
        std::uint32_t value;
        std::uint32_t index;
        bool flag;
        std::uint32_t expected;
    };
    // Index 40 wraps to 8, so clearing it turns 0xFFFFFFFF into 0xFFFFFEFF.
    const Case cases[] = {
        {0xFF, 0, false, 0xFE},
        {0, 31, true, 0x80000000u},
        {0x80000000u, 31, true, 0x80000000u},
        {0, 32, true, 1},  // index modulo 32, never an undefined shift
        {0xFFFFFFFFu, 40, false, 0xFFFFFEFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitio::setBit(c.value, c.index, c.flag), c.expected) << c.value << " bit " << c.index;
}

TEST(RandomSeeding, MixMatchesReferenceValues) {
    // Reference values computed independently with arbitrary-precision integers
    // reduced modulo 2^64; negative inputs are sign-extended.
    struct Case {
        std::int32_t clock;
        std::int32_t time;
        std::uint32_t pid;
        std::uint32_t expected;
    };
    // All-zero inputs must mix to zero.
    const Case cases[] = {
        {0, 0, 0, 0x0},
        {1000, 1700000000, 4242, 0x8fe97686u},
        {-1, -2, 0xFFFFFFFFu, 0xeb66f031u},
        {123456, -5, 1, 0x63b6f6ceu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(random::mixSeed(c.clock, c.time, c.pid), c.expected)
            << c.clock << " " << c.time << " " << c.pid;
}

TEST(RandomSeeding, GeneratorStepMatchesTheClassicSequence) {
    // Seeding with 1 fixes the first three outputs, so any change to the generator step shows
    // here.
    random::srand(1);
    EXPECT_EQ(random::rand(), 41);
    EXPECT_EQ(random::rand(), 18467);
    EXPECT_EQ(random::rand(), 6334);
}

TEST(RandomSeeding, EachThreadHasItsOwnGenerator) {
    random::srand(1);
    std::vector<int> other;
    // The other thread seeds and draws on its own generator; other is read only after join.
    std::thread t([&] {
        random::srand(12345);
        for (int i = 0; i < 3; ++i) other.push_back(random::rand());
    });
    t.join();
    // The other thread's seeding and draws left this thread's sequence alone.
    EXPECT_EQ(random::rand(), 41);
    // Reseeding this thread with 12345 reproduces the other thread's draws, so the same seed gives
    // the same sequence in any thread.
    random::srand(12345);
    for (int v : other) EXPECT_EQ(random::rand(), v);
}
