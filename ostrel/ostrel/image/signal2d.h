// Signal2D: a width × height grid of Complex samples (row-major, sample (x, y)
// at index y × width + x) with a 2-D Fourier transform and element-wise
// multiplication and division, which are convolution and deconvolution in the
// frequency domain.
//
// The forward transform first multiplies every sample whose x + y is odd by
// −1, which moves the zero frequency to the centre of the grid; the inverse
// undoes that after transforming back. Neither direction scales: a round trip
// multiplies every sample by width × height.
#pragma once

#include <ostrel/math/complex.h>

#include <cstdint>
#include <span>

namespace ostrel {

class SuperImage;

class Signal2D {
public:
    // A signal of width × height samples, all (0, 0), in the spatial domain.
    Signal2D(std::uint32_t width, std::uint32_t height);
    // The samples (c, 0) of one colour channel c of an image (0 red, 1 green,
    // 2 blue, 3 alpha, as read by pixelColor), in the spatial domain.
    static Signal2D fromImage(SuperImage& img, int channel);
    Signal2D(const Signal2D&) = delete;
    Signal2D& operator=(const Signal2D&) = delete;
    Signal2D(Signal2D&& other) noexcept;
    Signal2D& operator=(Signal2D&& other) noexcept;
    virtual ~Signal2D();

    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    bool frequencyDomain() const noexcept { return frequencyDomain_; }
    std::span<Complex> data() noexcept { return data_; }
    std::span<const Complex> data() const noexcept { return data_; }

    // Both transforms need power-of-two sizes; otherwise they return false and
    // change nothing. ifft does nothing (and returns true) unless the signal is
    // in the frequency domain.
    virtual bool fft();
    virtual bool ifft();

    // out[i] = this[i] · other[i]. `out` may be this signal or `other`, and takes
    // over this signal's domain. All three must have the same size: otherwise
    // false and nothing is written.
    virtual bool multiply(const Signal2D& other, Signal2D& out) const;
    // out[i] = this[i] / other[i], except where other[i].re is exactly 0: there
    // this[i] is copied unchanged. Same size rule as multiply.
    virtual bool divide(const Signal2D& other, Signal2D& out) const;

    // Writes the real part of every sample into one colour channel of the
    // image, keeping its other channels; only pixels inside both the image and
    // the signal are written.
    void toImage(SuperImage& img, int channel) const;

    // The sample with x and y clamped to the grid; NaN for an empty signal.
    virtual Complex sample(std::int64_t x, std::int64_t y) const noexcept;

    // Transforms every row, then every column, without the centring signs.
    // Returns false (and does nothing) unless both sizes are powers of two.
    virtual bool fft2D(bool forward);

private:
    void flipOddSigns() noexcept;
    bool sameSize(const Signal2D& other) const noexcept {
        return width_ == other.width_ && height_ == other.height_;
    }

    std::span<Complex> data_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool frequencyDomain_ = false;
};

}  // namespace ostrel
