/*
 * Builds Radiance RGBE files in memory and decodes them with loadHDR, reading from an ArrayStream
 * into an HDRImageFactory. Scanlines are written either flat or in the run-length form, where each
 * of the four byte planes is packed separately. The tests cover the signature, header and
 * resolution checks with their error messages, and the float conversion. They also cover how
 * short, overlong or malformed scanline data is handled, and finally compare random files against
 * stb_image.
 */
#include <ostrel/core/stream.h>
#include <ostrel/image/io/hdr.h>

#include "support/byte_writer.h"
#include "support/decoded_image.h"
#include "support/stb_peer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::ByteWriter;
using testsupport::DecodedHDR;
using Bytes = std::vector<std::uint8_t>;
using RGBE = std::array<std::uint8_t, 4>;

// Flat scanlines: 4 bytes per pixel.
Bytes flat(const std::vector<RGBE>& pixels) {
    Bytes out;
    for (const RGBE& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One run-length scanline: the marker, then the four planes, each as runs of 3 or
// more equal values and literal packets for the rest.
Bytes encodeScanline(const std::vector<RGBE>& pixels) {
    const std::size_t width = pixels.size();
    // The scanline marker is two bytes of 2 followed by the width's high and low bytes.
    Bytes out{2, 2, static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width)};
    for (std::size_t plane = 0; plane < 4; ++plane) {
        std::size_t x = 0;
        while (x < width) {
            std::size_t run = 1;
            while (x + run < width && run < 127 && pixels[x + run][plane] == pixels[x][plane]) ++run;
            if (run >= 3) {
                // A count byte above 128 means count - 128 copies of the value byte that follows.
                out.push_back(static_cast<std::uint8_t>(128 + run));
                out.push_back(pixels[x][plane]);
                x += run;
                continue;
            }
            const std::size_t start = x;
            // A literal packet grows until it holds 128 bytes, the plane ends, or three equal
            // values begin. Because the run check just failed at x, at least one byte is always
            // taken.
            while (x < width && x - start < 128 &&
                   !(x + 2 < width && pixels[x][plane] == pixels[x + 1][plane] &&
                     pixels[x][plane] == pixels[x + 2][plane]))
                ++x;
            // A count byte from 1 to 128 is followed by that many raw values.
            out.push_back(static_cast<std::uint8_t>(x - start));
            for (std::size_t k = start; k < x; ++k) out.push_back(pixels[k][plane]);
        }
    }
    return out;
}

Bytes file(const std::string& head, const Bytes& scanlines) {
    return ByteWriter().text(head).bytes(scanlines).data();
}

// The header text ends with an empty line; each test appends its own resolution line after it.
const std::string kHead = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";

// Default DecodeLimits are used unless a test passes its own.
DecodedHDR decode(const Bytes& bytes, const ostrel::DecodeLimits& limits = {}) {
    ostrel::ArrayStream stream(bytes);
    ostrel::HDRImageFactory factory;
    return testsupport::takeHDRImage(ostrel::hdr::loadHDR(stream, factory, limits));
}

TEST(HDRReader, ReadsTheSignatureHeaderAndResolution) {
    struct Case {
        const char* name;
        std::string head;
        std::string error;
        std::uint32_t width = 0, height = 0;
    };
    // On every failure the test expects no image and a reported size of 0 × 0.
    const std::string badSignature = "loadHDR error: signature check failed";
    const std::string badResolution = "loadHDR error: invalid resolution line";
    // The resolution line must read "-Y height +X width" with each size in 1 to 2^32-1. The signs
    // in front of Y and X are not checked, but the order of the axes is. A 40000 × 40000 image
    // passes the format checks but fails the default limits.
    const Case cases[] = {
        {"RADIANCE", "#?RADIANCE\n\n-Y 2 +X 3\n", "", 3, 2},
        {"RGBE", "#?RGBE\n\n-Y 2 +X 3\n", "", 3, 2},
        {"header lines are skipped, however long",
         "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n# " + std::string(100000, 'x') +
             "\n\n-Y 1 +X 1\n",
         "", 1, 1},
        {"signs are ignored", "#?RGBE\n\n+Y 4 -X 1\n", "", 1, 4},
        {"extra spaces", "#?RGBE\n\n-Y   4 +X\t5\n", "", 5, 4},
        {"other first line", "#?RADIANCF\n\n-Y 1 +X 1\n", badSignature},
        {"RGBE without its newline", "#?RGBE \n-Y 1 +X 1\n", badSignature},
        {"too short for a signature", "#?RGB", badSignature},
        {"nothing", "", badSignature},
        {"no resolution line", "#?RADIANCE\n\n", badResolution},
        {"no empty line", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n", badResolution},
        {"three fields", "#?RADIANCE\n\n-Y 2 +X\n", badResolution},
        {"axes swapped", "#?RADIANCE\n\n-X 2 +Y 3\n", badResolution},
        {"not a number", "#?RADIANCE\n\n-Y two +X 3\n", badResolution},
        {"beyond 32 bits", "#?RADIANCE\n\n-Y 4294967296 +X 3\n", badResolution},
        {"zero height", "#?RADIANCE\n\n-Y 0 +X 3\n", badResolution},
        {"beyond the limits", "#?RADIANCE\n\n-Y 40000 +X 40000\n", "loadHDR error: image too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only headers are written here, so successful cases decode images whose pixels stay at
        // their fill values.
        const DecodedHDR d = decode(file(c.head, {}));
        EXPECT_EQ(d.error, c.error);
        // An image is returned exactly when no error is reported.
        EXPECT_EQ(d.hasImage, c.error.empty());
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
    }
}

TEST(HDRReader, DecodesScanlines) {
    using Pixel = std::array<float, 4>;
    struct Case {
        const char* name;
        std::uint32_t width, height;
        Bytes scanlines;
        std::vector<Pixel> pixels;
    };
    const Pixel none{0, 0, 0, 1};
    std::vector<RGBE> ramp;
    for (int i = 0; i < 10; ++i) ramp.push_back({128, 64, static_cast<std::uint8_t>(i < 5 ? 32 : 128), 129});
    std::vector<Pixel> rampPixels;
    for (int i = 0; i < 10; ++i) rampPixels.push_back({1.0f, 0.5f, i < 5 ? 0.25f : 1.0f, 1});
    // After a marker for width 4, red is a run of 4 × 128. Green's count byte 0xFF asks for 127
    // zeros, more than the plane holds, and only 4 are kept. Blue gets 4 zeros and the exponent
    // plane gets 4 × 129.
    const Bytes longRun{2, 2, 0, 4, 0x84, 128, 0xFF, 0, 0x84, 0, 0x84, 129};
    // Each channel is mantissa / 256 × 2^(e - 128). With e = 129, a mantissa of 128 gives 1.0, 64
    // gives 0.5 and 32 gives 0.25. With e = 0 the pixel is black whatever the mantissa, and alpha
    // is always 1. The pixel (2,2,0,5) in a 2-wide image does not match the marker for width 2, so
    // it is decoded as a pixel: 2 × 2^(5 - 136). The old-style pixel (1,1,1,n) repeats the
    // previous pixel n times, and the repetition stops at the end of the row. Where run-length
    // data stops early, the missing exponent bytes read as 0, so those pixels come out as
    // (0,0,0,1).
    const Case cases[] = {
        {"mantissa / 256 times 2^(e - 128)",
         3,
         1,
         flat({{128, 64, 32, 129}, {0, 0, 0, 0}, {255, 1, 2, 0}}),
         {{1.0f, 0.5f, 0.25f, 1}, none, none}},
        {"rows top to bottom",
         1,
         2,
         flat({{128, 0, 0, 129}, {0, 128, 0, 130}}),
         {{1, 0, 0, 1}, {0, 2, 0, 1}}},
        {"run-length scanline", 10, 1, encodeScanline(ramp), rampPixels},
        {"a run longer than the plane is cut at its end",
         4,
         1,
         longRun,
         {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}}},
        {"a marker whose width differs is a flat pixel",
         2,
         1,
         flat({{2, 2, 0, 5}, {128, 0, 0, 129}}),
         {{std::ldexp(2.0f, -131), std::ldexp(2.0f, -131), 0, 1}, {1, 0, 0, 1}}},
        {"old-style run repeats the previous pixel",
         4,
         1,
         flat({{128, 0, 0, 129}, {1, 1, 1, 2}, {0, 128, 0, 129}}),
         {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}},
        {"old-style run is cut at the row end",
         2,
         2,
         flat({{128, 0, 0, 129}, {1, 1, 1, 200}, {0, 128, 0, 129}, {0, 0, 128, 129}}),
         {{1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}},
        {"data that ends early leaves (0, 0, 0, 1)",
         3,
         2,
         flat({{128, 0, 0, 129}, {128, 0, 0, 129}}),
         {{1, 0, 0, 1}, {1, 0, 0, 1}, none, none, none, none}},
        {"a run-length scanline that ends early",
         4,
         2,
         {2, 2, 0, 4, 0x84, 128, 0x84, 0, 0x84, 0, 0x82, 129},
         {{1, 0, 0, 1}, {1, 0, 0, 1}, none, none, none, none, none, none}},
        {"count bytes of 0 add nothing and end with the data",
         4,
         1,
         {2, 2, 0, 4, 0, 0, 0, 0, 0, 0},
         {none, none, none, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedHDR d = decode(
            file("#?RADIANCE\n\n-Y " + std::to_string(c.height) + " +X " + std::to_string(c.width) + "\n",
                 c.scanlines));
        ASSERT_EQ(d.error, "");
        // Four floats are stored per pixel.
        ASSERT_EQ(d.pixels.size(), c.pixels.size() * 4);
        for (std::size_t i = 0; i < c.pixels.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ((Pixel{d.pixels[4 * i], d.pixels[4 * i + 1], d.pixels[4 * i + 2], d.pixels[4 * i + 3]}),
                      c.pixels[i]);
        }
    }
}

// stb_image converts with the same ldexp(mantissa, e - 136), so the floats must agree
// bit for bit on flat and run-length files alike.
TEST(HDRReader, AgreesWithStbImage) {
    // A fixed seed keeps the random files the same on every run.
    std::mt19937 random(7);
    for (std::uint32_t width : {1u, 5u, 8u, 31u, 300u}) {
        const std::uint32_t height = 3;
        SCOPED_TRACE(width);
        Bytes scanlines;
        for (std::uint32_t y = 0; y < height; ++y) {
            std::vector<RGBE> row(width);
            for (std::uint32_t x = 0; x < width; ++x) {
                // About a quarter of the pixels copy their left neighbour, giving the encoder runs
                // to find. The exponent is 0 about one time in eight and otherwise 100 to 159,
                // keeping values finite.
                if (x > 0 && random() % 4 == 0) {
                    row[x] = row[x - 1];
                } else {
                    row[x] = {std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()),
                              std::uint8_t(random() % 8 == 0 ? 0 : 100 + random() % 60)};
                }
            }
            // stb reads run-length scanlines only for widths of 8 to 32767.
            const Bytes encoded = width >= 8 ? encodeScanline(row) : flat(row);
            scanlines.insert(scanlines.end(), encoded.begin(), encoded.end());
        }
        const Bytes bytes =
            file(kHead + "-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n", scanlines);
        const DecodedHDR d = decode(bytes);
        ASSERT_EQ(d.error, "");
        testsupport::expectSameAsStb(bytes, d);
    }
}

}  // namespace
