#pragma once
// Radiance RGBE (".hdr") reader: flat and run-length-encoded scanlines, into a float
// RGBA image made through the factory, alpha 1. Errors give null and a text that
// begins "loadHDR error: ". Data that ends early leaves the rest of the pixels
// (0, 0, 0, 1).

#include <ostrel/image/io/limits.h>
#include <ostrel/image/io/result.h>

namespace ostrel {
class InputStream;
}

namespace ostrel::hdr {

HDRImageResult loadHDR(InputStream& input, SuperHDRImageFactory& factory, const DecodeLimits& limits = {});

}  // namespace ostrel::hdr
