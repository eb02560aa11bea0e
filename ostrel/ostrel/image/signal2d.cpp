/*
 * Keeps Signal2D samples in one array from the library allocator, freed in the destructor and
 * handed over on move. fromImage and toImage copy one colour channel to and from the real parts.
 * fft centres the spectrum with sign flips and then runs fft2D. ifft runs fft2D back and then
 * undoes the flips. frequencyDomain_ records that fft ran, so ifft acts only after it.
 */
#include <ostrel/image/signal2d.h>

#include <ostrel/core/checked.h>
#include <ostrel/image/image.h>
#include <ostrel/math/fft.h>
#include <ostrel/memory/memory.h>

#include <algorithm>
#include <new>
#include <utility>

namespace ostrel {

Signal2D::Signal2D(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {
    std::size_t count;
    // An overflowing width × height is raised as std::bad_alloc, the same as an allocation
    // failure.
    if (!checkedMul(std::size_t(width), std::size_t(height), count)) throw std::bad_alloc();
    data_ = memory::NewArray<Complex>(count);
    // Sets every sample to (0, 0) instead of keeping whatever NewArray left.
    std::fill(data_.begin(), data_.end(), Complex(0.0f, 0.0f));
}

namespace {

float& channelOf(Color4f& c, int channel) noexcept {
    switch (channel) {
        case 0:
            return c.r;
        case 1:
            return c.g;
        case 2:
            return c.b;
        // Any channel number other than 0, 1 or 2, negative ones included, selects alpha.
        default:
            return c.a;
    }
}

}  // namespace

Signal2D Signal2D::fromImage(SuperImage& img, int channel) {
    // An image with no pixel bytes gives a 0 × 0 signal, so pixelColor is never called on it.
    const bool hasPixels = !img.data().empty();
    Signal2D s(hasPixels ? img.width() : 0, hasPixels ? img.height() : 0);
    for (std::uint32_t y = 0; y < s.height_; ++y) {
        for (std::uint32_t x = 0; x < s.width_; ++x) {
            Color4f c = img.pixelColor(int(x), int(y));
            s.data_[std::size_t(y) * s.width_ + x] = Complex(channelOf(c, channel));
        }
    }
    return s;
}

void Signal2D::toImage(SuperImage& img, int channel) const {
    if (img.data().empty()) return;
    const std::uint32_t width = std::min(width_, img.width()), height = std::min(height_, img.height());
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            Color4f c = img.pixelColor(int(x), int(y));
            // The signal is indexed with its own width_, not the clipped width, so rows stay
            // aligned when the image is narrower.
            channelOf(c, channel) = data_[std::size_t(y) * width_ + x].re;
            img.setPixelColor(c, int(x), int(y));
        }
    }
}

Signal2D::Signal2D(Signal2D&& other) noexcept
    : data_(std::exchange(other.data_, {})),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      frequencyDomain_(std::exchange(other.frequencyDomain_, false)) {}

Signal2D& Signal2D::operator=(Signal2D&& other) noexcept {
    if (this != &other) {
        // The moved-from signal is left 0 × 0 with an empty span and no frequency flag.
        memory::DeleteArray(data_);
        data_ = std::exchange(other.data_, {});
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        frequencyDomain_ = std::exchange(other.frequencyDomain_, false);
    }
    return *this;
}

Signal2D::~Signal2D() {
    memory::DeleteArray(data_);
}

void Signal2D::flipOddSigns() noexcept {
    for (std::uint32_t y = 0; y < height_; ++y) {
        Complex* row = data_.data() + std::size_t(y) * width_;
        // Starts each row so that x + y is odd: row 0 flips x = 1, 3, …, and row 1 flips x = 0, 2,
        // ….
        for (std::uint32_t x = (y & 1) ? 0 : 1; x < width_; x += 2) {
            row[x] = Complex(-row[x].re, -row[x].im);
        }
    }
}

bool Signal2D::fft() {
    // Sizes are checked before flipping, so a refused size leaves the samples untouched.
    if (!fft::isPowerOfTwo(width_) || !fft::isPowerOfTwo(height_)) return false;
    flipOddSigns();
    fft2D(true);
    frequencyDomain_ = true;
    return true;
}

bool Signal2D::ifft() {
    if (!frequencyDomain_) return true;
    if (!fft2D(false)) return false;
    frequencyDomain_ = false;
    // Flips come after the inverse transform, mirroring fft, where they came before it.
    flipOddSigns();
    return true;
}

bool Signal2D::multiply(const Signal2D& other, Signal2D& out) const {
    if (!sameSize(other) || !sameSize(out)) return false;
    out.frequencyDomain_ = frequencyDomain_;
    for (std::size_t i = 0; i < data_.size(); ++i) out.data_[i] = data_[i] * other.data_[i];
    return true;
}

bool Signal2D::divide(const Signal2D& other, Signal2D& out) const {
    if (!sameSize(other) || !sameSize(out)) return false;
    out.frequencyDomain_ = frequencyDomain_;
    for (std::size_t i = 0; i < data_.size(); ++i) {
        const Complex& divisor = other.data_[i];
        // Only the real part is tested: a divisor of (0, 2) copies this[i] rather than dividing by
        // it.
        out.data_[i] = divisor.re == 0.0f ? data_[i] : data_[i] / divisor;
    }
    return true;
}

Complex Signal2D::sample(std::int64_t x, std::int64_t y) const noexcept {
    if (width_ == 0 || height_ == 0) return Complex();
    // For example, x = −5 reads column 0 and x = width + 3 reads column width − 1.
    x = std::clamp<std::int64_t>(x, 0, width_ - 1);
    y = std::clamp<std::int64_t>(y, 0, height_ - 1);
    return data_[std::size_t(y) * width_ + std::size_t(x)];
}

bool Signal2D::fft2D(bool forward) {
    if (!fft::isPowerOfTwo(width_) || !fft::isPowerOfTwo(height_)) return false;
    // If allocating column throws, row is freed before the rethrow, so neither scratch array is
    // leaked.
    std::span<Complex> row = memory::NewArray<Complex>(width_);
    std::span<Complex> column;
    try {
        column = memory::NewArray<Complex>(height_);
    } catch (...) {
        memory::DeleteArray(row);
        throw;
    }
    for (std::uint32_t y = 0; y < height_; ++y) {
        Complex* samples = data_.data() + std::size_t(y) * width_;
        std::copy(samples, samples + width_, row.begin());
        fft::fft(row, forward);
        std::copy(row.begin(), row.end(), samples);
    }
    for (std::uint32_t x = 0; x < width_; ++x) {
        // A column has stride width_ in data_, so it is gathered into contiguous scratch for fft
        // and then scattered back.
        for (std::uint32_t y = 0; y < height_; ++y) column[y] = data_[std::size_t(y) * width_ + x];
        fft::fft(column, forward);
        for (std::uint32_t y = 0; y < height_; ++y) data_[std::size_t(y) * width_ + x] = column[y];
    }
    memory::DeleteArray(row);
    memory::DeleteArray(column);
    return true;
}

}  // namespace ostrel
