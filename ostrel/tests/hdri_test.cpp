/*
 * Tests HDRImage, which stores each pixel as four floats in 16 bytes, and its unmanaged variant.
 * Both factories report the same format and return zeroed pixels. Coordinates are clamped on reads
 * and writes, and colours are stored exactly as given. dup and createSameFormat keep the concrete
 * class. Unmanaged allocations are counted in memory::allocatedMemory and are returned by free().
 * Sizes whose byte count does not fit are refused by the factories, and images made directly with
 * such sizes get no pixel data.
 */
#include <ostrel/image/hdri.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using ostrel::Color4f;
using ostrel::HDRImage;
using ostrel::ImagePtr;
using ostrel::SuperHDRImage;
using ostrel::UnmanagedHDRImage;
namespace memory = ostrel::memory;

// Compares bytes so that NaN, -0 and infinity are checked exactly as stored, which operator==
// could not do.
bool sameBits(const Color4f& a, const Color4f& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(HDRImage, ReportsItsFormat) {
    ostrel::HDRImageFactory managed;
    ostrel::UnmanagedHDRImageFactory unmanaged;
    for (ostrel::SuperHDRImageFactory* factory : {static_cast<ostrel::SuperHDRImageFactory*>(&managed),
                                                  static_cast<ostrel::SuperHDRImageFactory*>(&unmanaged)}) {
        // 3 × 2 pixels × 16 bytes gives 96 zero bytes.
        ImagePtr<SuperHDRImage> img = factory->createImage(3, 2);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelFormat(), 8u);
        EXPECT_EQ(img->bitDepth(), 32u);
        EXPECT_EQ(img->channels(), 4u);
        EXPECT_EQ(img->pixelSize(), 16u);
        EXPECT_EQ(img->data().size(), 3u * 2 * 16);
        EXPECT_EQ(std::vector<std::uint8_t>(img->data().begin(), img->data().end()),
                  std::vector<std::uint8_t>(96, 0));
    }
}

TEST(HDRImage, CoordinatesClampForReadsAndWrites) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int writeX, writeY;
        Color4f color;
        int storedX, storedY;  // where the write lands
    };
    // Coordinates clamp into 0 to 3: 10 becomes 3, -1 becomes 0, INT_MIN becomes 0 and INT_MAX
    // becomes 3. Out-of-range floats, NaN and infinity are written unchanged.
    const Case cases[] = {
        {10, 0, {2.5f, 0.0f, -1.0f, 1.0f}, 3, 0},
        {-1, -1, {1e30f, -0.0f, inf, 0.5f}, 0, 0},
        {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), {nan, 1, 2, 3}, 0, 3},
        {2, 1, {0.25f, 0.5f, 0.75f, 1.0f}, 2, 1},
    };
    for (const Case& c : cases) {
        HDRImage img(4, 4);
        // setPixelColor returns the colour it was given.
        EXPECT_TRUE(sameBits(img.setPixelColor(c.color, c.writeX, c.writeY), c.color));
        // Stored unclamped in machine byte order at the clamped position.
        Color4f stored;
        // Pixel (x, y) of a 4-wide image starts at byte (y × 4 + x) × 16.
        std::memcpy(&stored, img.data().data() + (c.storedY * 4 + c.storedX) * 16, 16);
        EXPECT_TRUE(sameBits(stored, c.color)) << c.writeX << "," << c.writeY;
        EXPECT_TRUE(sameBits(img.pixelColor(c.storedX, c.storedY), c.color));
        EXPECT_TRUE(sameBits(img.pixelColor(c.writeX, c.writeY), c.color));
    }
}

TEST(HDRImage, DupKeepsClassAndBytes) {
    // The counter must return to start once the unmanaged images in the block are gone.
    const std::uint64_t start = memory::allocatedMemory;
    {
        ImagePtr<SuperHDRImage> source = ostrel::UnmanagedHDRImageFactory().createImage(2, 2);
        source->setPixelColor({1.5f, 2, 3, 4}, 1, 0);
        ImagePtr<> copy = source->dup();
        ASSERT_TRUE(copy);
        EXPECT_TRUE(dynamic_cast<UnmanagedHDRImage*>(copy.get()));
        EXPECT_EQ(std::vector<std::uint8_t>(copy->data().begin(), copy->data().end()),
                  std::vector<std::uint8_t>(source->data().begin(), source->data().end()));
        // Writing to the copy must leave the source unchanged.
        copy->setPixelColor({0, 0, 0, 0}, 1, 0);
        EXPECT_EQ(source->pixelColor(1, 0), Color4f(1.5f, 2, 3, 4));

        ImagePtr<> same = source->createSameFormat(5, 1);
        EXPECT_TRUE(dynamic_cast<UnmanagedHDRImage*>(same.get()));
        // 5 × 1 pixels × 16 bytes gives 80.
        EXPECT_EQ(same->data().size(), 80u);
        same.release()->free();
    }
    EXPECT_EQ(memory::allocatedMemory, start);

    HDRImage managed(1, 1);
    ImagePtr<> copy = managed.dup();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(dynamic_cast<HDRImage*>(copy.get()));
    EXPECT_FALSE(dynamic_cast<UnmanagedHDRImage*>(copy.get()));
}

TEST(HDRImage, SizesWithoutPixels) {
    struct Case {
        bool unmanaged;
        std::uint32_t width, height;
        bool refused;
    };
    // A width or height of 0 is accepted and gives an image with no bytes. 16384 × 16384 × 16
    // equals 2^32 bytes, which also wraps to 0 in 32 bits.
    const Case cases[] = {
        {false, 0, 4, false},
        {true, 4, 0, false},
        // 65536 × 65536 wraps to 0 in 32 bits; the product × 16 overflows 64
        // bits for the largest sizes.
        {true, 65536, 65536, true},
        {true, 16384, 16384, true},
        {false, 4294967295u, 4294967295u, true},
    };
    for (const Case& c : cases) {
        ImagePtr<SuperHDRImage> img = c.unmanaged
                                          ? ostrel::UnmanagedHDRImageFactory().createImage(c.width, c.height)
                                          : ostrel::HDRImageFactory().createImage(c.width, c.height);
        EXPECT_EQ(!img, c.refused) << c.width << "x" << c.height;
        if (img) {
            EXPECT_TRUE(img->data().empty());
            // With no pixel bytes, reads return zeros and writes are ignored.
            EXPECT_EQ(img->pixelColor(0, 0), Color4f(0, 0, 0, 0));
            img->setPixelColor({1, 1, 1, 1}, 0, 0);
        }
    }
    const std::uint64_t start = memory::allocatedMemory;
    // Made without a factory, even an oversized image exists, has empty data and can be freed
    // without changing the counter.
    auto* direct = memory::New<UnmanagedHDRImage>(65536u, 65536u);
    EXPECT_TRUE(direct->data().empty());
    direct->setPixelColor({1, 1, 1, 1}, 70000, 70000);
    EXPECT_EQ(direct->pixelColor(65535, 65535), Color4f(0, 0, 0, 0));
    direct->free();
    EXPECT_EQ(memory::allocatedMemory, start);
}

TEST(HDRImage, SampledLikeAnyImage) {
    HDRImage img(2, 1);
    img.setPixelColor({0, 0, 0, 0}, 0, 0);
    img.setPixelColor({4, 2, -2, 1}, 1, 0);
    // Halfway between (0,0,0,0) and (4,2,-2,1) comes out as the plain average, including the
    // negative channel.
    EXPECT_EQ(ostrel::image::sampleBilinear(img, 0.5f, 0.0f), Color4f(2, 1, -1, 0.5f));
}

}  // namespace
