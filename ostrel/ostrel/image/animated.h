// Images of several equal frames in one pixel block, frame k at byte
// k × frameSize. Every SuperImage operation (data, pixel reads and writes)
// sees only the current frame. Frame indices saturate at the last frame; they
// never wrap. An image of 0 frames has no pixel bytes and stays at frame 0.
#pragma once

#include <ostrel/image/image.h>

namespace ostrel {

class SuperAnimatedImage : public virtual SuperImage {
public:
    // Bytes of one frame (0 when the image holds none).
    virtual std::uint64_t frameSize() const = 0;
    virtual std::uint32_t numFrames() const = 0;
    virtual std::uint32_t currentFrame() const = 0;
    // Frames beyond the last select the last.
    virtual void setCurrentFrame(std::uint32_t frame) = 0;
    // The next frame, or the last again once it is reached; returns the current frame.
    virtual std::uint32_t advanceFrame() = 0;
};

template <IntegerPixelFormat F>
class AnimatedImage : public Image<F>, public SuperAnimatedImage {
public:
    AnimatedImage(std::uint32_t width, std::uint32_t height, std::uint32_t numFrames)
        : AnimatedImage(width, height, numFrames, ImageMemory::managed) {}

    std::span<std::uint8_t> data() override {
        if (numFrames_ == 0) return {};
        if (currentFrame_ >= numFrames_) currentFrame_ = numFrames_ - 1;
        const std::span<std::uint8_t> all = this->pixels_.bytes();
        if (all.empty()) return {};
        return all.subspan(static_cast<std::size_t>(currentFrame_ * frameSize_),
                           static_cast<std::size_t>(frameSize_));
    }

    // A copy holds this image's current frame as its frame 0 (see Image::dup).
    ImagePtr<> createSameFormat(std::uint32_t width, std::uint32_t height) override {
        return detail::newImage<AnimatedImage>(width, height, numFrames_);
    }

    // Replaces the pixel bytes of every frame by zero bytes.
    void allocateData() override {
        this->allocatePixels(numFrames_, true);
        updateFrameSize();
    }

    std::uint64_t frameSize() const override { return frameSize_; }
    std::uint32_t numFrames() const override { return numFrames_; }
    std::uint32_t currentFrame() const override { return currentFrame_; }
    void setCurrentFrame(std::uint32_t frame) override {
        currentFrame_ = numFrames_ == 0 ? 0 : std::min(frame, numFrames_ - 1);
    }
    std::uint32_t advanceFrame() override {
        setCurrentFrame(currentFrame_ + 1);  // cannot wrap: currentFrame_ < numFrames_ or 0
        return currentFrame_;
    }

protected:
    AnimatedImage(std::uint32_t width, std::uint32_t height, std::uint32_t numFrames, ImageMemory memory)
        : Image<F>(width, height, numFrames, memory, true), numFrames_(numFrames) {
        updateFrameSize();
    }

private:
    void updateFrameSize() { frameSize_ = numFrames_ == 0 ? 0 : this->pixels_.bytes().size() / numFrames_; }

    std::uint32_t numFrames_;
    std::uint32_t currentFrame_ = 0;
    std::uint64_t frameSize_ = 0;
};

template <IntegerPixelFormat F>
class UnmanagedAnimatedImage : public AnimatedImage<F> {
public:
    UnmanagedAnimatedImage(std::uint32_t width, std::uint32_t height, std::uint32_t numFrames)
        : AnimatedImage<F>(width, height, numFrames, ImageMemory::unmanaged) {}

    ImagePtr<> createSameFormat(std::uint32_t width, std::uint32_t height) override {
        return detail::newImage<UnmanagedAnimatedImage>(width, height, this->numFrames());
    }
    void free() override { memory::Delete(this); }
};

// As the still-image factories, with numFrames frames; null also for 0 frames
// and when one frame or (for unmanaged memory) the whole block does not fit in
// 32 bits.
class AnimatedImageFactory : public SuperImageFactory {
public:
    ImagePtr<> createImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                           std::uint32_t bitDepth, std::uint32_t numFrames) override;
};

class UnmanagedAnimatedImageFactory : public SuperImageFactory {
public:
    ImagePtr<> createImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                           std::uint32_t bitDepth, std::uint32_t numFrames) override;
};

}  // namespace ostrel
