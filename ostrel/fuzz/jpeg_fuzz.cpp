// Decodes the input as a baseline JPEG under small decode limits; AddressSanitizer
// and UndefinedBehaviorSanitizer catch any access outside the tables, blocks or
// image and any overflow in the transform or the predictors.
#include <ostrel/core/stream.h>
#include <ostrel/image/io/jpeg.h>

#include "image_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrel::ArrayStream stream(std::span<const std::uint8_t>(data, size));
    ostrel::ImageFactory factory;
    fuzzref::checkImageResult(ostrel::jpeg::loadJPEG(stream, factory, fuzzref::kFuzzLimits),
                              "loadJPEG error: ");
    return 0;
}
