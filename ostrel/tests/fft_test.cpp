/*
 * Checks the Complex arithmetic, the one-dimensional fft::fft and the two-dimensional Signal2D
 * against a direct double-precision DFT on seeded random samples. The Signal2D tests also cover
 * its domain flag, unscaled round trips, element-wise multiply and divide, clamped sampling, and
 * copying one channel between images and signals. Together they show the centred layout: the
 * spatial signal is multiplied by alternating signs before the transform, so zero frequency lands
 * at (w/2, h/2).
 */
#include <ostrel/image/hdri.h>
#include <ostrel/image/image.h>
#include <ostrel/image/signal2d.h>
#include <ostrel/math/complex.h>
#include <ostrel/math/fft.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace ostrel;

// The transform by its definition, in double precision.
std::vector<Complex> directDFT(const std::vector<Complex>& x, bool forward) {
    const std::size_t n = x.size();
    std::vector<Complex> out(n);
    const double sign = forward ? -1.0 : 1.0;
    for (std::size_t k = 0; k < n; ++k) {
        double re = 0, im = 0;
        for (std::size_t t = 0; t < n; ++t) {
            // k * t % n brings the exponent back into one turn before scaling, so the angle stays
            // small for large k and t. For example, n = 8, k = 5 and t = 7 give 35 % 8 = 3. The
            // forward transform uses the negative sign and the inverse the positive one, and
            // neither divides by n.
            const double angle = sign * 2.0 * M_PI * double(k * t % n) / double(n);
            re += x[t].re * std::cos(angle) - x[t].im * std::sin(angle);
            im += x[t].re * std::sin(angle) + x[t].im * std::cos(angle);
        }
        // The sums stay in double and are narrowed to float only at the end, so the reference adds
        // little rounding of its own.
        out[k] = Complex(float(re), float(im));
    }
    return out;
}

std::vector<Complex> randomSamples(std::size_t n, unsigned seed) {
    // A fixed seed makes each size reproduce the same samples on every run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<Complex> v(n);
    for (Complex& c : v) c = Complex(dist(rng), dist(rng));
    return v;
}

void expectNear(const Complex& a, const Complex& b, float tolerance) {
    EXPECT_NEAR(a.re, b.re, tolerance);
    EXPECT_NEAR(a.im, b.im, tolerance);
}

TEST(Complex, Arithmetic) {
    const Complex a(1, 2), b(3, -4);
    // (1 + 2i)(3 - 4i) = 3 - 4i + 6i + 8 = 11 + 2i, and dividing back by 3 - 4i must give exactly
    // 1 + 2i.
    EXPECT_EQ(a * b, Complex(11, 2));
    EXPECT_EQ(Complex(11, 2) / b, a);
    Complex c = a;
    c += b;
    EXPECT_EQ(c, Complex(4, -2));
    EXPECT_EQ(Complex(2.5f), Complex(2.5f, 0));
    // A default-constructed Complex holds NaN in both parts, not zero.
    const Complex unset;
    EXPECT_TRUE(std::isnan(unset.re) && std::isnan(unset.im));
}

TEST(FFT, MatchesDirectTransform) {
    for (std::size_t n : {1u, 2u, 4u, 8u, 16u, 64u, 256u}) {
        for (bool forward : {true, false}) {
            SCOPED_TRACE(testing::Message() << "n = " << n << (forward ? " forward" : " inverse"));
            // Seeding with n gives each size its own samples.
            std::vector<Complex> values = randomSamples(n, unsigned(n));
            const std::vector<Complex> expected = directDFT(values, forward);
            ASSERT_TRUE(fft::fft(values, forward));
            // Rounding grows with log n and the size of the sums (up to n).
            const float tolerance = 1e-5f * float(n) + 1e-5f;
            for (std::size_t k = 0; k < n; ++k) expectNear(values[k], expected[k], tolerance);
        }
    }
}

TEST(FFT, ImpulseAndUnscaledRoundTrip) {
    std::vector<Complex> v = {Complex(1), Complex(0), Complex(0), Complex(0)};
    ASSERT_TRUE(fft::fft(v, true));
    for (const Complex& c : v) EXPECT_EQ(c, Complex(1, 0));
    ASSERT_TRUE(fft::fft(v, false));
    // The inverse does not divide by n, so summing four ones leaves 4 in bin 0.
    EXPECT_EQ(v[0], Complex(4, 0));
    for (std::size_t k = 1; k < 4; ++k) expectNear(v[k], Complex(0, 0), 1e-6f);
}

TEST(FFT, RefusesLengthsThatAreNotPowersOfTwo) {
    for (std::size_t n : {3u, 5u, 6u, 12u}) {
        std::vector<Complex> v = randomSamples(n, 1);
        const std::vector<Complex> before = v;
        EXPECT_FALSE(fft::fft(v, true)) << n;
        // A refused length must leave the input untouched. The empty vector still counts as a
        // success.
        EXPECT_EQ(v, before);
    }
    std::vector<Complex> empty;
    EXPECT_TRUE(fft::fft(empty, true));
}

// Samples are copied row-major from the start of the grid; the caller passes at most w * h of
// them.
Signal2D signalOf(std::uint32_t w, std::uint32_t h, const std::vector<Complex>& samples) {
    Signal2D s(w, h);
    std::copy(samples.begin(), samples.end(), s.data().begin());
    return s;
}

// The 2-D transform is separable: compare with the direct transform applied
// to the rows, then the columns, after the centring signs.
TEST(Signal2D, TransformMatchesDirectTransform) {
    const std::uint32_t w = 8, h = 4;
    const std::vector<Complex> input = randomSamples(w * h, 7);
    Signal2D s = signalOf(w, h, input);
    ASSERT_TRUE(s.fft());
    EXPECT_TRUE(s.frequencyDomain());

    // Negating every sample where x + y is odd is the centring step the tested transform applies
    // before its row and column passes.
    std::vector<Complex> expected = input;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            if ((x + y) % 2) expected[y * w + x] = Complex(-expected[y * w + x].re, -expected[y * w + x].im);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::vector<Complex> row(expected.begin() + y * w, expected.begin() + (y + 1) * w);
        row = directDFT(row, true);
        std::copy(row.begin(), row.end(), expected.begin() + y * w);
    }
    for (std::uint32_t x = 0; x < w; ++x) {
        std::vector<Complex> column(h);
        for (std::uint32_t y = 0; y < h; ++y) column[y] = expected[y * w + x];
        column = directDFT(column, true);
        for (std::uint32_t y = 0; y < h; ++y) expected[y * w + x] = column[y];
    }
    for (std::size_t i = 0; i < expected.size(); ++i) expectNear(s.data()[i], expected[i], 1e-4f);

    // A constant signal has all its energy at the centre of the grid.
    Signal2D flat = signalOf(w, h, std::vector<Complex>(w * h, Complex(1)));
    ASSERT_TRUE(flat.fft());
    // The constant signal's whole sum, 8 * 4 = 32, sits at (4, 2), and the corner bin is empty.
    expectNear(flat.sample(w / 2, h / 2), Complex(float(w * h), 0), 1e-4f);
    expectNear(flat.sample(0, 0), Complex(0, 0), 1e-4f);
}

TEST(Signal2D, RoundTripScalesBySize) {
    const std::vector<Complex> input = {Complex(1, 0), Complex(-2, 1), Complex(3, 0.5f), Complex(4, -1)};
    Signal2D s = signalOf(2, 2, input);
    ASSERT_TRUE(s.fft());
    ASSERT_TRUE(s.ifft());
    EXPECT_FALSE(s.frequencyDomain());
    for (std::size_t i = 0; i < 4; ++i) {
        // Both directions are unscaled, so the round trip multiplies every sample by w * h = 4.
        expectNear(s.data()[i], Complex(input[i].re * 4, input[i].im * 4), 1e-5f);
    }
    // A signal in the spatial domain is not transformed back again.
    ASSERT_TRUE(s.ifft());
    // The repeated ifft still reports success but changes nothing, so sample 1 stays (-2, 1) * 4 =
    // (-8, 4).
    expectNear(s.data()[1], Complex(-8, 4), 1e-5f);
}

TEST(Signal2D, RefusesSizesThatAreNotPowersOfTwo) {
    Signal2D s = signalOf(3, 2, randomSamples(6, 3));
    const std::vector<Complex> before(s.data().begin(), s.data().end());
    EXPECT_FALSE(s.fft());
    EXPECT_FALSE(s.fft2D(true));
    EXPECT_FALSE(s.frequencyDomain());
    // A refused transform keeps both the samples and the spatial-domain flag.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), s.data().begin()));
}

TEST(Signal2D, MultiplyAndDivide) {
    Signal2D a = signalOf(2, 1, {Complex(1, 2), Complex(5, 6)});
    Signal2D b = signalOf(2, 1, {Complex(3, -4), Complex(0, 2)});

    Signal2D out(2, 1);
    ASSERT_TRUE(a.multiply(b, out));
    // (5 + 6i)(2i) = 10i - 12, which is -12 + 10i.
    EXPECT_EQ(out.data()[0], Complex(11, 2));
    EXPECT_EQ(out.data()[1], Complex(-12, 10));

    // Dividing in place, with out as both dividend and output, is allowed.
    ASSERT_TRUE(out.divide(b, out));
    EXPECT_EQ(out.data()[0], Complex(1, 2));
    // A divisor whose real part is exactly 0 leaves the dividend unchanged.
    EXPECT_EQ(out.data()[1], Complex(-12, 10));

    // The output takes the domain of the left operand.
    Signal2D freq = signalOf(2, 1, {Complex(1), Complex(1)});
    ASSERT_TRUE(freq.fft());
    ASSERT_TRUE(freq.multiply(b, out));
    EXPECT_TRUE(out.frequencyDomain());
    ASSERT_TRUE(a.divide(b, out));
    EXPECT_FALSE(out.frequencyDomain());

    // Different sizes are refused without writing anything.
    Signal2D small(1, 1);
    small.data()[0] = Complex(7, 7);
    // A size mismatch in either the other operand or the output is refused.
    EXPECT_FALSE(a.multiply(small, out));
    EXPECT_FALSE(a.divide(b, small));
    EXPECT_EQ(small.data()[0], Complex(7, 7));
}

TEST(Signal2D, SampleClamps) {
    Signal2D s = signalOf(3, 2, {Complex(0), Complex(1), Complex(2), Complex(3), Complex(4), Complex(5)});
    struct Case {
        std::int64_t x, y;
        float expected;
    };
    // x is clamped to [0, 2] and y to [0, 1]. So (-5, 0) reads (0, 0) = 0, (1, -9) reads (1, 0) =
    // 1, (99, 99) reads (2, 1) = 5 and (-1, 7) reads (0, 1) = 3.
    const Case cases[] = {{-5, 0, 0}, {6, 0, 2}, {1, 1, 4}, {1, -9, 1}, {99, 99, 5}, {-1, 7, 3}};
    for (const Case& c : cases) EXPECT_EQ(s.sample(c.x, c.y), Complex(c.expected)) << c.x << ", " << c.y;

    const Signal2D empty(0, 4);
    // With no samples to clamp to, sample gives the NaN of a default Complex.
    EXPECT_TRUE(std::isnan(empty.sample(0, 0).re));
}

}  // namespace

namespace {

// Multiplying two centred spectra convolves the signals cyclically: a kernel
// that is one impulse at (1, 0) moves the image one pixel to the right.
TEST(Signal2D, ConvolvesImages) {
    const int w = 8, h = 4;
    HDRImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelColor(Color4f(float(x * 10 + y), 0.5f, 0, 1), x, y);

    Signal2D signal = Signal2D::fromImage(img, 0);
    // The red channel holds x * 10 + y, so (3, 2) holds 32, taken as a real sample.
    EXPECT_EQ(signal.sample(3, 2), Complex(32));
    Signal2D kernel(w, h);
    // Index 1 is x = 1, y = 0 in the row-major grid.
    kernel.data()[1] = Complex(1);
    ASSERT_TRUE(signal.fft() && kernel.fft());
    ASSERT_TRUE(signal.multiply(kernel, signal));
    ASSERT_TRUE(signal.ifft());
    // This undoes the unscaled round trip by dividing by w * h = 32.
    for (Complex& c : signal.data()) c = c * Complex(1.0f / (w * h));

    HDRImage out(w, h);
    // A green value is planted here so that toImage can be seen to write only channel 0.
    out.setPixelColor(Color4f(0, 0.25f, 0, 1), 0, 0);
    signal.toImage(out, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Output x matches input x - 1 with wrap-around, so column 0 takes column 7.
            EXPECT_NEAR(out.pixelColor(x, y).r, img.pixelColor((x + w - 1) % w, y).r, 1e-4f)
                << x << ", " << y;
        }
    }
    // The other channels are kept.
    EXPECT_EQ(out.pixelColor(0, 0).g, 0.25f);
}

TEST(Signal2D, ImageChannels) {
    Image<IntegerPixelFormat::RGBA8> img(2, 1);
    img.setPixel(Color4(0, 51, 102, 255), 1, 0);
    for (int channel = 0; channel < 4; ++channel) {
        const Signal2D s = Signal2D::fromImage(img, channel);
        ASSERT_EQ(s.width(), 2u);
        // 8-bit values become fractions of 255: 0, 51, 102 and 255 give 0, 0.2, 0.4 and 1.0. The
        // extra 0.4 lifts alpha from 0.6 to 1.0.
        EXPECT_FLOAT_EQ(s.sample(1, 0).re, float(channel) * 0.2f + (channel == 3 ? 0.4f : 0.0f)) << channel;
        EXPECT_EQ(s.sample(1, 0).im, 0.0f);
    }
    // A larger signal writes only the pixels the image has.
    Signal2D big(4, 4);
    for (Complex& c : big.data()) c = Complex(1);
    big.toImage(img, 2);
    // Only the 2 by 1 pixels are written, and only blue: 1.0 becomes 255 while red, green and
    // alpha keep their values.
    EXPECT_EQ(img.getPixel(1, 0), Color4(0, 51, 255, 255));

    Image<IntegerPixelFormat::RGBA8> empty(0, 3);
    // An image with zero width gives an empty signal.
    EXPECT_EQ(Signal2D::fromImage(empty, 0).data().size(), 0u);
}

}  // namespace
