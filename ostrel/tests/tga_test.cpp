/*
 * Tests the TGA reader on files assembled in memory. A Tga value describes the header fields and
 * payload, and build turns it into file bytes. For type 10, encodeRLE packs the pixels into
 * run-length packets first. decode feeds those bytes through an ArrayStream into loadTGA and turns
 * the result into a Decoded. The tests compare that result with hand-worked pixels, with the exact
 * error strings for refused files, and with stb_image decoding the same bytes.
 */
#include <ostrel/core/stream.h>
#include <ostrel/image/io/tga.h>

#include "support/byte_writer.h"
#include "support/decoded_image.h"
#include "support/stb_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::ByteWriter;
using testsupport::Decoded;
using Bytes = std::vector<std::uint8_t>;

// Defaults describe a 1×1, 24-bit, uncompressed true-colour image (type 2) stored bottom-up, so
// each test case sets only the fields it varies. The cases below use descriptor bit 0x20 for
// top-left origin and its low four bits for the alpha bit count.
struct Tga {
    std::uint8_t colourMapType = 0;
    std::uint8_t imageType = 2;
    std::uint16_t colourMapLength = 0;
    std::uint8_t colourMapEntrySize = 0;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    std::uint8_t bitsPerPixel = 24;
    std::uint8_t descriptor = 0;
    std::string id{};
    Bytes colourMap{};
    Bytes data{};
};

// Emits the 18 header bytes in file order, little-endian: ID length, map type, image type, map
// start, map length, entry size, then x and y origin, width, height, depth and descriptor. The ID,
// colour map and pixel data follow back to back.
Bytes build(const Tga& t) {
    ByteWriter w;
    w.u8(t.id.size())
        .u8(t.colourMapType)
        .u8(t.imageType)
        .le16(0)
        .le16(t.colourMapLength)
        .u8(t.colourMapEntrySize);
    // The x and y origin are always written as 0; only width, height, depth and descriptor vary.
    w.le16(0).le16(0).le16(t.width).le16(t.height).u8(t.bitsPerPixel).u8(t.descriptor);
    w.text(t.id).bytes(t.colourMap).bytes(t.data);
    return w.data();
}

// Run-length packets of pixelSize-byte pixels: runs of repeated pixels, literals
// for the rest, each packet at most 128 pixels and never crossing a row.
Bytes encodeRLE(const Bytes& pixels, std::size_t pixelSize, std::size_t width) {
    Bytes out;
    // A trailing partial pixel is ignored, since count rounds down.
    const std::size_t count = pixels.size() / pixelSize;
    auto same = [&](std::size_t a, std::size_t b) {
        return std::equal(pixels.begin() + a * pixelSize, pixels.begin() + (a + 1) * pixelSize,
                          pixels.begin() + b * pixelSize);
    };
    for (std::size_t i = 0; i < count;) {
        // The first index past the current row, e.g. i = 5 with width 3 gives (1 + 1) × 3 = 6.
        // Both kinds of packet stop there, so no packet spans two rows.
        const std::size_t rowEnd = (i / width + 1) * width;
        std::size_t run = 1;
        while (i + run < rowEnd && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            // Run header: high bit set, low seven bits holding run − 1. A run of 4 gives 127 + 4 =
            // 131 = 0x83, the same packet the decoding case below spells out by hand.
            out.push_back(static_cast<std::uint8_t>(127 + run));
            out.insert(out.end(), pixels.begin() + i * pixelSize, pixels.begin() + (i + 1) * pixelSize);
            i += run;
            continue;
        }
        // A literal grows until the next two pixels are equal, leaving that pair to open a run.
        // For A B C C, the check at B sees B ≠ C and takes B, then the check at C sees C = C and
        // stops. That yields a literal of A B followed by a run of two Cs.
        std::size_t literal = 1;
        while (i + literal < rowEnd && literal < 128 &&
               !(i + literal + 1 < rowEnd && same(i + literal, i + literal + 1)))
            ++literal;
        // Literal header: high bit clear, count − 1, so a single pixel is written as 0x00.
        out.push_back(static_cast<std::uint8_t>(literal - 1));
        out.insert(out.end(), pixels.begin() + i * pixelSize, pixels.begin() + (i + literal) * pixelSize);
        i += literal;
    }
    return out;
}

// Limits default to DecodeLimits{}, which the "larger than the limits" case relies on to refuse
// 65535 × 65535.
Decoded decode(const Bytes& file, const ostrel::DecodeLimits& limits = {}) {
    ostrel::ArrayStream stream(file);
    ostrel::ImageFactory factory;
    return testsupport::takeImage(ostrel::tga::loadTGA(stream, factory, limits));
}

// Expected pixels are listed top row first in RGB order, while files store BGR. In the first case,
// the bottom-up file rows 1..6 and 7..12 therefore come out as 9 8 7 12 11 10, then 3 2 1 6 5 4.
TEST(TGAReader, DecodesRawAndRunLengthFiles) {
    struct Case {
        const char* name;
        Tga file;
        std::uint32_t channels;
        Bytes pixels;  // image rows top first, red first
    };
    const Case cases[] = {
        {"24 bits bottom-up: the first file row is the last image row, red and blue swapped",
         Tga{.width = 2, .height = 2, .data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
         3,
         {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        {"24 bits top-left origin keeps the file order",
         Tga{.width = 1, .height = 2, .descriptor = 0x20, .data = {1, 2, 3, 4, 5, 6}},
         3,
         {3, 2, 1, 6, 5, 4}},
        {"32 bits with 8 alpha bits keeps alpha",
         Tga{.bitsPerPixel = 32, .descriptor = 8, .data = {1, 2, 3, 0x9C}},
         4,
         {3, 2, 1, 0x9C}},
        {"32 bits with 0 alpha bits gives alpha 0",
         Tga{.bitsPerPixel = 32, .descriptor = 0, .data = {1, 2, 3, 0xFF}},
         4,
         {3, 2, 1, 0}},
        {"32 bits with 1 alpha bit widens it to the top bit",
         Tga{.width = 2, .bitsPerPixel = 32, .descriptor = 1, .data = {1, 2, 3, 0x03, 4, 5, 6, 0xFE}},
         4,
         {3, 2, 1, 0x80, 6, 5, 4, 0}},
        {"32 bits with more than 8 alpha bits counts 8",
         Tga{.bitsPerPixel = 32, .descriptor = 0x0C, .data = {1, 2, 3, 0x9C}},
         4,
         {3, 2, 1, 0x9C}},
        {"the ID field and a colour map carried by a true-colour file are skipped",
         Tga{.colourMapType = 1,
             .colourMapLength = 2,
             .colourMapEntrySize = 24,
             .id = "abc",
             .colourMap = {9, 9, 9, 9, 9, 9},
             .data = {1, 2, 3}},
         3,
         {3, 2, 1}},
        {"raw data that ends early: the missing bytes read as 0",
         Tga{.width = 2, .height = 2, .descriptor = 0x20, .data = {1, 2, 3, 4, 5, 6, 7}},
         3,
         {3, 2, 1, 6, 5, 4, 0, 0, 7, 0, 0, 0}},
        {"run packet 0x83 writes its pixel 4 times, 0x02 is followed by 3 literals",
         Tga{.imageType = 10,
             .width = 7,
             .descriptor = 0x20,
             .data = {0x83, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
         3,
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
        {"run-length rows bottom-up come out the same way up as raw ones",
         Tga{.imageType = 10, .width = 1, .height = 2, .data = {0x00, 1, 2, 3, 0x00, 4, 5, 6}},
         3,
         {6, 5, 4, 3, 2, 1}},
        {"packets that run past the image are cut there",
         Tga{.imageType = 10,
             .width = 2,
             .height = 1,
             .descriptor = 0x20,
             .data = {0x81, 1, 2, 3, 0xFF, 4, 5, 6}},
         3,
         {3, 2, 1, 3, 2, 1}},
        {"literal packets that run past the image are cut there",
         Tga{.imageType = 10,
             .width = 2,
             .height = 1,
             .descriptor = 0x20,
             .data = {0x00, 1, 2, 3, 0x7F, 4, 5, 6, 7, 8, 9}},
         3,
         {3, 2, 1, 6, 5, 4}},
        {"run-length data that ends early: the missing bytes read as 0",
         Tga{.imageType = 10,
             .width = 3,
             .height = 1,
             .bitsPerPixel = 32,
             .descriptor = 0x28,
             .data = {0x01, 1, 2, 3, 4, 5, 6}},
         4,
         {3, 2, 1, 4, 0, 6, 5, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(build(c.file));
        // Checked before the pixels so that a refused case stops there instead of comparing empty
        // vectors.
        ASSERT_EQ(d.error, "");
        ASSERT_TRUE(d.hasImage);
        EXPECT_EQ(d.width, c.file.width);
        EXPECT_EQ(d.height, c.file.height);
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_EQ(d.pixels, c.pixels);
    }
}

// Every unsupported image type or pixel depth, and even an empty stream, yields the same "only
// RGB" message. Only bad or oversized dimensions get their own errors.
TEST(TGAReader, RefusesWhatItCannotRead) {
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    const std::string onlyRGB = "loadTGA error: only RGB images are supported";
    const Case cases[] = {
        {"empty stream", {}, onlyRGB},
        {"colour-mapped", build({.colourMapType = 1, .imageType = 1, .bitsPerPixel = 8, .data = {0}}),
         onlyRGB},
        {"grey", build({.imageType = 3, .bitsPerPixel = 8, .data = {0}}), onlyRGB},
        {"run-length grey", build({.imageType = 11, .bitsPerPixel = 8, .data = {0}}), onlyRGB},
        {"16 bits per pixel", build({.bitsPerPixel = 16, .data = {0, 0}}), onlyRGB},
        {"8 bits per pixel true colour", build({.bitsPerPixel = 8, .data = {0}}), onlyRGB},
        {"40 bits per pixel", build({.imageType = 10, .bitsPerPixel = 40, .data = {0}}), onlyRGB},
        {"zero width", build({.width = 0}), "loadTGA error: invalid image size"},
        {"larger than the limits", build({.width = 65535, .height = 65535}),
         "loadTGA error: image too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.file);
        EXPECT_FALSE(d.hasImage);
        EXPECT_EQ(d.error, c.error);
    }
}

TEST(TGAReader, AgreesWithStbImage) {
    // A fixed seed makes every run produce the same pixels, so a failure repeats.
    std::mt19937 random(99);
    for (std::uint8_t bits : {24, 32}) {
        for (std::uint8_t type : {2, 10}) {
            for (std::uint8_t origin : {0x00, 0x20}) {
                for (std::uint16_t width : {1, 3, 7}) {
                    const std::uint16_t height = 3;
                    const std::size_t pixelSize = bits / 8;
                    SCOPED_TRACE(testing::Message() << int(bits) << " bits, type " << int(type) << ", origin "
                                                    << int(origin) << ", width " << width);
                    // Repeated pixels in places, so that the encoder writes runs as well as literals.
                    Bytes pixels(std::size_t{width} * height * pixelSize);
                    for (std::size_t i = 0; i < pixels.size(); i += pixelSize) {
                        // About one pixel in three copies its left neighbour, producing equal
                        // pairs that make encodeRLE write run packets. The i > 0 test keeps the
                        // first pixel from reading before the buffer.
                        if (i > 0 && random() % 3 == 0) {
                            std::copy_n(pixels.begin() + (i - pixelSize), pixelSize, pixels.begin() + i);
                        } else {
                            for (std::size_t k = 0; k < pixelSize; ++k)
                                pixels[i + k] = static_cast<std::uint8_t>(random());
                        }
                    }
                    // For 32-bit files the descriptor gets 8 alpha bits, so the reader keeps the
                    // fourth byte rather than zeroing it (see the "0 alpha bits" case). Type 10
                    // data goes through encodeRLE, and type 2 stores the raw pixels.
                    const Tga t{.imageType = type,
                                .width = width,
                                .height = height,
                                .bitsPerPixel = bits,
                                .descriptor = static_cast<std::uint8_t>(origin | (bits == 32 ? 8 : 0)),
                                .data = type == 10 ? encodeRLE(pixels, pixelSize, width) : pixels};
                    const Bytes file = build(t);
                    const Decoded d = decode(file);
                    ASSERT_EQ(d.error, "");
                    // Reader channels equal bytes per pixel (3 or 4). stb is then asked for that
                    // same count, so both sides hold the same number of bytes per pixel.
                    EXPECT_EQ(d.channels, pixelSize);
                    testsupport::expectSameAsStb(file, d);
                }
            }
        }
    }
}

}  // namespace
