/*
 * Copies a reader's result into plain structs: always the error text, and the size fields and
 * pixel data only when the result holds an image. A missing image leaves zeros and an empty pixel
 * vector, so EXPECT_EQ can compare whole outcomes.
 */
#pragma once
// Reader results turned into plain values for comparison.

#include <ostrel/image/io/result.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

struct Decoded {
    std::string error;
    bool hasImage = false;
    std::uint32_t width = 0, height = 0, channels = 0, bitDepth = 0;
    std::vector<std::uint8_t> pixels;
};

inline Decoded takeImage(ostrel::ImageResult result) {
    Decoded d;
    // result.second is the error text and result.first the image, which may be null.
    d.error = result.second;
    if (ostrel::SuperImage* image = result.first.get()) {
        d.hasImage = true;
        d.width = image->width();
        d.height = image->height();
        d.channels = image->channels();
        d.bitDepth = image->bitDepth();
        const auto data = image->data();
        // The pixel bytes are copied, so the Decoded value stays valid apart from the image.
        d.pixels.assign(data.begin(), data.end());
    }
    return d;
}

struct DecodedHDR {
    std::string error;
    bool hasImage = false;
    std::uint32_t width = 0, height = 0;
    std::vector<float> pixels;  // r, g, b, a per pixel, top row first
};

inline DecodedHDR takeHDRImage(ostrel::HDRImageResult result) {
    DecodedHDR d;
    d.error = result.second;
    if (ostrel::SuperHDRImage* image = result.first.get()) {
        d.hasImage = true;
        d.width = image->width();
        d.height = image->height();
        const auto data = image->data();
        // A trailing partial float is dropped: 10 bytes give 2 floats.
        d.pixels.resize(data.size() / sizeof(float));
        // memcpy moves the bytes into floats instead of reading the byte span through a float
        // pointer, so the image data needs no float alignment.
        std::memcpy(d.pixels.data(), data.data(), d.pixels.size() * sizeof(float));
    }
    return d;
}

}  // namespace testsupport
