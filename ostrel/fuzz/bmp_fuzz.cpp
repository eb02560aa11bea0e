// Decodes the input as one of the Windows bitmaps the reader accepts, under small decode
// limits; AddressSanitizer catches any read or write outside the data or the image.
#include <ostrel/core/stream.h>
#include <ostrel/image/io/bmp.h>

#include "image_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrel::ArrayStream stream(std::span<const std::uint8_t>(data, size));
    ostrel::ImageFactory factory;
    fuzzref::checkImageResult(ostrel::bmp::loadBMP(stream, factory, fuzzref::kFuzzLimits), "loadBMP error: ");
    return 0;
}
