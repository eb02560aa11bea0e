// Checks shared by the image reader fuzz programs: a reader gives either an image
// and no error text or no image and an error text, and an image never exceeds the
// limits it was decoded under.
#pragma once

#include "fuzz_check.h"

#include <ostrel/image/io/limits.h>
#include <ostrel/image/io/result.h>

#include <string_view>

namespace fuzzref {

// Small limits, so that a header may ask for more than it is given. With them an
// image, even an animation of the most frames, stays far below the memory cap
// scripts/fuzz sets: a run that reaches the cap has allocated beyond the limits.
inline constexpr ostrel::DecodeLimits kFuzzLimits{
    .maxWidth = 2048, .maxHeight = 2048, .maxPixels = 1 << 20, .maxBytes = 16 << 20, .maxFrames = 8};

template <class Result>
void checkImageResult(const Result& result, std::string_view prefix) {
    const auto& image = result.first;
    const std::string& error = result.second;
    FUZZ_CHECK((image == nullptr) != error.empty());
    if (!image) {
        FUZZ_CHECK(error.starts_with(prefix) || error == "wrong index for colormap");
        return;
    }
    FUZZ_CHECK(image->width() > 0 && image->height() > 0);
    const auto bytes = kFuzzLimits.imageBytes(image->width(), image->height(), image->pixelSize());
    FUZZ_CHECK(bytes && *bytes == image->data().size());
}

}  // namespace fuzzref
