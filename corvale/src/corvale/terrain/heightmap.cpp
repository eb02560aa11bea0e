/*
 * Two height sources over (u, v). One samples an image bilinearly and scales its red channel. The
 * other sums three layers of OpenSimplex noise, either plain 2D or seamless 4D sampled on two
 * circles.
 */
#include <corvale/terrain/heightmap.h>

#include <ostrel/image/image.h>

#include <cmath>
#include <numbers>

namespace corvale {

ImageHeightmap::ImageHeightmap(ostrel::SuperImage* img, float scale, ostrel::Owner* owner)
    : ostrel::Owner(owner), image(img), heightScale(scale) {}

float ImageHeightmap::getHeight(float u, float v) {
    if (image == nullptr) return 0.0f;
    // u and v are multiplied by the image size, so 0..1 spans the whole image.
    const ostrel::Color4f c = ostrel::image::sampleBilinear(*image, u * static_cast<float>(image->width()),
                                                            v * static_cast<float>(image->height()));
    return c.r * heightScale;
}

OpenSimplexHeightmap::OpenSimplexHeightmap(ostrel::Owner* owner, std::int64_t seed)
    : ostrel::Owner(owner), noise(seed) {}

float OpenSimplexHeightmap::getHeight(float u, float v) {
    const float frequencies[] = {frequency1, frequency2, frequency3};
    const float amplitudes[] = {amplitude1, amplitude2, amplitude3};
    constexpr double tau = 2.0 * std::numbers::pi;
    // The two circles of the seamless map, of circumference 1 in u and in v.
    const double cu = std::cos(tau * u) / tau;
    const double su = std::sin(tau * u) / tau;
    const double cv = std::cos(tau * v) / tau;
    const double sv = std::sin(tau * v) / tau;
    double height = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double f = frequencies[k];
        // Each layer adds its amplitude times noise at its frequency; with all amplitudes 0 the
        // height is 0.
        const double n =
            seamless ? noise.noise4D(f * cu, f * cv, f * su, f * sv) : noise.noise2D(u * f, v * f);
        height += amplitudes[k] * n;
    }
    return static_cast<float>(height);
}

}  // namespace corvale
