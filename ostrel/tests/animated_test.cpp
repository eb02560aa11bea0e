/*
 * Exercises the animated image types through a managed and an unmanaged factory, running each
 * parameterised test once with each. The tests check that frames lie in one block, one frame size
 * apart, and that frame indices clamp to the last frame. They check that pixel access reaches only
 * the current frame, that dup and createSameFormat keep frame count, format and memory kind, and
 * which sizes the factories refuse. A frame is width × height × channels × bytes per channel, so
 * the default 2 × 2 RGBA8 image has 16-byte frames.
 */
#include <ostrel/image/animated.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ostrel::AnimatedImage;
using ostrel::Color4;
using ostrel::Color4f;
using ostrel::ImagePtr;
using ostrel::IntegerPixelFormat;
using ostrel::SuperAnimatedImage;
using ostrel::SuperImage;
using ostrel::UnmanagedAnimatedImage;
namespace memory = ostrel::memory;

using Bytes = std::vector<std::uint8_t>;

// data() spans only the current frame, so this switches to the wanted frame, copies its bytes and
// switches back. Restoring the index matters because the tests keep writing through the image's
// current frame afterwards.
Bytes frameBytes(SuperAnimatedImage& img, std::uint32_t frame) {
    const std::uint32_t keep = img.currentFrame();
    img.setCurrentFrame(frame);
    const std::span<std::uint8_t> d = img.data();
    Bytes bytes(d.begin(), d.end());
    img.setCurrentFrame(keep);
    return bytes;
}

SuperAnimatedImage& animated(const ImagePtr<>& img) {
    // A reference dynamic_cast throws std::bad_cast instead of yielding null, so an image of any
    // other type fails the test at once.
    return dynamic_cast<SuperAnimatedImage&>(*img);
}

class AnimatedImageTest : public testing::TestWithParam<bool> {
protected:
    // A 2 × 2 RGBA8 image of 3 frames from the managed or the unmanaged factory.
    ImagePtr<> make(std::uint32_t channels = 4, std::uint32_t bitDepth = 8, std::uint32_t frames = 3) {
        if (GetParam())
            return ostrel::UnmanagedAnimatedImageFactory().createImage(2, 2, channels, bitDepth, frames);
        return ostrel::AnimatedImageFactory().createImage(2, 2, channels, bitDepth, frames);
    }
};

TEST_P(AnimatedImageTest, FramesShareOneBlock) {
    ImagePtr<> img = make();
    ASSERT_TRUE(img);
    SuperAnimatedImage& a = animated(img);
    EXPECT_EQ(a.frameSize(), 16u);
    EXPECT_EQ(a.numFrames(), 3u);
    EXPECT_EQ(a.currentFrame(), 0u);
    std::uint8_t* base = a.data().data();
    for (std::uint32_t f = 0; f < 3; ++f) {
        a.setCurrentFrame(f);
        // Frame f starts 16 · f bytes after frame 0, e.g. frame 2 at base + 32, so the frames form
        // one contiguous block.
        EXPECT_EQ(a.data().data(), base + 16 * f);
        EXPECT_EQ(a.data().size(), 16u);
        EXPECT_EQ(frameBytes(a, f), Bytes(16, 0));
    }
}

TEST_P(AnimatedImageTest, FrameIndicesSaturate) {
    ImagePtr<> img = make();
    SuperAnimatedImage& a = animated(img);
    // advanceFrame returns the new index and stops at numFrames − 1 = 2 instead of wrapping to 0.
    EXPECT_EQ(a.advanceFrame(), 1u);
    EXPECT_EQ(a.advanceFrame(), 2u);
    EXPECT_EQ(a.advanceFrame(), 2u);
    a.setCurrentFrame(0);
    // Out-of-range indices, even 0xFFFFFFFF, clamp to the last frame rather than wrapping.
    a.setCurrentFrame(10);
    EXPECT_EQ(a.currentFrame(), 2u);
    a.setCurrentFrame(0xFFFFFFFF);
    EXPECT_EQ(a.currentFrame(), 2u);
    EXPECT_EQ(a.advanceFrame(), 2u);
}

TEST_P(AnimatedImageTest, PixelAccessActsOnTheCurrentFrame) {
    ImagePtr<> img = make();
    SuperAnimatedImage& a = animated(img);
    a.setCurrentFrame(2);
    // Pixel (1, 0) is the second pixel of row 0, so it fills bytes 4 to 7 of frame 2; channel
    // values of 1.0 become 255 in RGBA8, giving the bytes expected below.
    a.setPixelColor({1, 0, 0, 1}, 1, 0);
    EXPECT_EQ(a.pixelColor(1, 0), Color4f(1, 0, 0, 1));
    EXPECT_EQ(frameBytes(a, 0), Bytes(16, 0));
    EXPECT_EQ(frameBytes(a, 1), Bytes(16, 0));
    EXPECT_EQ(frameBytes(a, 2), (Bytes{0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
    a.setCurrentFrame(1);
    EXPECT_EQ(a.pixelColor(1, 0), Color4f(0, 0, 0, 0));

    auto* typed = dynamic_cast<AnimatedImage<IntegerPixelFormat::RGBA8>*>(img.get());
    ASSERT_TRUE(typed);
    // The current frame is still 1 here, so this write lands in frame 1. Pixel (0, 1) sits at byte
    // (1 · 2 + 0) · 4 = 8, which is why byte 8 of frame 2 stays 0.
    typed->setPixel(Color4(1, 2, 3, 4), 0, 1);
    EXPECT_EQ(typed->getPixel(5, 5), Color4(0, 0, 0, 0));
    EXPECT_EQ(typed->getPixel(0, 1), Color4(1, 2, 3, 4));
    EXPECT_EQ(frameBytes(a, 2)[8], 0);
}

TEST_P(AnimatedImageTest, DupCopiesTheCurrentFrameIntoFrameZero) {
    ImagePtr<> img = make(3, 16);
    SuperAnimatedImage& a = animated(img);
    a.setCurrentFrame(1);
    a.setPixelColor({0, 0, 1, 1}, 0, 0);
    a.setCurrentFrame(2);
    a.setPixelColor({1, 1, 1, 1}, 1, 1);

    // dup copies only the current frame, here 2, into frame 0 of the copy, leaves the other frames
    // zero and resets the index to 0, so frame 1's edit is not carried over.
    ImagePtr<> copy = img->dup();
    ASSERT_TRUE(copy);
    SuperAnimatedImage& c = animated(copy);
    EXPECT_EQ(c.numFrames(), 3u);
    EXPECT_EQ(c.currentFrame(), 0u);
    EXPECT_EQ(c.frameSize(), 24u);
    EXPECT_EQ(frameBytes(c, 0), frameBytes(a, 2));
    EXPECT_EQ(frameBytes(c, 1), Bytes(24, 0));
    EXPECT_EQ(frameBytes(c, 2), Bytes(24, 0));
    // The copy is of the unmanaged type exactly when the source came from the unmanaged factory,
    // and either way it must also be an AnimatedImage of RGB16.
    EXPECT_EQ(dynamic_cast<UnmanagedAnimatedImage<IntegerPixelFormat::RGB16>*>(copy.get()) != nullptr,
              GetParam());
    EXPECT_TRUE(dynamic_cast<AnimatedImage<IntegerPixelFormat::RGB16>*>(copy.get()));

    // A 1 × 3 image of the same format and frame count: 3 pixels × 6 bytes of RGB16 = 18 bytes a
    // frame.
    ImagePtr<> same = img->createSameFormat(1, 3);
    ASSERT_TRUE(same);
    EXPECT_EQ(animated(same).numFrames(), 3u);
    EXPECT_EQ(animated(same).frameSize(), 18u);
    EXPECT_EQ(same->pixelFormat(), static_cast<std::uint32_t>(IntegerPixelFormat::RGB16));
    EXPECT_EQ(dynamic_cast<UnmanagedAnimatedImage<IntegerPixelFormat::RGB16>*>(same.get()) != nullptr,
              GetParam());
}

TEST_P(AnimatedImageTest, AllocateDataClearsEveryFrame) {
    ImagePtr<> img = make(1, 8);
    auto* typed = dynamic_cast<AnimatedImage<IntegerPixelFormat::L8>*>(img.get());
    ASSERT_TRUE(typed);
    typed->setCurrentFrame(2);
    typed->setPixel(Color4(9), 1, 1);
    // allocateData clears every frame, not only the current one, so the value written into frame 2
    // is gone; an L8 frame is 2 × 2 × 1 = 4 bytes.
    typed->allocateData();
    EXPECT_EQ(typed->frameSize(), 4u);
    EXPECT_EQ(frameBytes(*typed, 2), Bytes(4, 0));
}

TEST_P(AnimatedImageTest, FactoryRefusals) {
    const bool unmanaged = GetParam();
    struct Case {
        std::uint32_t width, height, channels, bitDepth, frames;
        bool acceptedManaged, acceptedUnmanaged;
    };
    const Case cases[] = {
        {2, 2, 4, 8, 0, false, false},          // no frame
        {2, 2, 0, 8, 3, false, false},          // no such channel count
        {65536, 65536, 1, 8, 1, false, false},  // one frame of 4 GiB
        {1024, 1024, 4, 8, 1025, true, false},  // 4.1 GB in all, too much for 32 bits
        {2147483647, 2147483647, 4, 16, 1, false, false},
        {3, 1, 2, 1, 2, true, true},  // bit depth 1: 16-bit LA
    };
    for (const Case& c : cases) {
        // Refused cases always reach the factory. Only accepted cases above a million pixels over
        // all frames are skipped, which leaves out the 1024 × 1024 × 1025 managed case but still
        // allocates the 3 × 1 × 2 one.
        const bool accepted = unmanaged ? c.acceptedUnmanaged : c.acceptedManaged;
        // The accepted 4.1 GB managed case is not allocated here.
        if (accepted && std::uint64_t{c.width} * c.height * c.frames > 1000000) continue;
        ImagePtr<> img = unmanaged ? ostrel::UnmanagedAnimatedImageFactory().createImage(
                                         c.width, c.height, c.channels, c.bitDepth, c.frames)
                                   : ostrel::AnimatedImageFactory().createImage(c.width, c.height, c.channels,
                                                                                c.bitDepth, c.frames);
        EXPECT_EQ(static_cast<bool>(img), accepted) << c.width << "x" << c.height << "x" << c.frames;
        if (img) {
            // The last case is the only one that is accepted and not skipped, so any image here
            // must have its LA16 format.
            EXPECT_EQ(img->pixelFormat(), static_cast<std::uint32_t>(IntegerPixelFormat::LA16));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Memory, AnimatedImageTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Unmanaged" : "Managed";
                         });

TEST(AnimatedImage, ZeroFramesHoldNothing) {
    AnimatedImage<IntegerPixelFormat::RGB8> img(2, 2, 0);
    EXPECT_TRUE(img.data().empty());
    EXPECT_EQ(img.frameSize(), 0u);
    img.setCurrentFrame(5);
    EXPECT_EQ(img.currentFrame(), 0u);
    EXPECT_EQ(img.advanceFrame(), 0u);
    img.setPixel(Color4(1, 1, 1, 1), 0, 0);
    EXPECT_EQ(img.getPixel(0, 0), Color4(0, 0, 0, 0));
    EXPECT_FALSE(img.dup());
}

TEST(AnimatedImage, UnmanagedFreeReleasesEverything) {
    const std::uint64_t start = memory::allocatedMemory;
    ImagePtr<> img = ostrel::UnmanagedAnimatedImageFactory().createImage(4, 4, 4, 16, 5);
    ASSERT_TRUE(img);
    // At least 4 × 4 pixels × 8 bytes (RGBA16) × 5 frames = 640 bytes are counted.
    EXPECT_GE(memory::allocatedMemory - start, 4u * 4 * 8 * 5);
    ImagePtr<> copy = img->dup();
    // One image is freed by hand after release takes it out of its ImagePtr, and the other goes
    // through ImagePtr's reset. Both paths must bring the counter back to where it started.
    img.release()->free();
    copy.reset();
    EXPECT_EQ(memory::allocatedMemory, start);
}

}  // namespace
