// Decodes the input as one of the Radiance HDR files the reader accepts, under small decode
// limits; AddressSanitizer catches any read or write outside the data or the image.
#include <ostrel/core/stream.h>
#include <ostrel/image/io/hdr.h>

#include "image_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrel::ArrayStream stream(std::span<const std::uint8_t>(data, size));
    ostrel::HDRImageFactory factory;
    fuzzref::checkImageResult(ostrel::hdr::loadHDR(stream, factory, fuzzref::kFuzzLimits), "loadHDR error: ");
    return 0;
}
