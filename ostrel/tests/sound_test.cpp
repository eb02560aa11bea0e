/*
 * Checks the sample conversions and the GenericSound container. It covers how one sample's bytes
 * map to a float near [-1, 1] and back, how duration, rate, channels and format fix a sound's
 * size, and how interleaved frames are addressed. Reads and writes that fall outside the data,
 * come through inconsistent fields or use an unknown format answer NaN or change nothing, and
 * never touch bytes past the data. Copies, same-format sounds and factory products keep the class
 * that decides which allocator holds their bytes.
 */
#include <ostrel/audio/sound.h>

#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "support/held.h"

using namespace ostrel;

namespace {

using ostrel::testing::Held;

using Bytes = std::vector<std::uint8_t>;
// A format value the library treats as unknown in these tests: reads give NaN, writes change
// nothing, and its bit depth and sample size are 0.
constexpr auto unknownFormat = static_cast<SampleFormat>(7);
// Marks "expect any NaN"; the loops check it with isnan because NaN never compares equal.
const float nan = std::numeric_limits<float>::quiet_NaN();

// Signed formats divide by the largest positive value, so S8 0x80 gives -128/127, slightly below
// -1. Unsigned formats map v to v/max*2-1, so U8 0x80 gives 128/255*2-1. Multi-byte samples are
// little-endian: {0x00, 0x40} is 0x4000 = 16384.
TEST(AudioConversion, SampleToFloat) {
    const struct {
        SampleFormat format;
        Bytes bytes;
        float expected;
    } cases[] = {
        {SampleFormat::S8, {0x80}, -128.0f / 127.0f},
        {SampleFormat::S8, {0x7F}, 1.0f},
        {SampleFormat::S8, {0xFF}, -1.0f / 127.0f},
        {SampleFormat::S16, {0x01, 0x80}, -1.0f},  // little-endian -32767
        {SampleFormat::S16, {0x00, 0x80}, -32768.0f / 32767.0f},
        {SampleFormat::S16, {0x00, 0x40}, 16384.0f / 32767.0f},
        {SampleFormat::U8, {0xFF}, 1.0f},
        {SampleFormat::U8, {0x00}, -1.0f},
        {SampleFormat::U8, {0x80}, 128.0f / 255.0f * 2.0f - 1.0f},
        {SampleFormat::U16, {0xFF, 0xFF}, 1.0f},
        {SampleFormat::U16, {0x00, 0x80}, 32768.0f / 65535.0f * 2.0f - 1.0f},
        {unknownFormat, {0x00, 0x00}, nan},
        {SampleFormat::S16, {0x00}, nan},  // too few bytes
        {SampleFormat::U8, {}, nan},
    };
    // A case with fewer bytes than the format needs, or with an unknown format, must give NaN
    // rather than read past the buffer.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        const float got = audio::sampleToFloat(c.bytes, c.format);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << got;
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
}

// Writes scale the value and truncate toward zero: U8 0.0 is (0+1)/2*255 = 127.5, stored as 0x7F,
// and S16 0.5 is 16383.5, stored as 0x3FFF (FF 3F in little-endian). Values out of range are not
// clamped to the sample range: S16 1.01 gives 33094 = 0x8146, which wraps. 1e30 first saturates at
// the int maximum, whose low 16 bits are FF FF, and -1e30 saturates at the int minimum, whose low
// byte is 00. NaN writes 0.
TEST(AudioConversion, FloatToSampleTruncatesAndWraps) {
    const struct {
        SampleFormat format;
        float x;
        Bytes expected;  // from a buffer of 0xAA bytes
    } cases[] = {
        {SampleFormat::U8, 1.0f, {0xFF, 0xAA}},
        {SampleFormat::U8, -1.0f, {0x00, 0xAA}},
        {SampleFormat::U8, 0.0f, {0x7F, 0xAA}},  // 127.5 truncated
        {SampleFormat::S8, 1.0f, {0x7F, 0xAA}},
        {SampleFormat::S8, -0.999f, {0x82, 0xAA}},  // -126.87 toward zero: -126
        {SampleFormat::S16, 0.5f, {0xFF, 0x3F}},    // 16383.5 truncated
        {SampleFormat::S16, -1.0f, {0x01, 0x80}},
        {SampleFormat::S16, 1.01f, {0x46, 0x81}},  // 33094 does not fit: not clamped, it wraps
        {SampleFormat::U16, 1.0f, {0xFF, 0xFF}},
        {SampleFormat::U16, 0.0f, {0xFF, 0x7F}},
        {SampleFormat::S16, nan, {0x00, 0x00}},
        {SampleFormat::S16, 1e30f, {0xFF, 0xFF}},  // saturates at the int range, then wraps
        {SampleFormat::S8, -1e30f, {0x00, 0xAA}},
        {unknownFormat, 0.5f, {0xAA, 0xAA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.format) << " " << c.x);
        // The two 0xAA bytes show how many bytes a format writes: 8-bit formats leave the second
        // one and an unknown format leaves both.
        Bytes bytes{0xAA, 0xAA};
        audio::floatToSample(bytes, c.format, c.x);
        EXPECT_EQ(bytes, c.expected);
    }
    // A buffer shorter than the 2 bytes of S16 is left untouched, not written past.
    Bytes one{0xAA};
    audio::floatToSample(one, SampleFormat::S16, 0.5f);
    EXPECT_EQ(one, Bytes{0xAA});
}

// The frame count is duration times rate: 0.5 s at 3 Hz is 1.5 frames and gives 2. sampleSize is
// channels times bytes per sample (3 × 2 = 6 for U16), and the data is frames × sampleSize bytes
// (2 × 6 = 12). Zero, negative and NaN durations give no frames. The unknown format keeps its 10
// frames but gets 0 bytes.
TEST(GenericSound, SizesFromDurationAndRate) {
    const struct {
        double duration;
        std::uint32_t rate;
        std::uint32_t channels;
        SampleFormat format;
        std::uint64_t frames;
        std::uint32_t bitDepth;
        std::uint32_t sampleSize;
        std::size_t bytes;
    } cases[] = {
        {1.0, 44100, 2, SampleFormat::S16, 44100, 16, 4, 176400},
        {0.5, 3, 1, SampleFormat::U8, 2, 8, 1, 2},
        {0.5, 3, 3, SampleFormat::U16, 2, 16, 6, 12},
        {0.0, 48000, 2, SampleFormat::S8, 0, 8, 2, 0},
        {-1.0, 48000, 2, SampleFormat::S8, 0, 8, 2, 0},
        {static_cast<double>(nan), 48000, 2, SampleFormat::S8, 0, 8, 2, 0},
        {1.0, 10, 2, unknownFormat, 10, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.duration << " s at " << c.rate);
        GenericSound sound(c.duration, c.rate, c.channels, c.format);
        EXPECT_EQ(sound.size(), c.frames);
        EXPECT_EQ(sound.bitDepth(), c.bitDepth);
        EXPECT_EQ(sound.sampleSize(), c.sampleSize);
        EXPECT_EQ(sound.data().size(), c.bytes);
        EXPECT_EQ(sound.channels(), c.channels);
        EXPECT_EQ(sound.sampleRate(), c.rate);
        EXPECT_EQ(sound.sampleFormat(), c.format);
        // New sample data starts zeroed.
        for (std::uint8_t b : sound.data()) ASSERT_EQ(b, 0);
    }
    // A duration whose byte count cannot be allocated throws bad_alloc: infinity, and 1e300 s at
    // 48 kHz.
    EXPECT_THROW(GenericSound(std::numeric_limits<double>::infinity(), 1, 1, SampleFormat::S8),
                 std::bad_alloc);
    EXPECT_THROW(GenericSound(1e300, 48000, 2, SampleFormat::S16), std::bad_alloc);
}

TEST(GenericSound, SamplesInterleaveAndStayInside) {
    // Samples interleave by frame. The byte offset of (channel, frame) is (frame × channels +
    // channel) × bytes per sample, so channel 1 of frame 2 starts at (2 × 2 + 1) × 2 = byte 10.
    GenericSound sound(1.0, 4, 2, SampleFormat::S16);  // 4 frames of 2 channels
    // setSample takes the channel and then the frame. It returns the value it was given, even
    // when, as below, it writes nothing.
    EXPECT_EQ(sound.setSample(1, 2, 0.5f), 0.5f);
    const Bytes expected{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x3F, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(sound.data().begin(), sound.data().end()), expected);
    // Reads back the truncated 16383, not 16383.5.
    EXPECT_EQ(sound.getSample(1, 2), 16383.0f / 32767.0f);
    EXPECT_EQ(sound.getSample(0, 2), 0.0f);

    const struct {
        std::uint32_t channel;
        std::uint64_t frame;
    } outside[] = {{2, 0}, {0, 4}, {0, ~std::uint64_t{0}}, {~std::uint32_t{0}, 0}};
    for (const auto& o : outside) {
        SCOPED_TRACE(::testing::Message() << o.channel << ", " << o.frame);
        EXPECT_TRUE(std::isnan(sound.getSample(o.channel, o.frame)));
        EXPECT_EQ(sound.setSample(o.channel, o.frame, 1.0f), 1.0f);
        // Every refused write leaves the data exactly as it was.
        EXPECT_EQ(Bytes(sound.data().begin(), sound.data().end()), expected);
    }
}

// Fields that disagree with the data never reach past it.
TEST(GenericSound, FieldsThatDisagreeWithTheData) {
    // fromFields takes the data size, frame count, duration, channels, rate, bit depth and format.
    // It keeps the given data size even when the frames, channels or bit depth claim more than
    // those bytes hold.
    const struct {
        std::uint64_t dataSize;
        std::uint64_t frames;
        std::uint32_t channels;
        std::uint32_t bitDepth;
        SampleFormat format;
    } cases[] = {
        {3, 100, 1, 16, SampleFormat::S16},  // fewer bytes than frames
        {8, 4, 2, 8, SampleFormat::S16},     // bit depth says 8, the format reads 2 bytes
        {0, ~std::uint64_t{0}, ~std::uint32_t{0}, 16, SampleFormat::U16},
    };
    for (const auto& c : cases) {
        Held<GenericSound> sound(
            GenericSound::fromFields(c.dataSize, c.frames, 1.0, c.channels, 8000, c.bitDepth, c.format));
        ASSERT_EQ(sound->data().size(), c.dataSize);
        // roundTrip is what 0.25 becomes once stored and read in this format (8191/32767 for S16),
        // so any write that lands must read back as exactly that.
        Bytes stored(2);
        audio::floatToSample(stored, c.format, 0.25f);
        const float roundTrip = audio::sampleToFloat(stored, c.format);
        // The frames and channels tried include the last ones the fields claim. In the all-ones
        // case these lie far past the empty data.
        for (std::uint64_t frame : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3}, c.frames - 1}) {
            for (std::uint32_t channel : {0u, 1u, c.channels - 1}) {
                sound->setSample(channel, frame, 0.25f);
                const float x = sound->getSample(channel, frame);
                // Each access is either refused with NaN or lands whole inside the data. Reads use
                // the format's sample size, not the bit depth field.
                EXPECT_TRUE(std::isnan(x) || x == roundTrip) << x;
            }
        }
    }
    // The last whole sample in three bytes is frame 0; frame 1 would need bytes 2..3.
    Held<GenericSound> short16(GenericSound::fromFields(3, 100, 1.0, 1, 8000, 16, SampleFormat::S16));
    short16->setSample(0, 1, 0.5f);
    EXPECT_TRUE(std::isnan(short16->getSample(0, 1)));
    // The refused write did not write half a sample into byte 2.
    EXPECT_EQ(short16->data()[2], 0);
    short16->setSample(0, 0, -1.0f);
    EXPECT_EQ(short16->getSample(0, 0), -1.0f);
}

// readBytes copies from the start of the data into the buffer, up to the buffer's size, and
// returns the count; the rest of the buffer keeps its bytes. Repeated calls give the same bytes,
// so the call moves no position. The U8 samples -1, 0 and 1 are stored as 0x00, 0x7F and 0xFF.
TEST(GenericSound, ReadBytesCopiesWithoutMoving) {
    GenericSound sound(1.0, 3, 1, SampleFormat::U8);
    sound.setSample(0, 0, -1.0f);
    sound.setSample(0, 1, 0.0f);
    sound.setSample(0, 2, 1.0f);
    const struct {
        std::size_t buffer;
        Bytes expected;
    } cases[] = {{8, {0x00, 0x7F, 0xFF}}, {3, {0x00, 0x7F, 0xFF}}, {2, {0x00, 0x7F}}, {0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffer);
        Bytes buffer(c.buffer, 0xAA);
        ASSERT_EQ(sound.readBytes(buffer), c.expected.size());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.expected.size())),
                  c.expected);
        for (std::size_t i = c.expected.size(); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAA);
    }
    // After reset, a full read still gives the same three bytes.
    sound.reset();
    Bytes again(3);
    EXPECT_EQ(sound.readBytes(again), 3u);
    EXPECT_EQ(again, (Bytes{0x00, 0x7F, 0xFF}));
}

// Copies and new sounds keep their class (and so where their bytes come from),
// the fields and independent data.
TEST(GenericSound, CopiesAndFactoriesKeepTheClass) {
    // Checks a made sound's class, fields and data size. dynamic_cast to UnmanagedGenericSound
    // tells the two classes apart.
    const auto check = [](Sound* made, bool unmanaged, const GenericSound::Fields& f, std::size_t bytes) {
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(dynamic_cast<UnmanagedGenericSound*>(made) != nullptr, unmanaged);
        EXPECT_EQ(made->size(), f.size);
        EXPECT_EQ(made->duration(), f.duration);
        EXPECT_EQ(made->channels(), f.channels);
        EXPECT_EQ(made->sampleRate(), f.sampleRate);
        EXPECT_EQ(made->bitDepth(), f.bitDepth);
        EXPECT_EQ(made->sampleFormat(), f.format);
        EXPECT_EQ(made->data().size(), bytes);
    };
    for (const bool unmanaged : {false, true}) {
        SCOPED_TRACE(unmanaged ? "library allocator" : "general heap");
        // The counter covers the library allocator. 0.5 s at 8 Hz is 4 frames of 2 U16 channels: 4
        // × 2 × 2 = 16 bytes.
        const std::uint64_t before = memory::allocatedMemory.load();
        Held<GenericSound> original(unmanaged
                                        ? memory::New<UnmanagedGenericSound>(0.5, 8, 2, SampleFormat::U16)
                                        : memory::New<GenericSound>(0.5, 8, 2, SampleFormat::U16));
        // Only the library allocator counts the 16 sample bytes.
        EXPECT_GE(memory::allocatedMemory.load() - before, unmanaged ? 16u : 0u);
        original->setSample(1, 3, 1.0f);
        // The fields are size, duration, channels, sample rate, bit depth and format, in the order
        // check reads them.
        const GenericSound::Fields f{4, 0.5, 2, 8, 16, SampleFormat::U16};

        // dup copies the data: writing -1 into the copy leaves the original's 1 in place.
        Held<Sound> copy(original->dup());
        check(copy.get(), unmanaged, f, 16);
        EXPECT_EQ(copy->getSample(1, 3), 1.0f);
        copy->setSample(1, 3, -1.0f);
        EXPECT_EQ(original->getSample(1, 3), 1.0f);

        // createSameFormat takes channels and duration and keeps the rate and format. 0.25 s at 8
        // Hz is 2 frames, and 2 × 3 channels × 2 bytes = 12 zeroed bytes.
        Held<Sound> same(original->createSameFormat(3, 0.25));
        check(same.get(), unmanaged, {2, 0.25, 3, 8, 16, SampleFormat::U16}, 12);
        for (std::uint8_t b : same->data()) EXPECT_EQ(b, 0);

        Held<GenericSound> fromSound(unmanaged ? UnmanagedGenericSound::fromSound(*original)
                                               : GenericSound::fromSound(*original));
        check(fromSound.get(), unmanaged, f, 16);
        EXPECT_EQ(fromSound->getSample(1, 3), 1.0f);

        DefaultGenericSoundFactory general;
        UnmanagedGenericSoundFactory library;
        // Both factories are called through the common GenericSoundFactory reference, so only the
        // dynamic class decides the product.
        GenericSoundFactory& factory = unmanaged ? static_cast<GenericSoundFactory&>(library) : general;
        // The arguments are data size, frames, duration, channels, sample rate, bit depth and
        // format: 10 bytes hold 5 one-channel S16 frames.
        Held<GenericSound> made(factory.createSound(10, 5, 2.5, 1, 2, 16, SampleFormat::S16));
        check(made.get(), unmanaged, {5, 2.5, 1, 2, 16, SampleFormat::S16}, 10);
    }
}

TEST(GenericSound, AllocateReplacesTheData) {
    for (const bool unmanaged : {false, true}) {
        Held<GenericSound> sound(unmanaged ? memory::New<UnmanagedGenericSound>(1.0, 4, 1, SampleFormat::S8)
                                           : memory::New<GenericSound>(1.0, 4, 1, SampleFormat::S8));
        sound->setSample(0, 0, 1.0f);
        // allocate replaces the data with the given number of zero bytes, so the sample written
        // before is lost.
        sound->allocate(6);
        ASSERT_EQ(sound->data().size(), 6u);
        for (std::uint8_t b : sound->data()) EXPECT_EQ(b, 0);
        sound->allocate(0);
        EXPECT_TRUE(sound->data().empty());
        // With no bytes left, frame 0 is outside the data.
        EXPECT_TRUE(std::isnan(sound->getSample(0, 0)));
    }
}

}  // namespace
