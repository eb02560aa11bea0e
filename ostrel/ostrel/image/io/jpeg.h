#pragma once
// JPEG reader: baseline (sequential, Huffman-coded) JFIF files with three
// components (Y, Cb, Cr) into an 8-bit RGB image made through the factory.
// Progressive, arithmetic-coded, grey-scale and 12-bit files and files with
// restart intervals are refused. Chroma is upsampled by repetition.
//
// The result is the image, or null and an error text that begins
// "loadJPEG error: ". Entropy-coded data that ends early decodes the rest of the
// image from zero bits without an error; every header value is checked, and the
// reader never throws for bad data.

#include <ostrel/image/io/limits.h>
#include <ostrel/image/io/result.h>

#include <cstdint>
#include <span>

namespace ostrel {
class InputStream;
}

namespace ostrel::jpeg {

// One node of a Huffman decoding tree: bit 1 leads to the right child, bit 0 to
// the left; children are indices into the tree's node list (-1 for none).
struct HuffmanTreeNode {
    std::int16_t left = -1;
    std::int16_t right = -1;
    std::uint8_t symbol = 0;
    bool leaf = false;
};

ImageResult loadJPEG(InputStream& input, SuperImageFactory& factory, const DecodeLimits& limits = {});

// The integer inverse DCT of one block of dequantised coefficients in natural
// order, in place. The results are level-shifted samples minus 128, unclamped.
void inverseDCT(std::span<std::int32_t, 64> block);

}  // namespace ostrel::jpeg
