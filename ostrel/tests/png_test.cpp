/*
 * Exercises the PNG reader and writer end to end. Small helpers build PNG files byte by byte: the
 * signature, an IHDR, zlib-compressed filtered rows and any chunk. The files go through an
 * in-memory stream into png::loadPNG. randomImage and save drive png::savePNG into a MemoryOutput.
 * Results are checked against exact expected pixels, against libpng through the pngpeer helpers,
 * and against the exact error strings each side returns. The factory passed to load decides what
 * an animated file yields: an animated factory gets every frame, and the default unmanaged factory
 * gets the first frame only.
 */
#include <ostrel/image/io/png.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <ostrel/image/animated.h>
#include <ostrel/image/unmanaged.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/memory_output.h"
#include "support/png_chunks.h"
#include "support/png_peer.h"
#include "support/temp_directory.h"

namespace {

using namespace ostrel;
using Bytes = std::vector<std::uint8_t>;

// ---- building files by hand ------------------------------------------------------------

using testsupport::pngfile::chunk;
using testsupport::pngfile::openStream;
using testsupport::pngfile::put32;

// Lays out the 13-byte IHDR payload: width and height as four bytes each, then depth, colour type,
// compression 0, filter method 0 and interlace. For example, ihdr(2, 2, 8, 0) carries 0,0,0,2,
// 0,0,0,2, 8,0,0,0,0, the same bytes the compression and filter-method error cases write by hand
// with one byte changed.
Bytes ihdr(std::uint32_t w, std::uint32_t h, int depth, int colorType, int interlace = 0) {
    Bytes d;
    put32(d, w);
    put32(d, h);
    d.insert(d.end(), {std::uint8_t(depth), std::uint8_t(colorType), 0, 0, std::uint8_t(interlace)});
    return chunk("IHDR", d);
}

Bytes deflate(const Bytes& raw) {
    // compressBound gives the worst-case compressed size, so the buffer is large enough; compress2
    // then overwrites size with the real length, and resize trims to it.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

Bytes file(std::initializer_list<Bytes> chunks) {
    // The eight-byte PNG signature comes first. Chunks follow in the order given, and no IEND is
    // added, so each test decides whether the file ends properly. file({}) is the signature alone.
    Bytes out{137, 80, 78, 71, 13, 10, 26, 10};
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Filtered rows: each row of `rowBytes` bytes from `pixels`, preceded by `filter`
// (the bytes are stored as they are, whatever the filter says).
Bytes rows(const Bytes& pixels, std::size_t rowBytes, std::uint8_t filter = 0) {
    Bytes out;
    // pixels.size() must be a multiple of rowBytes, or the last insert runs past the end. For
    // example, rows({1,2,3,4,5,6}, 3) gives 0,1,2,3,0,4,5,6.
    for (std::size_t at = 0; at < pixels.size(); at += rowBytes) {
        out.push_back(filter);
        out.insert(out.end(), pixels.begin() + at, pixels.begin() + at + rowBytes);
    }
    return out;
}

Bytes randomBytes(std::size_t n, unsigned seed) {
    // A fixed seed gives the same bytes on every run, so a failing case can be reproduced; each
    // byte keeps the low eight bits of one draw.
    std::mt19937 random(seed);
    Bytes out(n);
    for (auto& b : out) b = std::uint8_t(random());
    return out;
}

ImageResult load(const Bytes& bytes, SuperImageFactory& factory, const DecodeLimits& limits = {}) {
    // Limits default to a value-initialised DecodeLimits, which the DecodeLimits test relies on
    // for its large-file cases.
    ArrayStream stream(bytes);
    return png::loadPNG(stream, factory, limits);
}

ImageResult load(const Bytes& bytes) {
    // An unmanaged still-image factory: for an animated file it receives the first frame only.
    UnmanagedImageFactory factory;
    return load(bytes, factory);
}

Bytes pixelsOf(SuperImage& image) {
    // Copies the whole data span, so comparisons cover every byte, not just the first pixel.
    return Bytes(image.data().begin(), image.data().end());
}

using testsupport::MemoryOutput;

ImagePtr<> randomImage(std::uint32_t w, std::uint32_t h, std::uint32_t channels, std::uint32_t depth,
                       unsigned seed) {
    // The noise is sized from data().size(), so every byte of the image, whatever its layout, is
    // random.
    ImagePtr<> image = unmanaged::makeUnmanagedImage(w, h, channels, depth);
    const Bytes noise = randomBytes(image->data().size(), seed);
    std::copy(noise.begin(), noise.end(), image->data().begin());
    return image;
}

Bytes save(SuperImage& image) {
    MemoryOutput out;
    // Failure is recorded through EXPECT rather than ASSERT, so the caller still gets whatever
    // bytes were written.
    const auto saved = png::savePNG(image, out);
    EXPECT_TRUE(saved.first) << saved.second;
    EXPECT_EQ(saved.second, "");
    return out.bytes;
}

// ---- round trips and the peer --------------------------------------------------------

TEST(PNG, RoundTripThroughWriterAndReaderForEveryEightBitKind) {
    // Sizes cover a single pixel, odd widths and a 257-pixel row (1028 bytes at four channels), so
    // row lengths are not powers of two.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {3, 2}, {17, 5}, {257, 3}};
    for (std::uint32_t channels = 1; channels <= 4; ++channels) {
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(w) + "x" +
                         std::to_string(h));
            // The seed differs for every width and channel pair, so no two cases share their
            // noise.
            ImagePtr<> image = randomImage(w, h, channels, 8, w * 31 + channels);
            const Bytes saved = save(*image);
            auto [loaded, error] = load(saved);
            ASSERT_TRUE(loaded) << error;
            EXPECT_EQ(error, "");
            EXPECT_EQ(loaded->pixelFormat(), image->pixelFormat());
            EXPECT_EQ(loaded->width(), w);
            EXPECT_EQ(loaded->height(), h);
            EXPECT_EQ(pixelsOf(*loaded), pixelsOf(*image));
            // libpng reads our file to the same pixels.
            const pngpeer::Decoded peer = pngpeer::read(saved);
            // Our writer's output is also read by libpng, which must report the same channel count
            // and pixels.
            EXPECT_EQ(peer.channels, channels);
            EXPECT_EQ(peer.pixels, pixelsOf(*image));
        }
    }
}

// One libpng-written file and what our reader must make of it. Palette images come back expanded
// to 8-bit RGB, or RGBA when a tRNS chunk is present.
struct PeerCase {
    const char* name;
    pngpeer::WriteOptions options;
    unsigned channels;  // of the image we expect
    unsigned bitDepth;
};

// Packed rows for libpng whose palette indices stay below the palette size.
Bytes peerRows(const pngpeer::WriteOptions& o, unsigned seed) {
    // Samples per pixel by colour type; palette falls to the default of one sample, an index.
    const int samples = o.colorType == PNG_COLOR_TYPE_GRAY         ? 1
                        : o.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                        : o.colorType == PNG_COLOR_TYPE_RGB        ? 3
                        : o.colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                   : 1;
    // Bits per row are rounded up to whole bytes. For example, a 13-pixel row of 2-bit indices is
    // 26 bits, so (26 + 7) / 8 = 4 bytes.
    const std::size_t rowBytes = (std::size_t(o.width) * samples * o.bitDepth + 7) / 8;
    Bytes out = randomBytes(rowBytes * o.height, seed);
    // Random bytes could name entries past the palette, so palette rows are rebuilt from zero.
    // Each random index is below paletteSize and is packed highest bits first.
    if (o.colorType == PNG_COLOR_TYPE_PALETTE) {
        std::mt19937 random(seed);
        std::fill(out.begin(), out.end(), 0);
        for (std::uint32_t y = 0; y < o.height; ++y) {
            for (std::uint32_t x = 0; x < o.width; ++x) {
                const unsigned index = random() % o.paletteSize;
                const std::size_t bit = std::size_t(x) * o.bitDepth;
                // For depth 2 and x = 5, bit is 10: the index goes into byte 1, shifted left by 8
                // - 2 - 2 = 4.
                out[y * rowBytes + bit / 8] |= std::uint8_t(index << (8 - o.bitDepth - bit % 8));
            }
        }
    }
    return out;
}

TEST(PNG, DecodesWhatLibpngWritesToTheSamePixelsAsLibpng) {
    using O = pngpeer::WriteOptions;
    // Palette cases expect 8-bit samples even at depths 1 to 4, and 3 or 4 channels depending on
    // whether the case has a tRNS count. Filter cases fix one filter per file; the last case
    // splits the data into many IDAT chunks.
    const PeerCase cases[] = {
        {"grey 8", O{33, 7, PNG_COLOR_TYPE_GRAY, 8}, 1, 8},
        {"grey 16", O{9, 4, PNG_COLOR_TYPE_GRAY, 16}, 1, 16},
        {"grey-alpha 8", O{20, 6, PNG_COLOR_TYPE_GRAY_ALPHA, 8}, 2, 8},
        {"grey-alpha 16", O{5, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 16}, 2, 16},
        {"rgb 8", O{31, 9, PNG_COLOR_TYPE_RGB, 8}, 3, 8},
        {"rgb 16", O{7, 3, PNG_COLOR_TYPE_RGB, 16}, 3, 16},
        {"rgba 8", O{64, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8}, 4, 8},
        {"rgba 16", O{6, 6, PNG_COLOR_TYPE_RGB_ALPHA, 16}, 4, 16},
        {"palette 1", O{10, 4, PNG_COLOR_TYPE_PALETTE, 1, 2}, 3, 8},
        {"palette 2", O{13, 3, PNG_COLOR_TYPE_PALETTE, 2, 4}, 3, 8},
        {"palette 4", O{11, 5, PNG_COLOR_TYPE_PALETTE, 4, 16}, 3, 8},
        {"palette 8", O{40, 4, PNG_COLOR_TYPE_PALETTE, 8, 256}, 3, 8},
        {"palette 8, short palette", O{9, 9, PNG_COLOR_TYPE_PALETTE, 8, 5}, 3, 8},
        {"palette 4 with full tRNS", O{7, 7, PNG_COLOR_TYPE_PALETTE, 4, 16, 16}, 4, 8},
        {"palette 8 with short tRNS", O{12, 5, PNG_COLOR_TYPE_PALETTE, 8, 200, 7}, 4, 8},
        {"filter none", O{25, 10, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, 0, PNG_FILTER_NONE}, 4, 8},
        {"filter sub", O{25, 10, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, 0, PNG_FILTER_SUB}, 4, 8},
        {"filter up", O{25, 10, PNG_COLOR_TYPE_RGB, 16, 0, 0, PNG_FILTER_UP}, 3, 16},
        {"filter average", O{25, 10, PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0, 0, PNG_FILTER_AVG}, 2, 8},
        {"filter paeth", O{25, 10, PNG_COLOR_TYPE_RGB, 8, 0, 0, PNG_FILTER_PAETH}, 3, 8},
        {"filter paeth 16-bit", O{25, 10, PNG_COLOR_TYPE_RGB_ALPHA, 16, 0, 0, PNG_FILTER_PAETH}, 4, 16},
        {"filter average palette", O{30, 6, PNG_COLOR_TYPE_PALETTE, 8, 100, 0, PNG_FILTER_AVG}, 3, 8},
        {"many small IDATs", O{50, 50, PNG_COLOR_TYPE_RGB, 8, 0, 0, PNG_ALL_FILTERS, 0, 64}, 3, 8},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes written =
            pngpeer::write(c.options, peerRows(c.options, c.options.width * 7 + c.options.height));
        const pngpeer::Decoded peer = pngpeer::read(written);
        auto [image, error] = load(written);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->channels(), c.channels);
        EXPECT_EQ(image->bitDepth(), c.bitDepth);
        EXPECT_EQ(peer.channels, c.channels);
        // libpng's decoding is the reference, so a pixel mismatch points at our reader.
        EXPECT_EQ(pixelsOf(*image), peer.pixels);
    }
}

TEST(PNG, RowsArriveInAnyPiecesAndWiderThanTheReadersWindow) {
    // Rows are taken from the inflated data as they become whole: rows of a few bytes,
    // rows of many kilobytes and rows longer than the reader's window (the widest
    // image the limits allow, at 8 bytes a pixel), IDAT chunks of a byte and of many
    // rows, every filter. libpng reads the same files as the reference.
    using O = pngpeer::WriteOptions;
    const PeerCase cases[] = {
        {"one-byte IDATs", O{17, 23, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, 0, PNG_ALL_FILTERS, 6, 1}, 4, 8},
        {"wide rows", O{9000, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, 0, PNG_ALL_FILTERS, 1, 100000}, 4, 8},
        {"rows wider than the window",
         O{32768, 3, PNG_COLOR_TYPE_RGB_ALPHA, 16, 0, 0, PNG_ALL_FILTERS, 1, 70000}, 4, 16},
        {"wide 16-bit rows, small IDATs", O{3000, 4, PNG_COLOR_TYPE_RGB, 16, 0, 0, PNG_ALL_FILTERS, 6, 333},
         3, 16},
        {"wide palette rows", O{30000, 3, PNG_COLOR_TYPE_PALETTE, 4, 16, 9}, 4, 8},
        {"tall narrow", O{1, 3000, PNG_COLOR_TYPE_GRAY, 8, 0, 0, PNG_ALL_FILTERS, 6, 50}, 1, 8},
        {"paeth rgba", O{300, 200, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, 0, PNG_FILTER_PAETH}, 4, 8},
        {"average rgba", O{300, 200, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, 0, PNG_FILTER_AVG}, 4, 8},
        {"sub rgba", O{300, 200, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, 0, PNG_FILTER_SUB}, 4, 8},
        {"up rgb", O{301, 200, PNG_COLOR_TYPE_RGB, 8, 0, 0, PNG_FILTER_UP}, 3, 8},
        {"paeth rgb", O{301, 200, PNG_COLOR_TYPE_RGB, 8, 0, 0, PNG_FILTER_PAETH}, 3, 8},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Noise: the filters' arithmetic wraps often.
        Bytes rows = peerRows(c.options, 977);
        // Adding random values would push palette indices past the palette, so only non-palette
        // rows are altered.
        std::mt19937 random(c.options.width);
        if (c.options.colorType != PNG_COLOR_TYPE_PALETTE) {
            for (std::uint8_t& b : rows) b = std::uint8_t(b + random() % 64);
        }
        const Bytes written = pngpeer::write(c.options, rows);
        const pngpeer::Decoded peer = pngpeer::read(written);
        auto [image, error] = load(written);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->channels(), c.channels);
        EXPECT_EQ(pixelsOf(*image), peer.pixels);
    }
}

// ---- details of the format ------------------------------------------------------------

TEST(PNG, PaletteIndicesBeyondPaletteOrTransparencyEntries) {
    // Four 8-bit indices: 0 and 1 in a two-entry palette with one alpha, 2 and 255 beyond it.
    const Bytes plte{10, 20, 30, 40, 50, 60};
    // Indices 2 and 255 lie beyond the two-entry palette.
    const Bytes pixels{0, 1, 2, 255};
    auto [withAlpha, e1] = load(file({ihdr(4, 1, 8, 3), chunk("PLTE", plte), chunk("tRNS", {77}),
                                      chunk("IDAT", deflate(rows(pixels, 4))), chunk("IEND", {})}));
    ASSERT_TRUE(withAlpha) << e1;
    // A tRNS chunk with at least one entry turns the palette image into RGBA8.
    EXPECT_EQ(withAlpha->pixelFormat(), std::uint32_t(IntegerPixelFormat::RGBA8));
    EXPECT_EQ(pixelsOf(*withAlpha), (Bytes{10, 20, 30, 77, 40, 50, 60, 255, 0, 0, 0, 255, 0, 0, 0, 255}));

    // An empty tRNS leaves the image RGB.
    auto [opaque, e2] = load(file(
        {ihdr(4, 1, 8, 3), chunk("PLTE", plte), chunk("tRNS", {}), chunk("IDAT", deflate(rows(pixels, 4)))}));
    ASSERT_TRUE(opaque) << e2;
    // Without alpha, each out-of-range index still yields three zero bytes.
    EXPECT_EQ(pixelsOf(*opaque), (Bytes{10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0}));
}

TEST(PNG, SixteenBitSamplesStayHighByteFirst) {
    // One RGB pixel at 16 bits: three samples of two bytes each.
    const Bytes samples{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    auto [image, error] = load(file({ihdr(1, 1, 16, 2), chunk("IDAT", deflate(rows(samples, 6)))}));
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixelFormat(), std::uint32_t(IntegerPixelFormat::RGB16));
    // The stored bytes equal the file's bytes in order, so samples are not swapped to the host's
    // byte order.
    EXPECT_EQ(pixelsOf(*image), samples);
}

TEST(PNG, CrcIsNotCheckedAndIENDIsNotNeeded) {
    const Bytes pixels{1, 2, 3, 4, 5, 6};
    // Both this IDAT and the tEXt chunk are built with false as chunk's third argument; the file
    // has no IEND, and the image still decodes from the rows alone.
    Bytes idat = chunk("IDAT", deflate(rows(pixels, 3)), false);
    auto [image, error] = load(file({ihdr(3, 2, 8, 0), chunk("tEXt", {'a', 0, 'b'}, false), idat}));
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(pixelsOf(*image), pixels);
}

TEST(PNG, ImageDataSplitOverChunksAndInterleavedWithOthers) {
    // A 4 × 5 RGB image is 60 bytes, in five rows of 12.
    const Bytes pixels = randomBytes(4 * 5 * 3, 9);
    const Bytes z = deflate(rows(pixels, 12, 0));
    // Splitting the zlib stream after its fifth byte means the reader must carry one inflate
    // stream across IDAT chunks, across an empty IDAT and across an unknown chunk type between
    // them.
    Bytes a(z.begin(), z.begin() + 5), b(z.begin() + 5, z.end());
    auto [image, error] = load(file({ihdr(4, 5, 8, 2), chunk("IDAT", a), chunk("IDAT", {}),
                                     chunk("zzZz", {1, 2}), chunk("IDAT", b), chunk("IEND", {})}));
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(pixelsOf(*image), pixels);
}

TEST(PNG, StreamThatEndsBeforeAFrameIsCompleteIsAnError) {
    // Two rows of four bytes: a 2 × 2 grey-alpha image at 8 bits needs exactly these.
    const Bytes z = deflate(rows(randomBytes(8, 1), 4));
    // The cases are the signature alone, a header with no data, a zlib stream cut three bytes
    // short, and data with no header. All four give the same message, which is distinct from the
    // size mismatch reported for wrong row counts.
    const Bytes cases[] = {
        file({}),
        file({ihdr(2, 2, 8, 4)}),
        file({ihdr(2, 2, 8, 4), chunk("IDAT", Bytes(z.begin(), z.end() - 3))}),
        // Image data before any header has nothing to decode into.
        file({chunk("IDAT", z)}),
    };
    for (const Bytes& bytes : cases) {
        auto [image, error] = load(bytes);
        EXPECT_FALSE(image);
        EXPECT_EQ(error, "loadPNG error: image data incomplete");
    }
}

// ---- errors ---------------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    Bytes bytes;
    const char* error;
};

TEST(PNG, RefusesBrokenAndUnsupportedFilesWithItsMessage) {
    // A 2 × 2 grey image with every sample 9, two rows of two bytes.
    const Bytes grey = deflate(rows(Bytes(4, 9), 2));
    const Bytes goodIdat = chunk("IDAT", grey);
    Bytes truncatedData = file({ihdr(2, 2, 8, 0), goodIdat});
    // Dropping 8 bytes removes the four-byte CRC and the last four data bytes, so the data read
    // itself comes up short.
    truncatedData.resize(truncatedData.size() - 8);
    Bytes truncatedCrc = file({ihdr(2, 2, 8, 0), goodIdat});
    // Only the CRC is cut, by two bytes, so data reads whole and the CRC read fails.
    truncatedCrc.resize(truncatedCrc.size() - 2);
    Bytes truncatedHead = file({ihdr(2, 2, 8, 0)});
    // Three bytes where an eight-byte chunk head of length and type is expected.
    truncatedHead.insert(truncatedHead.end(), {0, 0, 0});
    Bytes hugeLength = file({ihdr(2, 2, 8, 0)});
    // A length with the top bit set exceeds the PNG maximum chunk length of 2^31 − 1 and is
    // refused as a data read failure.
    hugeLength.insert(hugeLength.end(), {0x80, 0, 0, 0, 'I', 'D', 'A', 'T'});
    Bytes lyingLength = file({ihdr(2, 2, 8, 0)});
    // A legal length, but only three data bytes follow.
    lyingLength.insert(lyingLength.end(), {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 1, 2, 3});
    Bytes shortIhdr = ihdr(2, 2, 8, 0);
    // ihdr's result is 4 length bytes, 4 type bytes, 13 data bytes and a CRC. Bytes 8 to 20 are
    // the first 12 data bytes, which drops the interlace byte.
    shortIhdr = chunk("IHDR", Bytes(shortIhdr.begin() + 8, shortIhdr.begin() + 20));
    Bytes acTL8(8, 0), fcTL26(26, 0);
    // acTL's first four bytes are the frame count, here 2 read big-endian.
    acTL8[3] = 2;
    // An fcTL with sequence 0, the given size and offset, delay 1/10, dispose 0 and blend 0.
    const auto fctl = [](std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y) {
        Bytes d;
        for (std::uint32_t v : {0u, w, h, x, y}) put32(d, v);
        d.insert(d.end(), {0, 1, 0, 10, 0, 0});
        return chunk("fcTL", d);
    };

    // Every expected message below gets this prefix.
    const std::string p = "loadPNG error: ";
    // Colour type 5 at depth 8 reports the colour type, while colour type 7 at depth 3 reports the
    // depth, so a bad depth is reported first. Each short APNG or oFFs chunk is one byte below its
    // fixed size and gives the data read error. The frame cases fail on geometry: 3 + 2 exceeds a
    // width of 4, 0xFFFFFFFF + 2 wraps around in 32 bits, and a width of 0 is empty. A megabyte of
    // zeros for a 2 × 2 image is refused rather than cut off.
    const ErrorCase cases[] = {
        {"empty", {}, "signature check failed"},
        {"short signature", {137, 80, 78, 71, 13, 10, 26}, "signature check failed"},
        {"wrong signature", {137, 80, 78, 71, 13, 10, 26, 11, 0, 0, 0, 0}, "signature check failed"},
        {"chunk head cut", truncatedHead, "failed to read chunk, invalid PNG stream"},
        {"chunk data cut", truncatedData, "failed to read chunk data, invalid PNG stream"},
        {"chunk CRC cut", truncatedCrc, "failed to read chunk CRC, invalid PNG stream"},
        {"length above the format's limit", hugeLength, "failed to read chunk data, invalid PNG stream"},
        {"length beyond the file", lyingLength, "failed to read chunk data, invalid PNG stream"},
        {"header of 12 bytes", file({shortIhdr}), "illegal header chunk"},
        {"grey 4-bit", file({ihdr(2, 2, 4, 0)}), "unsupported bit depth"},
        {"rgb 1-bit", file({ihdr(2, 2, 1, 2)}), "unsupported bit depth"},
        {"palette 16-bit", file({ihdr(2, 2, 16, 3)}), "unsupported bit depth"},
        {"colour type 5", file({ihdr(2, 2, 8, 5)}), "unsupported color type"},
        {"colour type 7 with odd depth", file({ihdr(2, 2, 3, 7)}), "unsupported bit depth"},
        {"compression 1", file({chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 0, 1, 0, 0})}),
         "unsupported compression method"},
        {"filter method 1", file({chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 0, 0, 1, 0})}),
         "unsupported filter method"},
        {"interlaced", file({ihdr(2, 2, 8, 0, 1)}), "interlacing is not supported"},
        {"wider than the limits", file({ihdr(0x7FFFFFFF, 1, 8, 6)}), "image too large"},
        {"more pixels than the limits", file({ihdr(1 << 20, 1 << 20, 8, 0)}), "image too large"},
        {"filter type 5", file({ihdr(2, 2, 8, 0), chunk("IDAT", deflate(rows(Bytes(4, 9), 2, 5)))}),
         "unknown scanline filter (5)"},
        {"filter type 255", file({ihdr(2, 2, 8, 0), chunk("IDAT", deflate(rows(Bytes(4, 9), 2, 255)))}),
         "unknown scanline filter (255)"},
        {"palette without PLTE", file({ihdr(2, 2, 8, 3), goodIdat}), "palette chunk not found"},
        {"one row missing", file({ihdr(2, 3, 8, 0), goodIdat}), "image size and data mismatch"},
        {"one row too many", file({ihdr(2, 1, 8, 0), goodIdat}), "image size and data mismatch"},
        {"inflates far beyond the image", file({ihdr(2, 2, 8, 0), chunk("IDAT", deflate(Bytes(1 << 20, 0)))}),
         "image size and data mismatch"},
        {"short acTL", file({ihdr(2, 2, 8, 0), chunk("acTL", {0, 0, 0, 1})}),
         "failed to read chunk data, invalid PNG stream"},
        {"short fcTL", file({ihdr(2, 2, 8, 0), chunk("fcTL", Bytes(25, 0))}),
         "failed to read chunk data, invalid PNG stream"},
        {"short fdAT", file({ihdr(2, 2, 8, 0), chunk("fdAT", {0, 0, 1})}),
         "failed to read chunk data, invalid PNG stream"},
        {"short oFFs", file({ihdr(2, 2, 8, 0), chunk("oFFs", Bytes(8, 0))}),
         "failed to read chunk data, invalid PNG stream"},
        {"frame beyond the right edge", file({ihdr(4, 4, 8, 0), chunk("acTL", acTL8), fctl(2, 2, 3, 0)}),
         "image size and data mismatch"},
        {"frame offset wrapping around", file({ihdr(4, 4, 8, 0), fctl(2, 2, 0, 0xFFFFFFFF)}),
         "image size and data mismatch"},
        {"empty frame", file({ihdr(4, 4, 8, 0), fctl(0, 2, 0, 0)}), "image size and data mismatch"},
    };
    for (const ErrorCase& c : cases) {
        auto [image, error] = load(c.bytes);
        // The case name tags each failure, since the loop has no SCOPED_TRACE.
        EXPECT_FALSE(image) << c.name;
        EXPECT_EQ(error, p + c.error) << c.name;
    }
}

TEST(PNG, FactoryThatRefusesTheImage) {
    // A factory returning nullptr stands for any refusal to allocate.
    struct Refusing : SuperImageFactory {
        ImagePtr<> createImage(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                               std::uint32_t) override {
            return nullptr;
        }
    } factory;
    auto [image, error] =
        load(file({ihdr(2, 2, 8, 0), chunk("IDAT", deflate(rows(Bytes(4, 9), 2)))}), factory);
    EXPECT_FALSE(image);
    // The reader reports a refused allocation with the same message as a failed size check.
    EXPECT_EQ(error, "loadPNG error: image too large");
}

TEST(PNG, DecodeLimits) {
    Bytes actl;
    // acTL claiming four frames with a play count of 0; no fcTL or fdAT follows, yet the frame
    // count comes from acTL.
    put32(actl, 4);
    put32(actl, 0);
    // 3 × 2 RGBA at 8 bits: 24 bytes per frame.
    const Bytes still = file({ihdr(3, 2, 8, 6), chunk("IDAT", deflate(rows(Bytes(24, 1), 12)))});
    const Bytes animated =
        file({ihdr(3, 2, 8, 6), chunk("acTL", actl), chunk("IDAT", deflate(rows(Bytes(24, 1), 12)))});
    struct Case {
        const char* name;
        // A reference is enough because still and animated outlive the case array.
        const Bytes& bytes;
        DecodeLimits limits;
        std::uint32_t frames;  // of the image made; 0: refused
    };
    // Limits not named keep their defaults. The byte limit covers every frame: four frames need 4
    // × 24 = 96 bytes, so 95 falls back to one frame. Fewer than 24 bytes refuses the image
    // entirely.
    const Case cases[] = {
        {"width", still, {.maxWidth = 2}, 0},
        {"height", still, {.maxHeight = 1}, 0},
        {"pixels", still, {.maxPixels = 5}, 0},
        {"bytes", still, {.maxBytes = 23}, 0},
        {"bytes exactly", still, {.maxBytes = 24}, 1},
        {"four frames allowed", animated, {.maxBytes = 96}, 4},
        // Too many frames: the first frame alone, as a reader without animation shows it.
        {"four frames of 24 bytes", animated, {.maxBytes = 95}, 1},
        {"frame count", animated, {.maxFrames = 3}, 1},
        {"not even one frame", animated, {.maxBytes = 23}, 0},
    };
    for (const Case& c : cases) {
        AnimatedImageFactory factory;
        auto [image, error] = load(c.bytes, factory, c.limits);
        // An image must exist exactly when the case expects at least one frame.
        ASSERT_EQ(!image, c.frames == 0) << c.name;
        EXPECT_EQ(error, c.frames == 0 ? "loadPNG error: image too large" : "") << c.name;
        if (image) {
            // The cast is unchecked by the test; AnimatedImageFactory is expected to make an
            // animated image every time.
            EXPECT_EQ(dynamic_cast<SuperAnimatedImage&>(*image).numFrames(), c.frames) << c.name;
        }
    }
}

// ---- animation ------------------------------------------------------------------------

Bytes frameControl(std::uint32_t sequence, std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y,
                   std::uint8_t dispose, std::uint8_t blend) {
    // The same fcTL layout as the error test's fctl, with the sequence number, dispose and blend
    // chosen by the caller; the delay stays 1/10.
    Bytes d;
    for (std::uint32_t v : {sequence, w, h, x, y}) put32(d, v);
    d.insert(d.end(), {0, 1, 0, 10, dispose, blend});
    return chunk("fcTL", d);
}

// fdAT carries its own four-byte sequence number before the zlib data.
Bytes frameData(std::uint32_t sequence, const Bytes& zlibData) {
    Bytes d;
    put32(d, sequence);
    d.insert(d.end(), zlibData.begin(), zlibData.end());
    return chunk("fdAT", d);
}

Bytes rgba(std::initializer_list<std::uint8_t> v) {
    return Bytes(v);
}

TEST(PNG, AnimationComposesFramesWithBlendAndDispose) {
    const Bytes red = rgba({255, 0, 0, 255});
    const Bytes halfBlue = rgba({0, 0, 255, 128});
    const Bytes green = rgba({0, 255, 0, 255});
    const Bytes zero = rgba({0, 0, 0, 0});
    // Red over the whole 2×2 canvas laid under half-transparent blue.
    const Color4 mixed = Color4f::fromColor4(Color4(255, 0, 0, 255), 8)
                             .alphaOver(Color4f::fromColor4(Color4(0, 0, 255, 128), 8))
                             .toColor4(8);
    // The expected blend comes from the library's own Color4f alphaOver at 8 bits. The reader must
    // therefore composite with the same arithmetic; no rounded number is written into the test.
    const Bytes blended{std::uint8_t(mixed[0]), std::uint8_t(mixed[1]), std::uint8_t(mixed[2]),
                        std::uint8_t(mixed[3])};
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };

    struct Case {
        std::uint8_t secondDispose;
        Bytes frame2;  // the canvas shown in the third frame
    };
    // Frame 1 lays blue over pixel (1, 1); frame 2 puts green into column 0. What
    // pixel (1, 1) shows in frame 2 depends on how frame 1 was disposed of.
    const Case cases[] = {
        {0, cat({green, red, green, blended})},
        {1, cat({green, red, green, zero})},
        {2, cat({green, red, green, red})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("dispose " + std::to_string(c.secondDispose));
        Bytes actl;
        put32(actl, 3);
        put32(actl, 0);
        // Sequence numbers run 0 to 4 over every fcTL and fdAT. The first fcTL precedes IDAT, so
        // IDAT is frame 0. Frame 1 blends over (blend 1) into the single pixel at (1, 1). The tEXt
        // chunk between frames is skipped.
        const Bytes bytes = file({
            ihdr(2, 2, 8, 6),
            chunk("acTL", actl),
            frameControl(0, 2, 2, 0, 0, 0, 0),
            chunk("IDAT", deflate(rows(cat({red, red, red, red}), 8))),
            frameControl(1, 1, 1, 1, 1, c.secondDispose, 1),
            frameData(2, deflate(rows(halfBlue, 4))),
            chunk("tEXt", {'k', 0}),
            frameControl(3, 1, 2, 0, 0, 0, 0),
            frameData(4, deflate(rows(cat({green, green}), 4))),
            chunk("IEND", {}),
        });
        UnmanagedAnimatedImageFactory factory;
        auto [image, error] = load(bytes, factory);
        ASSERT_TRUE(image) << error;
        auto* animation = dynamic_cast<SuperAnimatedImage*>(image.get());
        ASSERT_NE(animation, nullptr);
        ASSERT_EQ(animation->numFrames(), 3u);
        // A new animation shows frame 0.
        EXPECT_EQ(animation->currentFrame(), 0u);
        EXPECT_EQ(pixelsOf(*image), cat({red, red, red, red}));
        // Switching frames shows the canvas as composed up to that frame.
        animation->setCurrentFrame(1);
        EXPECT_EQ(pixelsOf(*image), cat({red, red, red, blended}));
        animation->setCurrentFrame(2);
        EXPECT_EQ(pixelsOf(*image), c.frame2);

        // A still-image factory gets the first frame only.
        auto [still, stillError] = load(bytes);
        // The same bytes through the default still factory yield only frame 0.
        ASSERT_TRUE(still) << stillError;
        EXPECT_EQ(pixelsOf(*still), cat({red, red, red, red}));
    }
}

// A frame control restarts the frame's stream: what a stream given up part way
// wrote leaves no trace, whatever region it wrote, and the restarted frame alone
// makes the image (or, left part way itself, the error).
TEST(PNG, RestartedFrameLeavesNoTraceOfTheStreamBefore) {
    // Three 4 × 3 RGBA images' worth of noise: the whole image, the unfinished stream's rows and
    // the offset region's row.
    const Bytes noise = randomBytes(4 * 3 * 4, 7);
    const Bytes other = randomBytes(4 * 3 * 4, 8);
    const Bytes region = randomBytes(2 * 1 * 4, 9);
    // The first two of three rows, 32 bytes, made into a zlib stream by openStream; no later data
    // completes it.
    const Bytes twoRows = openStream(rows(Bytes(noise.begin(), noise.begin() + 32), 16));
    const Bytes offsetRow = openStream(rows(Bytes(other.begin(), other.begin() + 16), 16));
    // The whole image of noise, and zeros but for the 2 × 1 region at (1, 1).
    Bytes regionOnly(noise.size(), 0);
    // The region starts at pixel (1, 1) of a 4-wide image: byte (1 * 4 + 1) * 4 = 20.
    std::copy(region.begin(), region.end(), regionOnly.begin() + (1 * 4 + 1) * 4);
    // 1-bit palette indices: 4 rows of 1 byte each, the first two given, then all.
    const Bytes palette = chunk("PLTE", {10, 20, 30, 40, 50, 60});
    // Each row is a filter byte and one byte of indices. Only the first row, 0x50, is placed in
    // the abandoned stream.
    const Bytes paletteRows = rows({0x50, 0xA0}, 1);
    Bytes paletteImage;
    for (std::uint8_t row : {0x90, 0x60}) {
        for (int x = 0; x < 4; ++x) {
            // Bits are read highest first. For example, 0x90 is 1001 in its top four bits, which
            // gives palette entries 1, 0, 0, 1.
            const bool one = (row >> (7 - x) & 1) != 0;
            paletteImage.insert(paletteImage.end(), {std::uint8_t(one ? 40 : 10), std::uint8_t(one ? 50 : 20),
                                                     std::uint8_t(one ? 60 : 30)});
        }
    }

    struct Case {
        const char* name;
        Bytes file;
        Bytes pixels;  // empty: the reading fails with "image data incomplete"
    };
    // After a restart, the expected pixels come from the final frame's data alone: regionOnly
    // stays zero outside the region even though earlier streams wrote the whole image or a row at
    // y = 1. The last case restarts twice and never completes a frame.
    const Case cases[] = {
        {"whole frame after two rows",
         file({ihdr(4, 3, 8, 6), chunk("IDAT", twoRows), frameControl(0, 4, 3, 0, 0, 0, 0),
               chunk("IDAT", deflate(rows(noise, 16)))}),
         noise},
        {"region after two rows",
         file({ihdr(4, 3, 8, 6), chunk("IDAT", twoRows), frameControl(0, 2, 1, 1, 1, 0, 0),
               chunk("IDAT", deflate(rows(region, 8)))}),
         regionOnly},
        {"region after two rows and a row of an offset region",
         file({ihdr(4, 3, 8, 6), chunk("IDAT", twoRows), frameControl(0, 4, 2, 0, 1, 0, 0),
               chunk("IDAT", offsetRow), frameControl(1, 2, 1, 1, 1, 0, 0),
               chunk("IDAT", deflate(rows(region, 8)))}),
         regionOnly},
        {"palette rows",
         file({ihdr(4, 2, 1, 3), palette, chunk("IDAT", openStream(Bytes(paletteRows.begin(), paletteRows.begin() + 2))),
               frameControl(0, 4, 2, 0, 0, 0, 0), chunk("IDAT", deflate(rows({0x90, 0x60}, 1)))}),
         paletteImage},
        {"every restart left part way",
         file({ihdr(4, 3, 8, 6), chunk("IDAT", twoRows), frameControl(0, 4, 3, 0, 0, 0, 0), chunk("IDAT", twoRows),
               frameControl(1, 4, 3, 0, 0, 0, 0), chunk("IDAT", twoRows), chunk("IEND", {})}),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [image, error] = load(c.file);
        // An empty expectation marks the failing case.
        if (c.pixels.empty()) {
            EXPECT_FALSE(image);
            EXPECT_EQ(error, "loadPNG error: image data incomplete");
            continue;
        }
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(pixelsOf(*image), c.pixels);
    }
}

// ---- writing --------------------------------------------------------------------------

struct Chunk {
    std::string type;
    Bytes data;
};

// Walks the chunks from byte 8, past the signature, while a whole head and CRC (12 bytes) remain,
// so a shorter tail is ignored. Each length is read big-endian. The CRC is recomputed over type
// and data with zlib and must match the stored one, so every chunk the writer emits is checked.
std::vector<Chunk> chunksOf(const Bytes& bytes) {
    std::vector<Chunk> out;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t n =
            std::uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        Chunk c{std::string(bytes.begin() + at + 4, bytes.begin() + at + 8),
                Bytes(bytes.begin() + at + 8, bytes.begin() + at + 8 + n)};
        uLong crc = crc32(0, bytes.data() + at + 4, 4);
        // Skipping crc32 for empty data leaves the type-only CRC, which is what IEND needs.
        if (n > 0) crc = crc32(crc, c.data.data(), uInt(n));
        const std::size_t t = at + 8 + n;
        EXPECT_EQ(std::uint32_t(bytes[t]) << 24 | bytes[t + 1] << 16 | bytes[t + 2] << 8 | bytes[t + 3], crc)
            << c.type;
        out.push_back(std::move(c));
        at = t + 4;
    }
    return out;
}

TEST(PNG, WriterLayout) {
    // A 3 × 2 RGB image gives a small, fully checkable file.
    ImagePtr<> image = randomImage(3, 2, 3, 8, 5);
    const Bytes bytes = save(*image);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{137, 80, 78, 71, 13, 10, 26, 10}));
    const std::vector<Chunk> chunks = chunksOf(bytes);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    // Width 3, height 2, depth 8 and colour type 2 (RGB), with compression, filter and interlace
    // all 0.
    EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 3, 0, 0, 0, 2, 8, 2, 0, 0, 0}));
    EXPECT_EQ(chunks[1].type, "IDAT");
    // Two rows of a filter byte plus 9 pixel bytes need 20 bytes, well inside 64.
    Bytes raw(64);
    uLongf size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &size, chunks[1].data.data(), uLong(chunks[1].data.size())), Z_OK);
    raw.resize(size);
    // Every row is written with filter 0, and the data is one complete zlib stream in a single
    // IDAT.
    EXPECT_EQ(raw, rows(pixelsOf(*image), 9, 0));
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());
    // The file ends with the CRC of an empty IEND, which is fixed by the format.
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{0xAE, 0x42, 0x60, 0x82}));
    // Colour types by channel count.
    for (std::uint32_t channels = 1; channels <= 4; ++channels) {
        // Indexed by channel count, index 0 unused: grey 0, grey-alpha 4, RGB 2, RGBA 6. Byte 9 of
        // IHDR's data is the colour type.
        const std::uint8_t expected[] = {0, 0, 4, 2, 6};
        ImagePtr<> one = randomImage(1, 1, channels, 8, channels);
        EXPECT_EQ(chunksOf(save(*one))[0].data[9], expected[channels]);
    }
}

TEST(PNG, WriterSplitsDataIntoFullSizeIDATChunks) {
    // A megabyte of noise barely compresses, so the data must span many IDAT chunks.
    ImagePtr<> image = randomImage(512, 512, 4, 8, 11);
    const std::vector<Chunk> chunks = chunksOf(save(*image));
    ASSERT_GT(chunks.size(), 4u);
    // Checks every chunk between IHDR and the last IDAT; the last IDAT and IEND are checked
    // separately.
    for (std::size_t i = 1; i + 2 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].type, "IDAT");
        EXPECT_EQ(chunks[i].data.size(), 65536u);
    }
    EXPECT_EQ(chunks[chunks.size() - 2].type, "IDAT");
    // The final IDAT takes the remainder and may be shorter.
    EXPECT_LE(chunks[chunks.size() - 2].data.size(), 65536u);
}

TEST(PNG, WriterRefusesSixteenBitImages) {
    ImagePtr<> image = randomImage(2, 2, 3, 16, 1);
    MemoryOutput out;
    const auto saved = png::savePNG(*image, out);
    EXPECT_FALSE(saved.first);
    EXPECT_EQ(saved.second, "savePNG error: only 8-bit images are supported by encoder");
    // The 16-bit check comes before any output, so nothing is written.
    EXPECT_TRUE(out.bytes.empty());
}

TEST(PNG, WriterReportsEveryFailedWrite) {
    ImagePtr<> image = randomImage(300, 300, 4, 8, 3);
    // The size of a complete save sets where the late cuts fall.
    const std::size_t full = save(*image).size();
    // Cut inside the signature, the header, the first and the last IDAT, and IEND.
    for (std::size_t capacity :
         {std::size_t(0), std::size_t(4), std::size_t(20), std::size_t(100), full - 20, full - 1}) {
        // Each capacity ends output at a different stage, and each must produce the same failure
        // message.
        MemoryOutput out(capacity);
        const auto saved = png::savePNG(*image, out);
        EXPECT_FALSE(saved.first) << capacity;
        EXPECT_EQ(saved.second, "savePNG error: write failed (disk full?)") << capacity;
    }
}

TEST(PNG, SaveToFileWritesAFileTheReaderReadsBack) {
    testsupport::TempDirectory dir;
    const std::string path = (dir.path() / "shot.png").string();
    ImagePtr<> image = randomImage(13, 7, 3, 8, 2);
    png::savePNGToFile(*image, path);
    // Saving the same image twice checks that the second write replaces the file and does not
    // append to it.
    png::savePNGToFile(*image, path);  // an existing file is replaced
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto [loaded, error] = load(bytes);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(pixelsOf(*loaded), pixelsOf(*image));

    // savePNGToFile reports the writer's failure by throwing PNGLoadException with the same
    // message savePNG returns.
    ImagePtr<> deep = randomImage(2, 2, 4, 16, 2);
    try {
        png::savePNGToFile(*deep, path);
        ADD_FAILURE() << "no exception";
    } catch (const PNGLoadException& e) {
        EXPECT_STREQ(e.what(), "savePNG error: only 8-bit images are supported by encoder");
    }
    // A path inside a directory that does not exist must also throw.
    EXPECT_ANY_THROW(png::savePNGToFile(*image, (dir.path() / "missing" / "x.png").string()));
}

}  // namespace
