#pragma once
// The library's PNG codec.
//
// loadPNG reads grey, grey-alpha, RGB, RGBA (8 and 16 bits) and palette images
// (1, 2, 4 and 8 bits; RGB8, or RGBA8 when the file has a transparency chunk), not
// interlaced, and animated PNGs when the factory makes animated images. 16-bit samples
// stay high byte first, as in the image model. savePNG writes 8-bit images.
//
// Both return a (result, error text) pair: the text is empty on success and otherwise
// starts with "loadPNG error: " or "savePNG error: ". Neither throws (allocation
// failure aside); savePNGToFile throws PNGLoadException.

#include <string>
#include <string_view>

#include <ostrel/container/compound.h>
#include <ostrel/core/stream.h>
#include <ostrel/image/image.h>
#include <ostrel/image/io/exception.h>
#include <ostrel/image/io/limits.h>
#include <ostrel/image/io/result.h>

namespace ostrel::png {

// The image, or null with the error text. A stream that ends (or data that fails to
// inflate) before a frame is complete gives null with "loadPNG error: image data
// incomplete". Sizes beyond `limits` (all frames together) are refused.
ImageResult loadPNG(InputStream& input, SuperImageFactory& factory, const DecodeLimits& limits = {});

Compound<bool, std::string> savePNG(SuperImage& image, OutputStream& output);

// Creates or truncates the file through the local file system and writes the image.
// Throws PNGLoadException with the error text when writing fails, and the file
// system's exception when the file cannot be opened.
void savePNGToFile(SuperImage& image, std::string_view fileName);

}  // namespace ostrel::png
