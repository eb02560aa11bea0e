#pragma once
// Windows bitmap reader: uncompressed 4-, 8-, 16-, 24- and 32-bit data, RLE8 and
// bit-field masks, from the info, core and extended headers. Not 1-bit, not RLE4.
//
// The result is an 8-bit RGB image (RGBA when bit-field masks carry alpha) made
// through the factory, or null and an error text that begins "loadBMP error: "
// (except "wrong index for colormap"). Truncated or inconsistent files are refused
// with an error text; the reader never throws for bad data.

#include <ostrel/image/io/limits.h>
#include <ostrel/image/io/result.h>

namespace ostrel {
class InputStream;
}

namespace ostrel::bmp {

ImageResult loadBMP(InputStream& input, SuperImageFactory& factory, const DecodeLimits& limits = {});

}  // namespace ostrel::bmp
