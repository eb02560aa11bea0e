#pragma once
// Truevision TGA reader: uncompressed (type 2) and run-length-encoded (type 10)
// true-colour files of 24 or 32 bits per pixel, into an 8-bit RGB or RGBA image
// made through the factory. Any other file gives null and
// "loadTGA error: only RGB images are supported". Data that ends early leaves the
// rest of the image 0.

#include <ostrel/image/io/limits.h>
#include <ostrel/image/io/result.h>

namespace ostrel {
class InputStream;
}

namespace ostrel::tga {

ImageResult loadTGA(InputStream& input, SuperImageFactory& factory, const DecodeLimits& limits = {});

// Exchanges the first and third channel of every pixel of an image of at least
// three channels (blue, green, red in the file; red, green, blue in the image).
void swapRedBlue(SuperImage& image);

}  // namespace ostrel::tga
