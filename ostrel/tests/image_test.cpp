/*
 * Tests the integer Image template over the eight L, LA, RGB and RGBA formats at 8 and 16 bits,
 * along with its unmanaged variant. The format table fixes each layout: 16-bit channels are stored
 * high byte first, luminance is read back into all three colour channels, and a missing alpha
 * reads as the maximum value. Other tests pin down how factories choose a format, and show that
 * reads clamp while outside writes are dropped. They also cover how the managed or unmanaged kind
 * carries over to copies, and bilinear sampling. Images too large or of zero size still exist but
 * hold no pixel bytes.
 */
#include <ostrel/image/image.h>
#include <ostrel/image/unmanaged.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using ostrel::Color4;
using ostrel::Color4f;
using ostrel::Image;
using ostrel::ImagePtr;
using ostrel::IntegerPixelFormat;
using ostrel::SuperImage;
using ostrel::UnmanagedImage;
namespace memory = ostrel::memory;

using Bytes = std::vector<std::uint8_t>;

void expectNear(const Color4f& c, const Color4f& expected) {
    EXPECT_NEAR(c.r, expected.r, 1e-6f);
    EXPECT_NEAR(c.g, expected.g, 1e-6f);
    EXPECT_NEAR(c.b, expected.b, 1e-6f);
    EXPECT_NEAR(c.a, expected.a, 1e-6f);
}

// Pixel (1, 0) of a 2 × 1 image of each format: the bytes as stored, the
// Color4 read back, and a Color4 whose integer write stores exactly those bytes.
struct FormatCase {
    std::uint32_t channels;
    std::uint32_t bitDepth;
    IntegerPixelFormat format;
    std::uint32_t pixelSize;
    Bytes bytes;
    Color4 read;
    Color4 written;
};

// 16-bit channels are stored high byte first, so the bytes 0xAB 0xCD read as 0xABCD. L and LA
// formats read luminance into x, y and z, and formats without alpha read it as 255 or 65535.
const FormatCase formatCases[] = {
    {1, 8, IntegerPixelFormat::L8, 1, {200}, {200, 200, 200, 255}, {200, 7, 9, 11}},
    {2, 8, IntegerPixelFormat::LA8, 2, {200, 30}, {200, 200, 200, 30}, {200, 7, 9, 30}},
    {3, 8, IntegerPixelFormat::RGB8, 3, {1, 2, 3}, {1, 2, 3, 255}, {1, 2, 3, 4}},
    {4, 8, IntegerPixelFormat::RGBA8, 4, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    // 8-bit formats keep the low byte of each channel.
    {4,
     8,
     IntegerPixelFormat::RGBA8,
     4,
     {0x34, 0x78, 0xBC, 0xF0},
     {0x34, 0x78, 0xBC, 0xF0},
     {0x1234, 0x5678, 0x9ABC, 0xDEF0}},
    {1, 16, IntegerPixelFormat::L16, 2, {0xAB, 0xCD}, {0xABCD, 0xABCD, 0xABCD, 0xFFFF}, {0xABCD, 1, 2, 3}},
    {2,
     16,
     IntegerPixelFormat::LA16,
     4,
     {0x01, 0x02, 0x03, 0x04},
     {0x0102, 0x0102, 0x0102, 0x0304},
     {0x0102, 1, 2, 0x0304}},
    {3,
     16,
     IntegerPixelFormat::RGB16,
     6,
     {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
     {0x1234, 0x5678, 0x9ABC, 0xFFFF},
     {0x1234, 0x5678, 0x9ABC, 0}},
    {4,
     16,
     IntegerPixelFormat::RGBA16,
     8,
     {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
     {0x1234, 0x5678, 0x9ABC, 0xDEF0},
     {0x1234, 0x5678, 0x9ABC, 0xDEF0}},
};

TEST(Image, EveryFormatReadsItsByteLayout) {
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        // Both image makers must produce the same layout for each format.
        for (auto make : {&ostrel::image::makeImage, &ostrel::unmanaged::makeUnmanagedImage}) {
            ImagePtr<> img = make(2, 1, c.channels, c.bitDepth);
            ASSERT_TRUE(img);
            EXPECT_EQ(img->pixelFormat(), static_cast<std::uint32_t>(c.format));
            EXPECT_EQ(img->channels(), c.channels);
            EXPECT_EQ(img->bitDepth(), c.bitDepth);
            EXPECT_EQ(img->pixelSize(), c.pixelSize);
            ASSERT_EQ(img->data().size(), 2 * c.pixelSize);
            EXPECT_EQ(Bytes(img->data().begin(), img->data().end()), Bytes(2 * c.pixelSize, 0));

            // The bytes go into pixel 1, leaving pixel 0 zeroed, so reading the wrong pixel would
            // show.
            std::copy(c.bytes.begin(), c.bytes.end(), img->data().begin() + c.pixelSize);
            // pixelColor divides each integer channel by the format's maximum value.
            const float max = c.bitDepth == 8 ? 255.0f : 65535.0f;
            expectNear(img->pixelColor(1, 0),
                       {c.read.x / max, c.read.y / max, c.read.z / max, c.read.w / max});
        }
    }
}

template <IntegerPixelFormat F>
void checkIntegerAccess(const FormatCase& c) {
    Image<F> img(2, 1);
    EXPECT_EQ(img.setPixel(c.written, 1, 0), c.written);
    EXPECT_EQ(Bytes(img.data().begin() + c.pixelSize, img.data().end()), c.bytes);
    EXPECT_EQ(img.getPixel(1, 0), c.read);
}

TEST(Image, IntegerPixelAccess) {
    using enum IntegerPixelFormat;
    checkIntegerAccess<L8>(formatCases[0]);
    checkIntegerAccess<LA8>(formatCases[1]);
    checkIntegerAccess<RGB8>(formatCases[2]);
    // The RGBA8 check uses the case with 16-bit inputs, so the low-byte truncation is what gets
    // tested.
    checkIntegerAccess<RGBA8>(formatCases[4]);
    checkIntegerAccess<L16>(formatCases[5]);
    checkIntegerAccess<LA16>(formatCases[6]);
    checkIntegerAccess<RGB16>(formatCases[7]);
    checkIntegerAccess<RGBA16>(formatCases[8]);
}

TEST(Image, ReadsClampAndOutsideWritesAreIgnored) {
    Image<IntegerPixelFormat::L8> img(4, 4);
    // Each pixel stores 10 × y + x, so a read's value names the pixel it came from.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) img.setPixel(Color4(10 * y + x, 0, 0, 0), x, y);
    const Bytes before(img.data().begin(), img.data().end());

    struct Read {
        int x, y, expected;
    };
    // Reads clamp to the edge: (-3,2) reads (0,2) = 20, (9,9) reads (3,3) = 33, (3,-1) reads (3,0)
    // = 3, and (INT_MIN,1) reads (0,1) = 10.
    const Read reads[] = {{-3, 2, 20},
                          {9, 9, 33},
                          {3, -1, 3},
                          {std::numeric_limits<int>::min(), 1, 10},
                          {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 33}};
    for (const Read& r : reads) EXPECT_EQ(img.getPixel(r.x, r.y).x, r.expected) << r.x << "," << r.y;

    const int writes[][2] = {{-1, 0}, {4, 0}, {0, -1}, {0, 4}, {std::numeric_limits<int>::min(), 0}};
    for (const auto& w : writes) {
        // An outside write still returns the colour, but no byte changes.
        EXPECT_EQ(img.setPixel(Color4(99, 99, 99, 99), w[0], w[1]), Color4(99, 99, 99, 99));
        img.setPixelColor({1, 1, 1, 1}, w[0], w[1]);
    }
    EXPECT_EQ(Bytes(img.data().begin(), img.data().end()), before);
}

TEST(Image, SetPixelColorTruncates) {
    Image<IntegerPixelFormat::RGBA8> img(1, 1);
    const Color4f c{0.5f, 0.5f, 0.5f, 1.0f};
    EXPECT_EQ(img.setPixelColor(c, 0, 0), c);
    // 0.5 × 255 = 127.5 is truncated to 127, not rounded.
    EXPECT_EQ(Bytes(img.data().begin(), img.data().end()), (Bytes{127, 127, 127, 255}));
}

TEST(Image, FormatChoice) {
    struct Case {
        std::uint32_t channels, bitDepth;
        int format;  // -1: refused
    };
    // The format index is channels - 1, plus 4 for 16-bit formats. Only a bit depth of 8 selects
    // an 8-bit format: 4, 1 and 32 all give 16-bit ones. Channel counts outside 1 to 4 are
    // refused.
    const Case cases[] = {{1, 8, 0},  {2, 8, 1},  {3, 8, 2},  {4, 8, 3},           {1, 16, 4},
                          {2, 16, 5}, {3, 16, 6}, {4, 16, 7}, {3, 4, 6},           {1, 1, 4},
                          {4, 32, 7}, {0, 8, -1}, {5, 8, -1}, {0xFFFFFFFF, 16, -1}};
    ostrel::ImageFactory managed;
    ostrel::UnmanagedImageFactory unmanaged;
    for (const Case& c : cases) {
        for (ostrel::SuperImageFactory* factory : {static_cast<ostrel::SuperImageFactory*>(&managed),
                                                   static_cast<ostrel::SuperImageFactory*>(&unmanaged)}) {
            ImagePtr<> img = factory->createImage(3, 2, c.channels, c.bitDepth, 7);
            if (c.format < 0) {
                EXPECT_FALSE(img) << c.channels;
                continue;
            }
            ASSERT_TRUE(img) << c.channels << " " << c.bitDepth;
            EXPECT_EQ(img->pixelFormat(), static_cast<std::uint32_t>(c.format));
            // numFrames is only for animated factories: one frame.
            EXPECT_EQ(img->data().size(), 6u * img->pixelSize());
        }
    }
}

TEST(Image, MemoryKindSurvivesDupAndCreateSameFormat) {
    const std::uint64_t start = memory::allocatedMemory;
    {
        ImagePtr<> unmanaged = ostrel::unmanaged::makeUnmanagedImage(3, 3, 3, 16);
        ASSERT_TRUE(unmanaged);
        // An RGB16 pixel is 6 bytes, so at least 3 × 3 × 6 = 54 bytes are counted.
        EXPECT_GE(memory::allocatedMemory - start, 3u * 3 * 6);
        ImagePtr<> copy = unmanaged->dup();
        ImagePtr<> same = unmanaged->createSameFormat(5, 1);
        EXPECT_TRUE(dynamic_cast<UnmanagedImage<IntegerPixelFormat::RGB16>*>(copy.get()));
        EXPECT_TRUE(dynamic_cast<UnmanagedImage<IntegerPixelFormat::RGB16>*>(same.get()));
        EXPECT_EQ(same->width(), 5u);
        EXPECT_EQ(same->data().size(), 5u * 6);

        // Releasing through free() is the unmanaged road.
        copy.release()->free();
        same.release()->free();
    }
    EXPECT_EQ(memory::allocatedMemory, start);

    ImagePtr<> managed = ostrel::image::makeImage(2, 2, 2, 8);
    ImagePtr<> copy = managed->dup();
    ImagePtr<> same = managed->createSameFormat(1, 1);
    EXPECT_FALSE(dynamic_cast<UnmanagedImage<IntegerPixelFormat::LA8>*>(copy.get()));
    EXPECT_TRUE(dynamic_cast<Image<IntegerPixelFormat::LA8>*>(copy.get()));
    EXPECT_TRUE(dynamic_cast<Image<IntegerPixelFormat::LA8>*>(same.get()));
    managed->free();  // does nothing for a managed image
    EXPECT_EQ(managed->width(), 2u);
}

TEST(Image, DupIsIndependent) {
    for (auto make : {&ostrel::image::makeImage, &ostrel::unmanaged::makeUnmanagedImage}) {
        ImagePtr<> source = make(2, 2, 4, 8);
        source->setPixelColor({1, 0, 0, 1}, 1, 1);
        ImagePtr<> copy = source->dup();
        ASSERT_TRUE(copy);
        EXPECT_EQ(Bytes(copy->data().begin(), copy->data().end()),
                  Bytes(source->data().begin(), source->data().end()));
        copy->setPixelColor({0, 1, 0, 1}, 1, 1);
        EXPECT_EQ(source->pixelColor(1, 1), Color4f(1, 0, 0, 1));
        EXPECT_EQ(copy->pixelColor(1, 1), Color4f(0, 1, 0, 1));
    }
}

TEST(Image, SampleBilinear) {
    ImagePtr<> square = ostrel::image::makeImage(2, 2, 1, 8);
    const int values[2][2] = {{0, 100}, {40, 200}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) square->setPixelColor(Color4f::fromColor4(Color4(values[y][x]), 8), x, y);
    const float inf = std::numeric_limits<float>::infinity();

    struct Case {
        float x, y;
        float expected;  // luminance in 0 … 255; NaN: only must not crash
    };
    // (0.5,0.5) averages (0+100+40+200)/4 = 85. (0.25,0) gives 0 + 0.25 × 100 = 25. (-0.5,0) gives
    // 0 - 0.5 × 100 = -50. Huge coordinates clamp to the pixel in the matching corner, so
    // (1e20,-1e20) reads the top-right value, 100.
    const Case cases[] = {
        {0.5f, 0.5f, 85.0f},  // average of the four
        {0.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 200.0f},
        {0.25f, 0.0f, 25.0f},
        {1.5f, 0.0f, 100.0f},  // both reads of the second column clamp to it
        {5.0f, 7.0f, 200.0f},
        {-0.5f, 0.0f, -50.0f},  // negative fraction extrapolates from pixel 0 to 1
        {1e20f, -1e20f, 100.0f},
        {std::nanf(""), 0.0f, std::nanf("")},
        {inf, 0.0f, std::nanf("")},
    };
    for (const Case& c : cases) {
        const Color4f s = ostrel::image::sampleBilinear(*square, c.x, c.y);
        // NaN and infinite coordinates are only sampled; their result is not checked.
        if (std::isnan(c.expected)) continue;
        EXPECT_NEAR(s.r * 255.0f, c.expected, 1e-3f) << c.x << "," << c.y;
        EXPECT_NEAR(s.a, 1.0f, 1e-6f);
    }
}

TEST(Image, Ranges) {
    Image<IntegerPixelFormat::L8> img(3, 2);
    std::vector<int> xs, ys;
    // The ranges run from 0 up to width - 1 and height - 1.
    for (int x : ostrel::image::xRange(img)) xs.push_back(x);
    for (int y : ostrel::image::yRange(img)) ys.push_back(y);
    EXPECT_EQ(xs, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ys, (std::vector<int>{0, 1}));
}

TEST(Image, OversizeDimensionsGetNoData) {
    struct Case {
        std::uint32_t width, height;
        const char* message;
    };
    // Sizes up to 2147483647 are allowed, and the width is checked before the height.
    const Case cases[] = {
        {2147483648u, 1, "Image data is not allocated. Exceeded maximum image width 2147483647\n"},
        {1, 4294967295u, "Image data is not allocated. Exceeded maximum image height 2147483647\n"},
        // Only the first failing check is reported.
        {4294967295u, 4294967295u, "Image data is not allocated. Exceeded maximum image width 2147483647\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Image<IntegerPixelFormat::RGBA8> img(c.width, c.height);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        // The requested size is kept even though no bytes are allocated; reads give zeros and
        // writes are ignored.
        EXPECT_EQ(img.width(), c.width);
        EXPECT_TRUE(img.data().empty());
        EXPECT_EQ(img.getPixel(0, 0), Color4(0, 0, 0, 0));
        img.setPixel(Color4(1, 2, 3, 4), 0, 0);
        EXPECT_EQ(img.pixelColor(5, 5), Color4f(0, 0, 0, 0));

        // Asked of a factory, such an image is refused.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ostrel::unmanaged::makeUnmanagedImage(c.width, c.height, 4, 8));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
}

TEST(Image, ByteCountsThatDoNotFitAreRefused) {
    struct Case {
        bool unmanaged;
        std::uint32_t width, height, channels, bitDepth;
        bool accepted;
    };
    // 40000 × 40000 × 4 is 6.4e9 bytes, more than 32 bits hold. 16 × 16 × 8 bytes is 2048, which
    // is accepted.
    const Case cases[] = {
        // 65536 × 65536 × 4 wraps to 0 in 32 bits.
        {true, 65536, 65536, 4, 8, false},
        {true, 40000, 40000, 4, 8, false},
        {true, 2147483647, 2147483647, 4, 16, false},
        // Beyond 64 bits.
        {false, 2147483647, 2147483647, 4, 16, false},
        {true, 16, 16, 4, 16, true},
    };
    for (const Case& c : cases) {
        ImagePtr<> img =
            c.unmanaged ? ostrel::unmanaged::makeUnmanagedImage(c.width, c.height, c.channels, c.bitDepth)
                        : ostrel::image::makeImage(c.width, c.height, c.channels, c.bitDepth);
        EXPECT_EQ(static_cast<bool>(img), c.accepted) << c.width << "x" << c.height;
    }
    // Made directly, the image exists without pixel bytes and stays safe to use.
    const std::uint64_t start = memory::allocatedMemory;
    auto* direct = memory::New<UnmanagedImage<IntegerPixelFormat::RGBA8>>(65536u, 65536u);
    EXPECT_TRUE(direct->data().empty());
    direct->setPixel(Color4(1, 1, 1, 1), 65535, 65535);
    EXPECT_EQ(direct->getPixel(65535, 65535), Color4(0, 0, 0, 0));
    // With no pixel data, dup returns nothing.
    EXPECT_FALSE(direct->dup());
    direct->free();
    EXPECT_EQ(memory::allocatedMemory, start);
}

TEST(Image, ZeroSizedImagesHaveNoPixels) {
    const std::uint32_t sizes[][2] = {{0, 0}, {0, 5}, {5, 0}};
    for (const auto& s : sizes) {
        // A zero width or height is accepted rather than refused.
        ImagePtr<> img = ostrel::unmanaged::makeUnmanagedImage(s[0], s[1], 3, 8);
        ASSERT_TRUE(img);
        EXPECT_TRUE(img->data().empty());
        EXPECT_EQ(img->pixelColor(0, 0), Color4f(0, 0, 0, 0));
        img->setPixelColor({1, 1, 1, 1}, 0, 0);
        EXPECT_TRUE(ostrel::image::xRange(*img).empty() || ostrel::image::yRange(*img).empty());
        // Sampling an image without pixels returns all zeros.
        const Color4f s0 = ostrel::image::sampleBilinear(*img, 0.5f, 0.5f);
        EXPECT_EQ(s0, Color4f(0, 0, 0, 0));
        ImagePtr<> copy = img->dup();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->width(), s[0]);
    }
}

TEST(Image, AllocateDataZeroesThePixels) {
    Image<IntegerPixelFormat::LA16> img(2, 2);
    img.setPixel(Color4(5, 5, 5, 5), 1, 1);
    // allocateData replaces the pixel bytes with 2 × 2 × 4 = 16 zero bytes, discarding the earlier
    // write.
    img.allocateData();
    EXPECT_EQ(Bytes(img.data().begin(), img.data().end()), Bytes(16, 0));
}

}  // namespace
