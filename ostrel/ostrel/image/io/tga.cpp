/*
 * Decodes TGA true-colour images, uncompressed or run-length encoded, with 24 or 32 bits per
 * pixel, into 8-bit images made by the caller's factory. loadTGA reads the header, checks the
 * type, depth and size against the limits, skips the ID field and any colour map, then fills the
 * pixel buffer either row by row or through decodeRLE. Either way the rows end up top first.
 * swapRedBlue then turns TGA's blue-first byte order into red-first. Data that ends early leaves
 * the remaining pixels as the factory created them.
 */
#include <ostrel/image/io/tga.h>

#include <ostrel/core/stream.h>
#include <ostrel/image/io/utils.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ostrel::tga {

namespace {

constexpr const char* kOnlyRGB = "loadTGA error: only RGB images are supported";
constexpr const char* kInvalidSize = "loadTGA error: invalid image size";
constexpr const char* kTooLarge = "loadTGA error: image too large";

// When this descriptor bit is set, rows are stored top row first; otherwise they are stored bottom
// row first.
constexpr std::uint8_t kTopLeftOrigin = 0x20;

// Packets: a header byte h of 128 or more repeats the next pixel h - 127 times,
// a smaller h is followed by h + 1 literal pixels. Packets are cut at the end of
// the image; decoding ends with the data.
template <std::uint32_t pixelSize>
void decodeRLE(utils::ByteSource& source, std::uint8_t* pixels, std::uint64_t count) {
    std::uint64_t done = 0;
    std::uint8_t pixel[pixelSize] = {};
    while (done < count) {
        const int header = source.next();
        if (header < 0) return;
        // The count is clipped to the pixels still missing. For example, header 130 repeats one
        // pixel 3 times, and header 2 gives 3 literal pixels.
        const std::uint64_t n =
            std::min<std::uint64_t>(header >= 128 ? header - 127 : header + 1, count - done);
        if (header >= 128) {
            // Bytes missing at the end of the data read as 0.
            const std::size_t got = source.read(pixel, pixelSize);
            std::fill(pixel + got, pixel + pixelSize, std::uint8_t{0});
            for (std::uint64_t k = 0; k < n; ++k)
                std::memcpy(pixels + (done + k) * pixelSize, pixel, pixelSize);
            done += n;
            // A short run pixel means the data has ended, so decoding stops after filling this
            // run.
            if (got != pixelSize) return;
        } else {
            // Only the kept pixels are read. For example, header 5 (six literals) with two pixels
            // left reads 2 pixels and skips the other 4.
            const std::size_t bytes = static_cast<std::size_t>(n * pixelSize);
            const std::size_t got = source.read(pixels + done * pixelSize, bytes);
            if (got != bytes) return;
            done += n;
            // The literal pixels that fall beyond the image.
            source.skip((std::uint64_t{static_cast<std::uint32_t>(header)} + 1 - n) * pixelSize);
        }
    }
}

void flipRows(std::uint8_t* pixels, std::uint32_t height, std::size_t rowBytes) {
    // height is at least 1, so height - 1 cannot wrap. Row pairs are swapped moving inward, and
    // the middle row of an odd height stays put.
    for (std::uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes, pixels + bottom * rowBytes);
}

}  // namespace

void swapRedBlue(SuperImage& image) {
    const std::uint32_t pixelSize = image.pixelSize();
    // Only 8-bit images with three or more channels are changed. Bytes 0 and 2 of each pixel swap,
    // and alpha stays.
    if (image.channels() < 3 || image.bitDepth() != 8) return;
    std::span<std::uint8_t> data = image.data();
    for (std::size_t i = 0; i + pixelSize <= data.size(); i += pixelSize) std::swap(data[i], data[i + 2]);
}

ImageResult loadTGA(InputStream& input, SuperImageFactory& factory, const DecodeLimits& limits) {
    std::uint8_t idLength = 0, colourMapType = 0, imageType = 0, colourMapEntrySize = 0;
    std::uint16_t colourMapFirst = 0, colourMapLength = 0, xOrigin = 0, yOrigin = 0, width = 0, height = 0;
    std::uint8_t bitsPerPixel = 0, descriptor = 0;
    utils::readStruct(input, idLength, colourMapType, imageType, colourMapFirst, colourMapLength,
                      colourMapEntrySize, xOrigin, yOrigin, width, height, bitsPerPixel, descriptor);
    // Type 2 is uncompressed true colour and type 10 is run-length-encoded true colour.
    if (imageType != 2 && imageType != 10) return imageError(kOnlyRGB);
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return imageError(kOnlyRGB);
    if (width == 0 || height == 0) return imageError(kInvalidSize);
    const std::uint32_t channels = bitsPerPixel / 8;
    const auto bytes = limits.imageBytes(width, height, channels);
    // An empty size is refused as too large; otherwise *bytes is the buffer length used below.
    if (!bytes) return imageError(kTooLarge);

    ImagePtr<> image = factory.createImage(width, height, channels, 8, 1);
    if (!image) return imageError(kTooLarge);
    std::uint8_t* pixels = image->data().data();
    const std::size_t rowBytes = std::size_t{width} * channels;
    const bool topLeft = (descriptor & kTopLeftOrigin) != 0;

    utils::ByteSource source(input);
    // The ID field, then the colour map that a true-colour file may still carry.
    source.skip(idLength);
    // Entries are rounded up to whole bytes, so a 15-bit entry takes 2 bytes.
    if (colourMapType == 1) source.skip(std::uint64_t{colourMapLength} * ((colourMapEntrySize + 7u) / 8));

    if (imageType == 2) {
        for (std::uint32_t r = 0; r < height; ++r) {
            // Each row goes straight to its final place, so no flip is needed afterwards.
            const std::uint32_t y = topLeft ? r : height - 1 - r;
            if (source.read(pixels + y * rowBytes, rowBytes) != rowBytes) break;
        }
        if (channels == 4) {
            // Only the descriptor's alpha bits count, widened to 8 bits.
            const unsigned alphaBits = std::min(descriptor & 0x0Fu, 8u);
            // With 1 alpha bit, keep is 1 and the shift is 7, so 1 becomes 128. With 0 bits, every
            // alpha becomes 0. With 8 bits, alpha is unchanged.
            const unsigned keep = (1u << alphaBits) - 1;
            for (std::size_t i = 3; i < *bytes; i += 4)
                pixels[i] = static_cast<std::uint8_t>((pixels[i] & keep) << (8 - alphaBits));
        }
    } else {
        const std::uint64_t count = std::uint64_t{width} * height;
        if (channels == 3)
            decodeRLE<3>(source, pixels, count);
        else
            decodeRLE<4>(source, pixels, count);
        // RLE pixels are decoded in file order, so bottom-first files are flipped here.
        if (!topLeft) flipRows(pixels, height, rowBytes);
    }
    swapRedBlue(*image);
    return imageSuccess(std::move(image));
}

}  // namespace ostrel::tga
