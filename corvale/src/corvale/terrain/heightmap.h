#pragma once
// Heightmaps: the height of a terrain at (u, v), both 0..1 across it.
//
// ImageHeightmap samples the red channel of an image bilinearly (reads clamp
// to the image) times heightScale; without an image the height is 0. The image
// is not owned. OpenSimplexHeightmap sums three octaves of OpenSimplex noise;
// seamless (the default) samples 4D noise on two circles, so the heights wrap
// around in u and in v, otherwise plain 2D noise.

#include <corvale/terrain/opensimplex.h>

#include <ostrel/memory/owner.h>

#include <cstdint>

namespace ostrel {
class SuperImage;
}

namespace corvale {

class Heightmap {
public:
    virtual float getHeight(float u, float v) = 0;

protected:
    ~Heightmap() = default;
};

class ImageHeightmap : public ostrel::Owner, public Heightmap {
public:
    ImageHeightmap(ostrel::SuperImage* image, float heightScale, ostrel::Owner* owner);

    ostrel::SuperImage* image = nullptr;
    float heightScale = 1.0f;

    // The red channel at (u × width, v × height) in pixels, times heightScale.
    float getHeight(float u, float v) override;
};

class OpenSimplexHeightmap : public ostrel::Owner, public Heightmap {
public:
    explicit OpenSimplexHeightmap(ostrel::Owner* owner, std::int64_t seed = 0);

    OpenSimplexNoise noise;
    bool seamless = true;
    float frequency1 = 1.0f;
    float amplitude1 = 15.0f;
    float frequency2 = 8.0f;
    float amplitude2 = 20.0f;
    float frequency3 = 19.4f;
    float amplitude3 = 15.0f;

    float getHeight(float u, float v) override;
};

}  // namespace corvale
