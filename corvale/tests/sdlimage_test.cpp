// The SDL2_image path: sizes that the decode limits refuse are refused from the
// file's header, before SDL2_image decodes anything.
#include <corvale/core/application.h>
#include <corvale/core/sdl_loader.h>
#include <corvale/core/sdlimage_loader.h>
#include <corvale/resource/sdlimage.h>
#include <corvale/resource/texturedata.h>

#include <ostrel/core/stream.h>

#include "../../ostrel/tests/support/libjpeg_peer.h"
#include "../../ostrel/tests/support/png_chunks.h"
#include "support/heap.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace corvale {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testsupport::PeakHeap;

using ::testsupport::pngfile::put32;

void put16le(Bytes& out, std::uint32_t v) {
    out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
}
void put32le(Bytes& out, std::uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}
void put16be(Bytes& out, std::uint32_t v) {
    out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
}

// A whole, valid RGBA PNG of transparent black: size² pixels in a few tens of KB.
Bytes blankPng(std::uint32_t size) {
    Bytes out{137, 80, 78, 71, 13, 10, 26, 10};
    Bytes header;
    put32(header, size);
    put32(header, size);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    const auto append = [&](const Bytes& chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); };
    append(::testsupport::pngfile::chunk("IHDR", header));
    const Bytes row(1 + std::size_t(size) * 4, 0);
    z_stream z{};
    deflateInit(&z, 9);
    Bytes data;
    Bytes piece(1 << 16);
    for (std::uint32_t y = 0; y < size; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = piece.data();
            z.avail_out = uInt(piece.size());
            deflate(&z, flush);
            data.insert(data.end(), piece.data(), z.next_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    append(::testsupport::pngfile::chunk("IDAT", data));
    append(::testsupport::pngfile::chunk("IEND", {}));
    return out;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes bytesOfHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(std::uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Headers of the formats the path reads sizes from, of a size² image; what follows
// them is cut short, as a hostile file would be.
Bytes jpegHeader(std::uint32_t size) {
    Bytes out{0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
    const Bytes jfif = bytesOf(std::string_view("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    out.insert(out.end(), jfif.begin(), jfif.end());
    out.insert(out.end(), {0xFF, 0xFF, 0xC0, 0, 17, 8});  // a fill byte before SOF0
    put16be(out, size);
    put16be(out, size);
    out.insert(out.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    return out;
}

// A JPEG of the test picture, made by libjpeg-turbo.
Bytes encodedJpeg(int width, int height, const ostrel::testing::JpegEncodeOptions& options = {}) {
    return ostrel::testing::encodeJpeg(ostrel::testing::testPicture(width, height), width, height, options);
}

// The offset of the first marker `code` of a JPEG made above (segments one after
// the other, no fill bytes), or of its scan's end when there is none.
std::size_t markerAt(const Bytes& jpeg, std::uint8_t code) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != code && jpeg[at + 1] != 0xDA)
        at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
    return at;
}

Bytes inserted(Bytes file, std::size_t at, const Bytes& bytes) {
    file.insert(file.begin() + std::ptrdiff_t(at), bytes.begin(), bytes.end());
    return file;
}

// The JPEG's segments and scan after `lead` (FF 00 and the like: no marker to
// libjpeg, which skips it) and two bytes that, when `lead` is read as a marker,
// are its length and lead past the JPEG to a frame header of decoy² and an end
// marker. SDL2_image's own JPEG check reads `lead` as such a marker too and
// hands the file to libjpeg, which decodes the JPEG's frame.
Bytes behindStuffedZero(const Bytes& lead, const Bytes& jpeg, std::uint32_t decoy) {
    Bytes out{0xFF, 0xD8};
    out.insert(out.end(), lead.begin(), lead.end());
    put16be(out, std::uint32_t(jpeg.size()));
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    out.insert(out.end(), {0xFF, 0xC0, 0, 11, 8});
    put16be(out, decoy);
    put16be(out, decoy);
    out.insert(out.end(), {1, 1, 0x11, 0, 0xFF, 0xD9});
    return out;
}

// A JPEG of a size² frame whose scan is cut short (libjpeg makes the rest grey),
// so that the file has a few hundred bytes.
Bytes cutJpegOfSize(std::uint32_t size) {
    Bytes jpeg = encodedJpeg(16, 16);
    const std::size_t frame = markerAt(jpeg, 0xC0);
    for (const std::size_t at : {frame + 5, frame + 7}) {
        jpeg[at] = std::uint8_t(size >> 8);
        jpeg[at + 1] = std::uint8_t(size);
    }
    const std::size_t scan = markerAt(jpeg, 0xDA);
    jpeg.resize(scan + 2 + (jpeg[scan + 2] << 8 | jpeg[scan + 3]) + 16);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// That JPEG hidden behind a 1×1 decoy.
Bytes hiddenSizeJpeg(std::uint32_t size, const Bytes& lead) {
    return behindStuffedZero(lead, cutJpegOfSize(size), 1);
}

// The bytes after FF 00 and a length that SDL2_image's own JPEG check takes for
// one segment and passes over; libjpeg skips FF 00 and the length and reads them.
Bytes passedOverBySdlCheck(const Bytes& bytes) {
    Bytes out{0xFF, 0x00};
    put16be(out, std::uint32_t(2 + bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// An APP1 segment of length 1 and a comment: libjpeg reads on after the APP1's
// length field and skips the comment, and with it the 1×1 frame header it holds.
const Bytes app1OfLength1HidingAFrame{0xFF, 0xE1, 0, 1, 0xFF, 0xFE, 0, 15, 0xFF, 0xC0, 0,
                                      11,   8,    0, 1, 0,    1,    1, 1,  0x11, 0};

// The JPEG with two fill bytes in front of each marker up to its scan.
Bytes withFillBytes(const Bytes& jpeg) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t at = 2;
    for (;;) {
        out.insert(out.end(), {0xFF, 0xFF});
        const bool scan = jpeg[at + 1] == 0xDA;
        const std::size_t end = scan ? jpeg.size() : at + 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(end));
        if (scan) return out;
        at = end;
    }
}

// An APP1 segment of EXIF data (a big-endian TIFF structure) whose second IFD
// holds a thumbnail: a JPEG file of its own.
Bytes exifSegment(const Bytes& thumbnail) {
    Bytes tiff{'M', 'M', 0, 42, 0, 0, 0, 8};
    put16be(tiff, 0);  // IFD0 without entries, then IFD1 at 14
    put32(tiff, 14);
    put16be(tiff, 2);
    const auto entry = [&](std::uint32_t tag, std::uint32_t value) {
        put16be(tiff, tag);
        put16be(tiff, 4);  // one LONG
        put32(tiff, 1);
        put32(tiff, value);
    };
    entry(0x0201, 44);  // JPEGInterchangeFormat: right after IFD1
    entry(0x0202, std::uint32_t(thumbnail.size()));
    put32(tiff, 0);
    tiff.insert(tiff.end(), thumbnail.begin(), thumbnail.end());
    Bytes out{0xFF, 0xE1};
    put16be(out, std::uint32_t(2 + 6 + tiff.size()));
    out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
}

Bytes bmpHeader(std::uint32_t size) {
    Bytes out = bytesOf("BM");
    put32le(out, 54);
    put32le(out, 0);
    put32le(out, 54);
    put32le(out, 40);
    put32le(out, size);
    put32le(out, std::uint32_t(-std::int32_t(size)));  // rows from the top
    put16le(out, 1);
    put16le(out, 32);
    for (int i = 0; i < 6; ++i) put32le(out, 0);
    return out;
}

// A small logical screen whose first image is size² pixels.
Bytes gifHeader(std::uint32_t size) {
    Bytes out = bytesOf("GIF89a");
    put16le(out, 16);
    put16le(out, 16);
    out.insert(out.end(), {0x80, 0, 0});  // a global table of 2 colours
    out.insert(out.end(), 6, 0xFF);
    out.insert(out.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});  // a graphic control extension
    out.push_back(0x2C);
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, size);
    put16le(out, size);
    out.insert(out.end(), {0, 8});
    return out;
}

// GIF files written here as a GIF encoder writes them, and code streams no encoder
// writes.
namespace gif {

// The colour of palette entry i: red i, green 255 − i, blue 7i.
std::array<std::uint8_t, 4> colour(std::uint8_t i) {
    return {i, std::uint8_t(255 - i), std::uint8_t(7 * i), 255};
}

// The LZW codes of the pixels: a clear code first unless told otherwise, a table of
// 4096 entries at most, a clear code whenever the table reaches clearAt entries (at
// 4096 never: the table stays full and its codes keep 12 bits), an end code last.
std::vector<int> encode(const Bytes& pixels, int minimum, int clearAt = 4096, bool clearFirst = true) {
    const int clear = 1 << minimum;
    std::map<std::pair<int, int>, int> table;  // (code, pixel) → code
    std::vector<int> codes;
    if (clearFirst) codes.push_back(clear);
    int next = clear + 2;
    int prefix = -1;
    for (const std::uint8_t pixel : pixels) {
        if (prefix < 0) {
            prefix = pixel;
            continue;
        }
        if (const auto it = table.find({prefix, pixel}); it != table.end()) {
            prefix = it->second;
            continue;
        }
        codes.push_back(prefix);
        if (next < 4096) table[{prefix, pixel}] = next++;
        if (next >= clearAt && clearAt < 4096) {
            codes.push_back(clear);
            table.clear();
            next = clear + 2;
        }
        prefix = pixel;
    }
    if (prefix >= 0) codes.push_back(prefix);
    codes.push_back(clear + 1);
    return codes;
}

struct Packed {
    Bytes data;
    int largestTable = 0;  // the most entries the decoder's table held
};

// The codes packed least significant bit first, each as wide as a decoder reads
// it: one bit above the minimum after a clear code, one more whenever the table
// (one entry more with each code that follows another) reaches a power of two,
// 12 at most. Codes after an end code are packed on as any other.
Packed pack(const std::vector<int>& codes, int minimum) {
    const int clear = 1 << minimum;
    Packed out;
    int size = minimum + 1;
    int next = clear + 2;
    bool follows = false;
    std::uint32_t bits = 0;
    int count = 0;
    for (const int code : codes) {
        bits |= std::uint32_t(code) << count;
        for (count += size; count >= 8; count -= 8, bits >>= 8) out.data.push_back(std::uint8_t(bits));
        if (code == clear) {
            size = minimum + 1;
            next = clear + 2;
            follows = false;
            continue;
        }
        if (follows && next < 4096 && ++next == 1 << size && size < 12) ++size;
        follows = true;
        out.largestTable = std::max(out.largestTable, next);
    }
    if (count > 0) out.data.push_back(std::uint8_t(bits));
    return out;
}

// The data in sub-blocks of blockSize bytes at most, with the terminator.
Bytes subBlocks(const Bytes& data, std::size_t blockSize = 255) {
    Bytes out;
    for (std::size_t at = 0; at < data.size(); at += blockSize) {
        const std::size_t n = std::min(blockSize, data.size() - at);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
    }
    out.push_back(0);
    return out;
}

// An image descriptor at (0, 0) followed by the minimum code size and the data.
Bytes image(std::uint16_t width, std::uint16_t height, int minimum, const Bytes& blocks,
            bool interlaced = false) {
    Bytes out{0x2C, 0, 0, 0, 0};
    put16le(out, width);
    put16le(out, height);
    out.push_back(interlaced ? 0x40 : 0);
    out.push_back(std::uint8_t(minimum));
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

// A GIF89a file: the logical screen with a global table of the 256 colours above,
// the parts, the trailer.
Bytes file(std::uint16_t screenWidth, std::uint16_t screenHeight, std::initializer_list<Bytes> parts) {
    Bytes out = bytesOf("GIF89a");
    put16le(out, screenWidth);
    put16le(out, screenHeight);
    out.insert(out.end(), {0xF7, 0, 0});
    for (int i = 0; i < 256; ++i) {
        const auto c = colour(std::uint8_t(i));
        out.insert(out.end(), c.begin(), c.begin() + 3);
    }
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    out.push_back(0x3B);
    return out;
}

// A 16 × 16 image of the given codes, as one file.
Bytes ofCodes(int minimum, const std::vector<int>& codes) {
    return file(16, 16, {image(16, 16, minimum, subBlocks(pack(codes, minimum).data))});
}

// Pixel values below 'colours' from a fixed sequence.
Bytes noise(std::size_t count, int colours) {
    std::minstd_rand random(7);
    Bytes out(count);
    for (std::uint8_t& pixel : out) pixel = std::uint8_t(random() % std::uint32_t(colours));
    return out;
}

// The rows of an interlaced image of the given height in the order they are stored.
std::vector<std::uint32_t> interlacedRows(std::uint32_t height) {
    std::vector<std::uint32_t> rows;
    for (const auto& [first, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}})
        for (std::uint32_t y = first; y < height; y += step) rows.push_back(y);
    return rows;
}

}  // namespace gif

Bytes tgaHeader(std::uint32_t size) {
    Bytes out{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16le(out, size);
    put16le(out, size);
    out.insert(out.end(), {32, 0x28});
    return out;
}

Bytes qoiHeader(std::uint32_t size) {
    Bytes out = bytesOf("qoif");
    put32(out, size);
    put32(out, size);
    out.insert(out.end(), {4, 0});
    return out;
}

Bytes pcxHeader(std::uint32_t size) {
    Bytes out{0x0A, 5, 1, 8};
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, size - 1);
    put16le(out, size - 1);
    out.resize(128, 0);
    out[65] = 3;  // planes
    return out;
}

Bytes pnmHeader(std::uint32_t size) {
    return bytesOf("P6\n# made by the test\n" + std::to_string(size) + " " + std::to_string(size) +
                   "\n255\n");
}

class SDLImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (loadSdl("") == LibraryLoadResult::noLibrary || loadSdlImage("") == LibraryLoadResult::noLibrary)
            GTEST_SKIP() << "SDL2_image cannot be opened here";
        ASSERT_TRUE(sdlimage::available());
    }
    void TearDown() override { unloadSdlImage(); }

    bool load(const Bytes& file, std::string_view extension, TextureAssetData& data,
              const ostrel::DecodeLimits& limits) {
        ostrel::ArrayStream stream(file);
        return sdlimage::loadWithSDLImage(stream, extension, data, limits);
    }

    testsupport::ScopedLogCapture log;
};

// 16 MB of pixels at most: a 4096² image takes 48 MB at three bytes per pixel.
constexpr ostrel::DecodeLimits kLimits{.maxBytes = 16 << 20};

TEST_F(SDLImageTest, SizesBeyondTheLimitsAreRefusedFromTheHeader) {
    if (!PeakHeap::available()) GTEST_SKIP() << "the heap is counted under a sanitizer only";
    struct Case {
        const char* name;
        Bytes file;
        const char* extension;
    };
    // SDL2_image decodes the image after one without pixels, which it skips with
    // its minimum code size.
    Bytes gifAfterEmptyImage = gifHeader(4096);
    const Bytes emptyImage{0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8};
    gifAfterEmptyImage.insert(gifAfterEmptyImage.begin() + 27, emptyImage.begin(), emptyImage.end());
    const Bytes hugeJpeg = cutJpegOfSize(4096);
    const std::size_t hugeFrame = markerAt(hugeJpeg, 0xC0);
    const Case cases[] = {
        {"PNG, whole and valid", blankPng(4096), ".png"},
        {"JPEG", jpegHeader(4096), ".jpg"},
        {"JPEG, FF 00 after the start marker", hiddenSizeJpeg(4096, {0xFF, 0x00}), ".jpg"},
        {"JPEG, fill bytes and 00 after the start marker", hiddenSizeJpeg(4096, {0xFF, 0xFF, 0xFF, 0x00}),
         ".jpg"},
        {"JPEG, its frame after an APP1 of length 0",
         inserted(hugeJpeg, hugeFrame, passedOverBySdlCheck({0xFF, 0xE1, 0, 0})), ".jpg"},
        {"JPEG, its frame after an APP1 of length 1 and a comment holding a 1x1 frame header",
         inserted(hugeJpeg, hugeFrame, passedOverBySdlCheck(app1OfLength1HidingAFrame)), ".jpg"},
        {"BMP", bmpHeader(4096), ".bmp"},
        {"GIF image larger than its screen", gifHeader(4096), ".gif"},
        {"GIF image after one without pixels", gifAfterEmptyImage, ".gif"},
        {"TGA", tgaHeader(4096), ".tga"},
        {"QOI", qoiHeader(4096), ".png"},
        {"PCX", pcxHeader(4096), ".pcx"},
        {"PNM", pnmHeader(4096), ".ppm"},
        {"PNM, a number ended by a byte that is not a space",
         bytesOf("P6\n4096\x05"
                 "4096\n255\n"),
         ".ppm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::uint32_t conversion : {0u, 2u}) {
            TextureAssetData data;
            data.surfaceConversion = conversion;
            std::int64_t peak = 0, held = 0;
            bool loaded = true;
            {
                PeakHeap heap;
                loaded = load(c.file, c.extension, data, kLimits);
                peak = heap.peak();
                held = heap.held();
            }
            EXPECT_FALSE(loaded);
            EXPECT_EQ(log.take(), "[Error] IMG_Load_RW error: image of 4096x4096 refused\n");
            // The file's bytes (at most 70 KB here) and the log line, never the pixels.
            EXPECT_LT(peak, 256 << 10);
            EXPECT_LE(held, 4 << 10);
            EXPECT_TRUE(data.buffer.data.empty());
            EXPECT_EQ(data.image, nullptr);
        }
    }
}

// A header within the limits goes on to the decoder: the same PNG loads when the
// limits allow its pixels, and sizes the header reads within them stay to SDL2_image.
TEST_F(SDLImageTest, SizesWithinTheLimitsAreDecoded) {
    const Bytes png = blankPng(300);
    TextureAssetData data;
    ASSERT_TRUE(load(png, ".png", data, kLimits));
    EXPECT_EQ(data.buffer.size.width, 300u);
    EXPECT_EQ(data.buffer.data.size(), 300u * 300 * 4);
    EXPECT_EQ(log.take(), "");

    // Headers of small images without their data: whatever SDL2_image makes of
    // them, the header's size is not refused.
    Bytes gifCut = gifHeader(64);
    gifCut.resize(gifCut.size() - 2);  // ends with the image's height
    for (const Bytes& header : {jpegHeader(64), bmpHeader(64), gifHeader(64), gifCut, tgaHeader(64),
                                qoiHeader(64), pcxHeader(64), pnmHeader(64)}) {
        TextureAssetData cut;
        load(header, ".tga", cut, kLimits);
        const std::string error = log.take();
        EXPECT_EQ(error.find("refused"), std::string::npos) << error;
    }
}

// JPEG files load at their frame's size however their headers are laid out: the
// header walk takes for the image's neither a thumbnail's frame header nor one
// that FF 00, read as a marker and its length, would lead to.
TEST_F(SDLImageTest, JpegFilesLoadAtTheirFramesSize) {
    ostrel::testing::JpegEncodeOptions progressive, restarts, grey;
    progressive.progressive = true;
    restarts.restartInterval = 1;
    grey.grey = true;
    const Bytes baseline = encodedJpeg(64, 48);
    const std::size_t frame = markerAt(baseline, 0xC0);
    const Bytes withRestarts = encodedJpeg(64, 48, restarts);
    const Bytes restart{0xFF, 0xD1};
    ASSERT_NE(std::search(withRestarts.begin(), withRestarts.end(), restart.begin(), restart.end()),
              withRestarts.end());
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"baseline", baseline, 64, 48},
        {"progressive", encodedJpeg(40, 24, progressive), 40, 24},
        {"grey", encodedJpeg(24, 40, grey), 24, 40},
        {"4:2:0 sampling", encodedJpeg(33, 17, ostrel::testing::withSampling(2, 2)), 33, 17},
        {"restart markers in the scan", withRestarts, 64, 48},
        // Its header alone, of a size beyond the limits.
        {"an EXIF thumbnail of another size", inserted(baseline, 2, exifSegment(jpegHeader(4096))), 64, 48},
        {"fill bytes before the markers", withFillBytes(baseline), 64, 48},
        {"RSTn before the frame", inserted(baseline, frame, {0xFF, 0xD3}), 64, 48},
        // SDL2_image's check reads FF 00 as a marker of length 2, libjpeg skips
        // all four bytes.
        {"FF 00 00 02 before the frame", inserted(baseline, frame, {0xFF, 0x00, 0x00, 0x02}), 64, 48},
        {"FF 00 after the start marker, read as a segment, leads to a decoy frame of 4096²",
         behindStuffedZero({0xFF, 0x00}, baseline, 4096), 64, 48},
        {"empty APPn, COM and DNL segments",
         inserted(baseline, frame, {0xFF, 0xE5, 0, 2, 0xFF, 0xFE, 0, 2, 0xFF, 0xDC, 0, 2}), 64, 48},
        // libjpeg reads on right after a length of 0 or 1 in APPn, COM and DNL;
        // SDL2_image's check passes over them here as part of FF 00's segment.
        {"APP0, APP1, APP14 and APP15 of lengths 0 and 1",
         inserted(
             baseline, frame,
             passedOverBySdlCheck({0xFF, 0xE0, 0, 0, 0xFF, 0xE1, 0, 1, 0xFF, 0xEE, 0, 0, 0xFF, 0xEF, 0, 1})),
         64, 48},
        {"a comment of length 0 after the start marker",
         inserted(baseline, 2, passedOverBySdlCheck({0xFF, 0xFE, 0, 0})), 64, 48},
        {"DNL of length 1", inserted(baseline, frame, passedOverBySdlCheck({0xFF, 0xDC, 0, 1})), 64, 48},
        {"APP1 of length 0 and bytes that are no marker",
         inserted(baseline, frame, passedOverBySdlCheck({0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0})), 64,
         48},
        {"APP1 of length 1 and a comment holding a 1x1 frame header",
         inserted(baseline, frame, passedOverBySdlCheck(app1OfLength1HidingAFrame)), 64, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        TextureAssetData data;
        EXPECT_TRUE(load(c.file, ".jpg", data, kLimits));
        EXPECT_EQ(log.take(), "");
        EXPECT_EQ(data.buffer.size.width, c.width);
        EXPECT_EQ(data.buffer.size.height, c.height);
        EXPECT_EQ(data.buffer.data.size(), std::size_t{c.width} * c.height * 3);
    }
}

// Where libjpeg could read a JPEG header otherwise than the walk (a marker it
// does not know, a length below 2 in a table or a frame header, which it takes
// for an error), the file is refused before decoding.
// Where libjpeg gives up before any frame (a second start marker, the end
// marker, a scan, the end of the data) SDL2_image fails on its own.
TEST_F(SDLImageTest, JpegHeadersLibjpegCouldReadOtherwiseAreRefused) {
    const Bytes baseline = encodedJpeg(64, 48);
    const std::size_t frame = markerAt(baseline, 0xC0);
    const std::string refused =
        "[Error] IMG_Load_RW error: JPEG marker at byte " + std::to_string(frame) + " refused\n";
    Bytes frameOfLength1 = baseline;
    frameOfLength1[frame + 2] = 0;
    frameOfLength1[frame + 3] = 1;
    struct Case {
        const char* name;
        Bytes file;
        bool refused;
    };
    const Case cases[] = {
        {"DQT of length 1", inserted(baseline, frame, {0xFF, 0xDB, 0, 1}), true},
        {"DHT of length 0", inserted(baseline, frame, {0xFF, 0xC4, 0, 0}), true},
        {"DAC of length 1", inserted(baseline, frame, {0xFF, 0xCC, 0, 1}), true},
        {"DRI of length 0", inserted(baseline, frame, {0xFF, 0xDD, 0, 0}), true},
        {"a frame header of length 1", frameOfLength1, true},
        {"a reserved marker", inserted(baseline, frame, {0xFF, 0x02, 0, 2}), true},
        {"JPG", inserted(baseline, frame, {0xFF, 0xC8, 0, 2}), true},
        {"JPG13", inserted(baseline, frame, {0xFF, 0xFD, 0, 2}), true},
        {"a second SOI", inserted(baseline, frame, {0xFF, 0xD8}), false},
        {"EOI before the frame", inserted(baseline, frame, {0xFF, 0xD9}), false},
        {"a scan before the frame", inserted(baseline, frame, {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0x3F, 0}),
         false},
        {"cut in the frame header", Bytes(baseline.begin(), baseline.begin() + std::ptrdiff_t(frame + 8)),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureAssetData data;
        EXPECT_FALSE(load(c.file, ".jpg", data, kLimits));
        const std::string error = log.take();
        if (c.refused)
            EXPECT_EQ(error, refused);
        else
            EXPECT_TRUE(error.starts_with("[Error] IMG_Load_RW error: ") && !error.ends_with(" refused\n"))
                << error;
        EXPECT_TRUE(data.buffer.data.empty());
    }
}

// A surface without pixels is no texture: SDL2_image makes one of 0 pixels a
// row from this XCF file.
TEST_F(SDLImageTest, AnEmptySurfaceIsRefused) {
    const Bytes xcf = bytesOfHex(
        "67696d702078636620000000000000000000000000000000000000000026000000000000000000000000000000000000"
        "000000000000000000000000000000000000000022000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000060300000926cffff0000002c00000000012501000000024401003b");
    TextureAssetData data;
    EXPECT_FALSE(load(xcf, ".xcf", data, kLimits));
    const std::string error = log.take();
    EXPECT_EQ(error.rfind("[Error] IMG_Load_RW error: image of 0x", 0), 0u) << error;
    EXPECT_NE(error.find(" refused\n"), std::string::npos) << error;
    EXPECT_TRUE(data.buffer.data.empty());
    EXPECT_EQ(data.image, nullptr);
}

// A GIF whose LZW minimum code size no code stream can have is refused before
// SDL2_image reads it: its GIF reader crashes on the first file below.
TEST_F(SDLImageTest, AGifCodeSizeNoStreamCanHaveIsRefused) {
    const auto codeSize = [](std::uint8_t size) {
        Bytes file = gifHeader(64);
        file.back() = size;
        return file;
    };
    const Bytes crashing = bytesOfHex(
        "4749463839610100010080ff300000ffffff00003a002c00000000010607017600020247474747474747474747474747"
        "474747474747474747474747474747474747474747474747474747474747474747474747474747474747474747474747"
        "4747474747474747474747474747474747474747474747474400233f52414449414e43450a464f524d413c737667543d"
        "73322d6269745f726c0100655f72676a650a202d0a32202b595820330ce10a00ff010000000000004020800901000000"
        "0000000060208024c5df802d3c7376674000803b");
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    };
    const Case cases[] = {
        {"a file SDL2_image crashes on", crashing,
         "[Error] IMG_Load_RW error: GIF LZW minimum code size 0 refused\n"},
        {"code size 0", codeSize(0), "[Error] IMG_Load_RW error: GIF LZW minimum code size 0 refused\n"},
        {"code size 12", codeSize(12), "[Error] IMG_Load_RW error: GIF LZW minimum code size 12 refused\n"},
        {"code size 1", codeSize(1), "[Error] IMG_Load_RW error: GIF LZW minimum code size 1 refused\n"},
        {"code size 2", codeSize(2), nullptr},
        {"code size 11", codeSize(11), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureAssetData data;
        const bool loaded = load(c.file, ".gif", data, kLimits);
        const std::string error = log.take();
        if (c.error != nullptr) {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_EQ(error.find("code size"), std::string::npos) << error;
        }
    }
}

// Every GIF an encoder writes loads with its pixels: tables that fill up to 4096
// entries and keep their 12-bit codes, clear codes at the table's edges, codes
// that name the entry being made, interlaced rows, sub-blocks of any length its
// codes fit in. (SDL2_image places the rows of interlaced images of 2 to 4 rows
// wrongly, so those are not here.)
TEST_F(SDLImageTest, GifCodeStreamsAnEncoderWritesLoad) {
    struct Case {
        const char* name;
        std::uint16_t width, height;
        int minimum;
        int clearAt = 4096;
        bool clearFirst = true;
        bool interlaced = false;
        std::size_t blockSize = 255;
        bool oneColour = false;
        bool fillsTable = false;  // the fixture's own check: the table gets to 4096 entries
    };
    const Case cases[] = {
        {.name = "1 × 1", .width = 1, .height = 1, .minimum = 2},
        {.name = "a full table without a clear code, 8 bits",
         .width = 96,
         .height = 64,
         .minimum = 8,
         .fillsTable = true},
        {.name = "a full table without a clear code, 2 bits",
         .width = 200,
         .height = 100,
         .minimum = 2,
         .fillsTable = true},
        {.name = "a clear code every 300 entries", .width = 96, .height = 64, .minimum = 8, .clearAt = 300},
        {.name = "a clear code at 4093 entries", .width = 96, .height = 64, .minimum = 8, .clearAt = 4093},
        {.name = "a clear code at 4095 entries", .width = 96, .height = 64, .minimum = 8, .clearAt = 4095},
        {.name = "a clear code every 12 entries, 3 bits",
         .width = 40,
         .height = 40,
         .minimum = 3,
         .clearAt = 12},
        {.name = "no clear code first", .width = 40, .height = 40, .minimum = 4, .clearFirst = false},
        {.name = "one colour: codes name the entry being made",
         .width = 64,
         .height = 64,
         .minimum = 2,
         .oneColour = true},
        {.name = "interlaced", .width = 37, .height = 13, .minimum = 8, .interlaced = true},
        {.name = "interlaced, 5 rows", .width = 3, .height = 5, .minimum = 2, .interlaced = true},
        {.name = "sub-blocks of one byte, codes of 8 bits at most",
         .width = 5,
         .height = 5,
         .minimum = 2,
         .blockSize = 1},
        {.name = "sub-blocks of two bytes, 12-bit codes",
         .width = 96,
         .height = 64,
         .minimum = 8,
         .blockSize = 2,
         .fillsTable = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t count = std::size_t(c.width) * c.height;
        const Bytes pixels = c.oneColour ? Bytes(count, 1) : gif::noise(count, 1 << std::min(c.minimum, 8));
        const gif::Packed packed =
            gif::pack(gif::encode(pixels, c.minimum, c.clearAt, c.clearFirst), c.minimum);
        EXPECT_EQ(packed.largestTable == 4096, c.fillsTable);
        const Bytes file = gif::file(c.width, c.height,
                                     {gif::image(c.width, c.height, c.minimum,
                                                 gif::subBlocks(packed.data, c.blockSize), c.interlaced)});
        TextureAssetData data;
        data.surfaceConversion = 2;
        ASSERT_TRUE(load(file, ".gif", data, kLimits)) << log.take();
        ASSERT_EQ(data.buffer.size.width, c.width);
        ASSERT_EQ(data.buffer.size.height, c.height);
        std::vector<std::uint32_t> rows(c.height);
        std::iota(rows.begin(), rows.end(), 0u);
        if (c.interlaced) rows = gif::interlacedRows(c.height);
        Bytes expected(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
            const auto rgba = gif::colour(pixels[i]);
            std::copy(rgba.begin(), rgba.end(),
                      expected.begin() + (rows[i / c.width] * c.width + i % c.width) * 4);
        }
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.end(), data.buffer.data.begin(), data.buffer.data.end()));
        EXPECT_EQ(log.take(), "");
    }
}

// A code stream that stops short is SDL2_image's to read as it does: it stops where
// the codes do.
TEST_F(SDLImageTest, GifCodeStreamsCutShortAreNotRefused) {
    const Bytes pixels = gif::noise(40 * 40, 256);
    std::vector<int> codes = gif::encode(pixels, 8);
    const Bytes whole = gif::pack(codes, 8).data;
    codes.pop_back();
    const Bytes noEndCode = gif::pack(codes, 8).data;
    const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
    const Bytes halfCode(whole.begin(), whole.begin() + 3);  // a code's first bits only
    const std::vector<int> earlyEnd{256, 1, 2, 3, 257};
    const auto gifOf = [](const Bytes& blocks, std::initializer_list<Bytes> after = {}) {
        Bytes image = gif::image(40, 40, 8, blocks);
        for (const Bytes& part : after) image.insert(image.end(), part.begin(), part.end());
        return gif::file(40, 40, {image});
    };
    Bytes fileEndsInSubBlock = gifOf(gif::subBlocks(whole));
    fileEndsInSubBlock.resize(fileEndsInSubBlock.size() / 2);
    Bytes fileEndsAfterSubBlock = gifOf(gif::subBlocks(cut));
    fileEndsAfterSubBlock.resize(fileEndsAfterSubBlock.size() - 2);  // no terminator, no trailer
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"no end code", gifOf(gif::subBlocks(noEndCode))},
        {"an end code before the pixels are all there", gifOf(gif::subBlocks(gif::pack(earlyEnd, 8).data))},
        {"the data ends halfway", gifOf(gif::subBlocks(cut))},
        {"the data ends inside a code", gifOf(gif::subBlocks(halfCode))},
        {"the file ends inside a sub-block", fileEndsInSubBlock},
        {"the file ends after a sub-block", fileEndsAfterSubBlock},
        {"no data", gifOf({0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureAssetData data;
        load(c.file, ".gif", data, kLimits);
        const std::string error = log.take();
        EXPECT_EQ(error.find("GIF LZW"), std::string::npos) << error;
    }
}

// A code stream that SDL2_image's GIF reader misreads is refused before it reads
// it, on the texture road with one error and on the cursor road with a null
// surface: the reader loops on its own table and ends the process on the files that
// name a code beyond the next free entry, or the pixel value due after a clear code
// with another code, and reads past its buffer when a code does not fit in a
// sub-block of one byte. The stream checked is that of the image the reader
// decodes, wherever that is.
TEST_F(SDLImageTest, GifCodeStreamsSDL2ImageMisreadsAreRefused) {
    const Bytes beyondTable = gif::ofCodes(2, {4, 0, 0, 0, 12, 0, 0, 9, 0, 12, 5});
    const Bytes beyondTable8 = gif::ofCodes(8, {256, 0, 0, 0, 262, 261, 0, 261, 257});
    const Bytes emptyImage{0x2C, 0, 0, 0, 0, 0, 0, 4, 0, 0, 2};  // no width, and its code size
    Bytes afterEmptyImage = gif::ofCodes(2, {4, 0, 0, 0, 12, 0, 0, 9, 0, 12, 5});
    afterEmptyImage.insert(afterEmptyImage.begin() + 13 + 768, emptyImage.begin(), emptyImage.end());
    // After an empty first sub-block a graphic control extension goes on to the next
    // empty one: a walk that ends it at the first would take the bytes after it for
    // a valid 4 × 4 image, whose data holds the image SDL2_image decodes.
    Bytes hidden =
        gif::image(16, 16, 2, gif::subBlocks(gif::pack({4, 0, 0, 0, 12, 0, 0, 9, 0, 12, 5}, 2).data));
    hidden.pop_back();  // its terminator
    const Bytes cover = gif::pack(gif::encode(Bytes(16, 1), 2), 2).data;
    Bytes coverData = cover;
    coverData.insert(coverData.end(), hidden.begin(), hidden.end());
    Bytes control{0x21, 0xF9, 0, 1, 0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, std::uint8_t(coverData.size())};
    control.insert(control.end(), coverData.begin(), coverData.end());
    control.push_back(0);
    ASSERT_TRUE(std::none_of(control.begin() + 5, control.end() - std::ptrdiff_t(hidden.size()) - 1,
                             [](std::uint8_t b) { return b == 0x21 || b == 0x2C || b == 0x3B; }));
    const Bytes pixels = gif::noise(96 * 64, 256);
    const Bytes oneByteBlocks = gif::file(
        96, 64, {gif::image(96, 64, 8, gif::subBlocks(gif::pack(gif::encode(pixels, 8), 8).data, 1))});
    Bytes huge = gif::file(16, 16, {gif::image(60000, 60000, 2, {2, 0x44, 0x01, 0})});
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    };
    const Case cases[] = {
        {"a code beyond the next table entry, minimum code size 2", beyondTable,
         "GIF LZW code 12 refused: the next table entry is 8"},
        {"a code beyond the next table entry, minimum code size 8", beyondTable8,
         "GIF LZW code 262 refused: the next table entry is 260"},
        {"an end code where a pixel value is due", gif::ofCodes(2, {4, 5, 4, 0, 0, 0, 12, 0, 0, 9, 0, 12, 5}),
         "GIF LZW code 5 refused where a pixel value is due"},
        {"a clear code where a pixel value is due",
         gif::ofCodes(2, {4, 0, 4, 4, 0, 3, 3, 3, 3, 7, 4, 4, 4, 1, 3, 5}),
         "GIF LZW code 4 refused where a pixel value is due"},
        {"a 9-bit code past a sub-block of one byte", oneByteBlocks,
         "GIF LZW code past a sub-block of one byte refused"},
        {"minimum code size 1", gif::ofCodes(1, {2, 1, 0, 1, 3}), "GIF LZW minimum code size 1 refused"},
        {"the image after one without pixels", afterEmptyImage,
         "GIF LZW code 12 refused: the next table entry is 8"},
        {"the image after a control extension with an empty first sub-block", gif::file(16, 16, {control}),
         "GIF LZW code 12 refused: the next table entry is 8"},
        {"an image beyond the limits", huge, "image of 60000x60000 refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureAssetData data;
        EXPECT_FALSE(load(c.file, ".gif", data, {}));
        EXPECT_EQ(log.take(), std::string("[Error] IMG_Load_RW error: ") + c.error + "\n");
        EXPECT_TRUE(data.buffer.data.empty());
        ostrel::ArrayStream stream(c.file);
        const Cursor cursor(&stream, 0, 0, nullptr);
        EXPECT_EQ(cursor.surface, nullptr);
        EXPECT_EQ(log.take(), "");
    }
}

// SDL2_image makes a surface of the size of the image it decodes, whatever the
// logical screen's: that size is the one checked.
TEST_F(SDLImageTest, AGifIsAsLargeAsTheImageSDL2ImageDecodes) {
    const Bytes fourByFour =
        gif::image(4, 4, 2, gif::subBlocks(gif::pack(gif::encode(Bytes(16, 1), 2), 2).data));
    const Bytes noPixels{0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"a screen of 20000 × 20000", gif::file(20000, 20000, {fourByFour})},
        {"a screen of 2 × 2", gif::file(2, 2, {fourByFour})},
        {"after an image without pixels", gif::file(16, 16, {noPixels, fourByFour})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureAssetData data;
        EXPECT_TRUE(load(c.file, ".gif", data, kLimits));
        EXPECT_EQ(log.take(), "");
        EXPECT_EQ(data.buffer.size.width, 4u);
        EXPECT_EQ(data.buffer.size.height, 4u);
        ostrel::ArrayStream stream(c.file);
        const Cursor cursor(&stream, 0, 0, nullptr);
        ASSERT_NE(cursor.surface, nullptr);
        EXPECT_EQ(cursor.surface->w, 4);
    }
}

}  // namespace
}  // namespace corvale
