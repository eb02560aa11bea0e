/*
 * Tests the BMP reader by building bitmap files byte by byte from a Bmp description, decoding them
 * from memory through loadBMP, and comparing the result with expected top-row-first pixels.
 * build() lays out the file header, the chosen info header, any mask words, the palette and the
 * pixel data, then patches in the total size. rows() and palette4() produce data in stored form:
 * padded rows and BGR0 palette entries. Table-driven tests cover uncompressed and bit-field
 * layouts, RLE8 streams, the reader's exact error messages, decode limits, and agreement with
 * stb_image on random data.
 */
#include <ostrel/core/stream.h>
#include <ostrel/image/io/bmp.h>

#include "support/byte_writer.h"
#include "support/decoded_image.h"
#include "support/stb_peer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::ByteWriter;
using testsupport::Decoded;
using Bytes = std::vector<std::uint8_t>;

// The header variants build() can write; when no size override is given they take 12, 40, 108 and
// 124 bytes.
enum class Header { Core, Info, V4, V5 };

// A bitmap file as a writer would lay it out; the fields a test leaves alone make
// a valid file.
struct Bmp {
    Header header = Header::Info;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    // Written only for V4 and V5 headers, or for an info header with compression 3 at 16 or 32
    // bits; any other file ignores them.
    std::array<std::uint32_t, 4> masks{};   // red, green, blue, alpha
    Bytes palette{};                        // entry bytes as stored
    Bytes data{};                           // pixel data as stored
    // When unset, build() computes the offset so that it points just past the headers, mask words
    // and palette.
    std::optional<std::uint32_t> offset{};  // data offset, when not the real one
    // Overrides the default size for the header's size field and the offset, but a core header
    // still writes 12, and the bytes written for each header do not change.
    std::optional<std::uint32_t> headerSize{};
};

Bytes build(const Bmp& b) {
    // The default header size follows the variant, so Header::V4 gives 108 unless the test sets
    // headerSize.
    const std::uint32_t headerSize = b.headerSize.value_or(b.header == Header::Core   ? 12
                                                           : b.header == Header::Info ? 40
                                                           : b.header == Header::V4   ? 108
                                                                                      : 124);
    // Only an info header carries separate mask words; the V4 and V5 headers hold their masks
    // inside the header itself.
    const bool maskWords =
        b.header == Header::Info && b.compression == 3 && (b.bitCount == 16 || b.bitCount == 32);
    // For a default info header with a 16-byte palette: 14 + 40 + 0 + 16 = 70.
    const std::uint32_t offset = b.offset.value_or(14 + headerSize + (maskWords ? 12 : 0) +
                                                   static_cast<std::uint32_t>(b.palette.size()));
    ByteWriter w;
    // The file size is written as 0 here and patched at the end, once the whole file is known.
    w.text("BM").le32(0).le16(0).le16(0).le32(offset);
    if (b.header == Header::Core) {
        // A core header stores width and height in 16 bits and has no compression, colour-count or
        // mask fields, so those Bmp members have no effect here.
        w.le32(12).le16(b.width).le16(b.height).le16(1).le16(b.bitCount);
    } else {
        w.le32(headerSize).le32(b.width).le32(b.height).le16(1).le16(b.bitCount).le32(b.compression);
        // The image-size field is the stored data length, followed by a fixed resolution for both
        // axes, coloursUsed and a zero field.
        w.le32(b.data.size()).le32(2835).le32(2835).le32(b.coloursUsed).le32(0);
        if (b.header == Header::V4 || b.header == Header::V5) {
            w.le32(b.masks[0]).le32(b.masks[1]).le32(b.masks[2]).le32(b.masks[3]);
            // After the four masks, a fixed word and 48 zero bytes bring the V4 header to 40 + 16
            // + 4 + 48 = 108 bytes; V5 adds 16 more zeros for 124.
            w.le32(0x73524742).zeros(36).zeros(12);
            if (b.header == Header::V5) w.zeros(16);
        } else if (maskWords) {
            w.le32(b.masks[0]).le32(b.masks[1]).le32(b.masks[2]);
        }
    }
    // The palette and data follow directly, so the computed offset lands on the first data byte.
    w.bytes(b.palette).bytes(b.data);
    Bytes file = w.data();
    const auto size = static_cast<std::uint32_t>(file.size());
    // Writes the size little-endian into bytes 2 to 5, right after the two magic bytes.
    for (int i = 0; i < 4; ++i) file[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return file;
}

// File rows (bottom-up unless the height is negative), each padded to 4 bytes.
Bytes rows(std::initializer_list<Bytes> fileRows) {
    Bytes out;
    for (const Bytes& row : fileRows) {
        out.insert(out.end(), row.begin(), row.end());
        // Pads to the next multiple of 4: a 9-byte row gets (4 - 1) % 4 = 3 zero bytes, and an
        // 8-byte row gets (4 - 0) % 4 = 0.
        out.resize(out.size() + (4 - row.size() % 4) % 4, 0);
    }
    return out;
}

// A palette of 4-byte entries (blue, green, red, 0) from RGB colours.
Bytes palette4(std::initializer_list<std::array<std::uint8_t, 3>> colours) {
    Bytes out;
    // Entries are stored blue first, so kRed {200, 10, 20} becomes 20, 10, 200, 0.
    for (const auto& c : colours) out.insert(out.end(), {c[2], c[1], c[0], 0});
    return out;
}

// Decodes a whole file held in memory, with no limits unless a test passes them; Decoded carries
// either the image fields or the reader's error text.
Decoded decode(const Bytes& file, const ostrel::DecodeLimits& limits = {}) {
    ostrel::ArrayStream stream(file);
    ostrel::ImageFactory factory;
    return testsupport::takeImage(ostrel::bmp::loadBMP(stream, factory, limits));
}

// RGB colours with distinct channels, so swapped channel orders show in the pixels.
const std::array<std::uint8_t, 3> kRed{200, 10, 20}, kGreen{5, 210, 15}, kBlue{1, 2, 230}, kGrey{90, 90, 90};

struct DecodeCase {
    const char* name;
    Bmp file;
    // Expected output size; channels is 3 for RGB and 4 when an alpha mask is present.
    std::uint32_t width, height, channels;
    Bytes pixels;  // top row first
};

TEST(BMPReader, DecodesEveryLayout) {
    // Palette indices 0 to 3 are red, green, blue and grey.
    const Bytes pal = palette4({kRed, kGreen, kBlue, kGrey});
    Bytes full256;
    // Entry i has blue i, green 255 - i and red 7, so index 0 decodes to RGB (7, 255, 0) and index
    // 255 to (7, 0, 255).
    for (int i = 0; i < 256; ++i)
        full256.insert(full256.end(), {std::uint8_t(i), std::uint8_t(255 - i), 7, 0});
    // In the first case the stored rows are bottom-up and each pixel is BGR, so the top row is the
    // second stored row, and its bytes 10, 11, 12 become 12, 11, 10.
    const DecodeCase
        cases[] =
            {
                {"24 bits, 3 wide: 9 pixel bytes and 3 padding bytes per row",
                 Bmp{.width = 3,
                     .height = 2,
                     .data = rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}})},
                 3,
                 2,
                 3,
                 {12, 11, 10, 15, 14, 13, 18, 17, 16, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
                {"24 bits, negative height stores the rows top-down",
                 Bmp{.width = 1, .height = -2, .data = rows({{1, 2, 3}, {4, 5, 6}})},
                 1,
                 2,
                 3,
                 {3, 2, 1, 6, 5, 4}},
                {"8 bits, 3 wide: 3 index bytes and 1 padding byte per row",
                 Bmp{.width = 3,
                     .height = 2,
                     .bitCount = 8,
                     .coloursUsed = 4,
                     .palette = pal,
                     .data = rows({{0, 1, 2}, {3, 3, 0}})},
                 3,
                 2,
                 3,
                 {90, 90, 90, 90, 90, 90, 200, 10, 20, 200, 10, 20, 5, 210, 15, 1, 2, 230}},
                {"8 bits, colours used 0 reads a 256-entry palette",
                 Bmp{.width = 2, .height = 1, .bitCount = 8, .palette = full256, .data = rows({{0, 255}})},
                 2,
                 1,
                 3,
                 {7, 255, 0, 7, 0, 255}},
                {"4 bits, odd width takes the high nibble of the last byte",
                 Bmp{.width = 3,
                     .height = 1,
                     .bitCount = 4,
                     .coloursUsed = 4,
                     .palette = pal,
                     .data = rows({{0x12, 0x3F}})},
                 3,
                 1,
                 3,
                 {5, 210, 15, 1, 2, 230, 90, 90, 90}},
                {"16 bits uncompressed: five-bit channels become 0..248",
                 Bmp{.width = 3,
                     .height = 1,
                     .bitCount = 16,
                     .data = rows({{0xFF, 0x7F, 0x00, 0x7C, 0x21, 0x04}})},
                 3,
                 1,
                 3,
                 {248, 248, 248, 248, 0, 0, 8, 8, 8}},
                {"16 bits 5-6-5 bit fields scale red and blue by 8, green by 4",
                 Bmp{.width = 3,
                     .height = 1,
                     .bitCount = 16,
                     .compression = 3,
                     .masks = {0xF800, 0x07E0, 0x001F, 0},
                     .data = rows({{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}})},
                 3,
                 1,
                 3,
                 {248, 0, 0, 0, 252, 0, 0, 0, 248}},
                {"16 bits 1-5-5-5 bit fields: the one-bit alpha scales by 128",
                 Bmp{.header = Header::V4,
                     .width = 2,
                     .height = 1,
                     .bitCount = 16,
                     .compression = 3,
                     .masks = {0x7C00, 0x03E0, 0x001F, 0x8000},
                     .data = rows({{0xFF, 0xFF, 0x00, 0x7C}})},
                 2,
                 1,
                 4,
                 {248, 248, 248, 128, 248, 0, 0, 0}},
                {"32 bits uncompressed ignores the top byte",
                 Bmp{.width = 2, .height = 1, .bitCount = 32, .data = rows({{1, 2, 3, 4, 5, 6, 7, 8}})},
                 2,
                 1,
                 3,
                 {3, 2, 1, 7, 6, 5}},
                {"32 bits with an alpha mask give RGBA",
                 Bmp{.header = Header::V4,
                     .width = 2,
                     .height = 1,
                     .bitCount = 32,
                     .compression = 3,
                     .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                     .data = rows({{1, 2, 3, 4, 5, 6, 7, 8}})},
                 2,
                 1,
                 4,
                 {3, 2, 1, 4, 7, 6, 5, 8}},
                {"32 bits bit fields without alpha mask give RGB",
                 Bmp{.width = 1,
                     .height = 1,
                     .bitCount = 32,
                     .compression = 3,
                     .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0},
                     .data = rows({{1, 2, 3, 4}})},
                 1,
                 1,
                 3,
                 {1, 2, 3}},
                {"32 bits, V5 header, masks in any order",
                 Bmp{.header = Header::V5,
                     .width = 1,
                     .height = 1,
                     .bitCount = 32,
                     .compression = 3,
                     .masks = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
                     .data = rows({{1, 2, 3, 4}})},
                 1,
                 1,
                 4,
                 {2, 3, 4, 1}},
                {"a zero mask reads 0 and a ten-bit mask scales by 0",
                 Bmp{.width = 1,
                     .height = 1,
                     .bitCount = 32,
                     .compression = 3,
                     .masks = {0x000003FF, 0, 0xFF000000, 0},
                     .data = rows({{0xFF, 0x03, 0x00, 0x80}})},
                 1,
                 1,
                 3,
                 {0, 0, 128}},
                {"core header with 3-byte palette entries, the first ones black",
                 Bmp{.header = Header::Core,
                     .width = 2,
                     .height = 1,
                     .bitCount = 8,
                     .palette =
                         [] {
                             // 256 three-byte entries, 768 bytes, all black unless set below.
                             Bytes p(256 * 3, 0);
                             // Entry 9 is stored as blue 10, green 20, red 30, so index 9 decodes
                             // to RGB 30, 20, 10.
                             p[3 * 9] = 10, p[3 * 9 + 1] = 20, p[3 * 9 + 2] = 30;
                             // Where an info header would hold its colour count: a core header has none.
                             p[23] = 1;
                             return p;
                         }(),
                     .data = rows({{9, 0}})},
                 2,
                 1,
                 3,
                 {30, 20, 10, 0, 0, 0}},
            };
    // Every case is rebuilt and decoded independently; the trace names the failing case.
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(build(c.file));
        // An ASSERT failure returns from the whole test, so cases after a failing one are not run.
        ASSERT_EQ(d.error, "");
        ASSERT_TRUE(d.hasImage);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.channels, c.channels);
        // Every layout here decodes to 8 bits per channel, including 16-bit and bit-field sources.
        EXPECT_EQ(d.bitDepth, 8u);
        EXPECT_EQ(d.pixels, c.pixels);
    }
}

// Each case is an RLE8 stream under an 8-bit, four-colour palette; undrawn pixels are expected to
// decode as zero bytes.
TEST(BMPReader, DecodesRunLengthData) {
    struct Case {
        const char* name;
        Bytes data;
        std::int32_t width, height;
        Bytes indices;  // per image pixel, top row first; 9 marks a pixel never drawn
    };
    // First case: run 3 of index 1 fills the bottom row, 0 0 ends the line, run 2 of index 2
    // starts the top row, and 0 1 ends the bitmap, giving top row 2 2 undrawn and bottom row 1 1
    // 1.
    const Case cases[] = {
        {"runs and end of line", {3, 1, 0, 0, 2, 2, 0, 1}, 3, 2, {2, 2, 9, 1, 1, 1}},
        {"delta moves 3 right and 1 up", {0, 2, 3, 1, 1, 2, 0, 1}, 5, 2, {9, 9, 9, 2, 9, 9, 9, 9, 9, 9}},
        {"odd absolute run is followed by one pad byte", {0, 3, 1, 2, 3, 0, 1, 3, 0, 1}, 4, 1, {1, 2, 3, 3}},
        {"even absolute run has no pad", {0, 4, 1, 2, 3, 1, 1, 0, 0, 1}, 5, 1, {1, 2, 3, 1, 0}},
        {"a run past the row end is dropped beyond the image", {9, 2, 0, 1}, 3, 1, {2, 2, 2}},
        {"data that ends early leaves the rest undrawn", {2, 1}, 3, 1, {1, 1, 9}},
        {"decoding stops at the top row", {1, 1, 0, 0, 1, 2, 0, 0, 1, 3}, 1, 2, {2, 1}},
        {"a delta past the image draws nothing there", {0, 2, 200, 200, 1, 1}, 2, 1, {9, 9}},
    };
    // Four RGB colours whose channels differ, so the expected output shows which index was drawn.
    const std::array<std::uint8_t, 3> colours[] = {{10, 11, 12}, {20, 21, 22}, {30, 31, 32}, {40, 41, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The data is passed unpadded, because an RLE stream has no row padding.
        const Decoded d = decode(build({.width = c.width,
                                        .height = c.height,
                                        .bitCount = 8,
                                        .compression = 1,
                                        .coloursUsed = 4,
                                        .palette = palette4({colours[0], colours[1], colours[2], colours[3]}),
                                        .data = c.data}));
        ASSERT_EQ(d.error, "");
        Bytes expected;
        for (std::uint8_t i : c.indices) {
            // 9 is not a palette index here, so it stands for an undrawn pixel, expected as black.
            if (i == 9)
                expected.insert(expected.end(), {0, 0, 0});
            else
                expected.insert(expected.end(), colours[i].begin(), colours[i].end());
        }
        EXPECT_EQ(d.pixels, expected);
    }
}

TEST(BMPReader, RefusesWithTheReadersMessages) {
    const Bytes pal = palette4({kRed, kGreen});
    // An info header with compression 3 at 16 bits needs 12 mask bytes after the header.
    Bmp truncatedMasks{.width = 1, .height = 1, .bitCount = 16, .compression = 3};
    Bytes truncatedMasksFile = build(truncatedMasks);
    // Keeps the 14-byte file header, the 40-byte info header and only 6 of the 12 mask bytes.
    truncatedMasksFile.resize(14 + 40 + 6);
    Bytes truncatedV4 = build({.header = Header::V4, .data = rows({{1, 2, 3}})});
    // Keeps 70 of the 108 bytes of the V4 header.
    truncatedV4.resize(14 + 70);
    Bytes notBMP = build({.data = rows({{1, 2, 3}})});
    // Changes the second magic byte so the type check fails.
    notBMP[1] = 'A';
    // The header asks for two rows of 8 padded bytes each, but only one row is stored.
    Bytes shortData = build({.width = 2, .height = 2, .data = rows({{1, 2, 3, 4, 5, 6}})});

    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    // Each message is compared exactly, so a change in the reader's wording fails these cases.
    const Case cases[] = {
        {"empty stream", {}, "loadBMP error: input data is not BMP"},
        {"wrong type", notBMP, "loadBMP error: input data is not BMP"},
        {"1-bit", build({.bitCount = 1, .palette = pal, .data = rows({{0x80}})}),
         "loadBMP error: unsupported color depth"},
        {"RLE4", build({.bitCount = 4, .compression = 2, .coloursUsed = 2, .palette = pal}),
         "loadBMP error: unsupported compression type (RLE4 is not supported yet)"},
        {"300 colours", build({.bitCount = 8, .coloursUsed = 300, .data = rows({{0}})}),
         "loadBMP error: strange number of used colors"},
        {"mask of all ones",
         build({.bitCount = 32,
                .compression = 3,
                .masks = {0xFFFFFFFF, 0xFF00, 0xFF, 0},
                .data = rows({{1, 2, 3, 4}})}),
         "loadBMP error: division by zero when calculating scale"},
        {"bit fields with 24 bits", build({.bitCount = 24, .compression = 3, .data = rows({{1, 2, 3}})}),
         "loadBMP error: unknown compression type / color depth combination"},
        {"RLE8 with 24 bits", build({.bitCount = 24, .compression = 1, .data = rows({{1, 2, 3}})}),
         "loadBMP error: unknown compression type / color depth combination"},
        {"RLE8 with 4 bits",
         build({.bitCount = 4, .compression = 1, .coloursUsed = 2, .palette = pal, .data = {1, 0}}),
         "loadBMP error: unknown or unsupported compression type / color depth combination"},
        {"bit fields with 8 bits",
         build({.bitCount = 8, .compression = 3, .coloursUsed = 2, .palette = pal, .data = rows({{0}})}),
         "loadBMP error: unknown or unsupported compression type / color depth combination"},
        {"masks cut short", truncatedMasksFile,
         "loadBMP error: failed to read data of size specified in bmp info structure"},
        {"extended header cut short", truncatedV4,
         "loadBMP error: failed to read data of size specified in bmp info structure"},
        {"index beyond the palette",
         build({.width = 2, .bitCount = 8, .coloursUsed = 2, .palette = pal, .data = rows({{1, 2}})}),
         "wrong index for colormap"},
        {"RLE index beyond the palette",
         build({.width = 2,
                .bitCount = 8,
                .compression = 1,
                .coloursUsed = 2,
                .palette = pal,
                .data = {2, 5, 0, 1}}),
         "wrong index for colormap"},
        {"negative width", build({.width = -2, .data = rows({{1, 2, 3}})}),
         "loadBMP error: invalid image size"},
        {"zero height", build({.height = 0}), "loadBMP error: invalid image size"},
        {"data offset beyond the file", build({.data = rows({{1, 2, 3}}), .offset = 5000}),
         "loadBMP error: pixel data offset is outside the file"},
        {"rows cut short", Bytes(shortData.begin(), shortData.end() - 1),
         "loadBMP error: pixel data is truncated"},
        {"huge size with no data",
         build({.width = 0x7FFFFFFF, .height = -0x7FFFFFFF, .data = rows({{1, 2, 3}})}),
         "loadBMP error: image too large"},
    };
    // Uses EXPECT only, so every case runs even after a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.file);
        EXPECT_FALSE(d.hasImage);
        EXPECT_EQ(d.error, c.error);
    }
}

TEST(BMPReader, AppliesTheDecodeLimitsBeforeAllocating) {
    // 64 rows of 192 bytes, already a multiple of 4, so no padding is needed; the decoded RGB
    // image also takes 64 * 64 * 3 = 12288 bytes.
    const Bytes file = build({.width = 64, .height = 64, .data = Bytes(64 * 64 * 3, 0)});
    struct Case {
        ostrel::DecodeLimits limits;
        bool accepted;
    };
    // Each limit set one below the image's value refuses it, and the last case sets every limit to
    // the exact value and is accepted, so the limits include their bound.
    const Case cases[] = {
        {{}, true},
        {{.maxWidth = 63}, false},
        {{.maxHeight = 63}, false},
        {{.maxPixels = 64 * 64 - 1}, false},
        {{.maxBytes = 64 * 64 * 3 - 1}, false},
        {{.maxWidth = 64, .maxHeight = 64, .maxPixels = 64 * 64, .maxBytes = 64 * 64 * 3}, true},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(file, c.limits);
        EXPECT_EQ(d.hasImage, c.accepted);
        // Every refusal due to a limit reports the same message as an oversized header.
        EXPECT_EQ(d.error, c.accepted ? "" : "loadBMP error: image too large");
    }
}

// The same generated files through stb_image, for every layout both decoders read
// alike (stb widens 5- and 6-bit fields differently, so 16-bit data is left out).
TEST(BMPReader, AgreesWithStbImage) {
    // A fixed seed keeps the random files the same from run to run.
    std::mt19937 random(1234);
    auto bytes = [&](std::size_t n) {
        Bytes b(n);
        for (auto& v : b) v = static_cast<std::uint8_t>(random());
        return b;
    };
    struct Layout {
        Header header;
        std::uint16_t bitCount;
        std::uint32_t compression;
        std::array<std::uint32_t, 4> masks;
        std::uint32_t channels;
    };
    // The last field is the channel count expected from the reader; the layouts with an alpha mask
    // give 4.
    const Layout layouts[] = {
        {Header::Info, 24, 0, {}, 3},
        {Header::Info, 8, 0, {}, 3},
        {Header::Info, 4, 0, {}, 3},
        {Header::Info, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0}, 3},
        {Header::V4, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 4},
        {Header::V5, 32, 3, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 4},
        {Header::V5, 24, 0, {}, 3},
    };
    for (const Layout& l : layouts) {
        // Widths 1 to 5 give every padding remainder for 24-bit rows and cover odd widths for
        // 4-bit data.
        for (std::int32_t width = 1; width <= 5; ++width) {
            // Height -2 stores the rows top-down.
            for (std::int32_t height : {1, 3, -2}) {
                SCOPED_TRACE(testing::Message() << l.bitCount << " bits, " << width << " x " << height);
                Bmp b{.header = l.header,
                      .width = width,
                      .height = height,
                      .bitCount = l.bitCount,
                      .compression = l.compression,
                      .masks = l.masks};
                // Rows are padded to whole 32-bit words: width 3 at 4 bits gives (12 + 31) / 32 *
                // 4 = 4 bytes, and width 5 at 24 bits gives 16.
                const std::size_t rowBytes = (width * l.bitCount + 31) / 32 * 4;
                b.data = bytes(rowBytes * static_cast<std::size_t>(std::abs(height)));
                if (l.bitCount <= 8) {
                    // 4 << bitCount bytes are a full palette: 1024 bytes for 8 bits and 64 for 4
                    // bits. With coloursUsed left at 0, any random index falls inside it.
                    b.palette = bytes(4u << l.bitCount);
                }
                const Bytes file = build(b);
                const Decoded d = decode(file);
                ASSERT_EQ(d.error, "");
                EXPECT_EQ(d.channels, l.channels);
                // Compares the pixels from the same file against stb_image's decoding.
                testsupport::expectSameAsStb(file, d);
            }
        }
    }
}

}  // namespace
