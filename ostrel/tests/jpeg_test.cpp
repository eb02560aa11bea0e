/*
 * Checks the JPEG reader (loadJPEG) in three ways. First, it encodes test pictures through a
 * libjpeg peer, decodes them with the reader and compares the pixels with libjpeg's own decoding,
 * within stated tolerances. Second, it edits those files byte by byte: some edits must produce a
 * given error text, and others must leave the decoded pixels unchanged; it also covers cut-off
 * scans, size limits and factories that fail. Third, it builds small baseline files by hand from
 * fixed Huffman tables and a BitWriter, so that exact colours, entropy-data errors and the inverse
 * DCT can be checked. findSegment, segmentEnd and bodyByte locate marker segments, so each edit
 * can address a header field by its offset in the segment body.
 */
#include <ostrel/core/stream.h>
#include <ostrel/image/image.h>
#include <ostrel/image/io/jpeg.h>

#include "support/libjpeg_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using ostrel::ArrayStream;
using ostrel::ImageResult;
using ostrel::testing::JpegEncodeOptions;
using ostrel::testing::withSampling;
using Bytes = std::vector<std::uint8_t>;

// Wraps the bytes in an ArrayStream and passes the factory and limits to loadJPEG. The result
// pairs an image pointer, which is null on refusal, with an error text, which the tests expect to
// be empty on success.
ImageResult decode(const Bytes& bytes, ostrel::SuperImageFactory& factory,
                   const ostrel::DecodeLimits& limits = {}) {
    ArrayStream stream(bytes);
    return ostrel::jpeg::loadJPEG(stream, factory, limits);
}

// Uses a default ImageFactory, whose images the tests read as three interleaved bytes per pixel.
ImageResult decode(const Bytes& bytes) {
    ostrel::ImageFactory factory;
    return decode(bytes, factory);
}

// EXPECT_FALSE only records an empty encoding and still returns it, so the later decode then sees
// empty input.
Bytes encode(int width, int height, const JpegEncodeOptions& options) {
    Bytes bytes =
        ostrel::testing::encodeJpeg(ostrel::testing::testPicture(width, height), width, height, options);
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

// Holds the largest and the average absolute difference per channel byte, over the compared range.
struct Difference {
    int max = 0;
    double mean = 0;
    // Share of values that differ by more than 4.
    double beyondFew = 0;
};

// Compares our image with libjpeg's decoding of the same bytes, channel by channel.
Difference compareWithPeer(const Bytes& bytes, ostrel::SuperImage& image, int rows = -1) {
    const ostrel::testing::JpegDecoded peer = ostrel::testing::decodeJpeg(bytes.data(), bytes.size());
    EXPECT_TRUE(peer.ok);
    EXPECT_EQ(image.width(), static_cast<std::uint32_t>(peer.width));
    EXPECT_EQ(image.height(), static_cast<std::uint32_t>(peer.height));
    Difference d;
    const std::span<std::uint8_t> ours = image.data();
    // On a failed peer decode or a size mismatch, returns the worst values {255, 255, 1}, so every
    // tolerance check after it fails too.
    if (!peer.ok || ours.size() != peer.rgb.size()) return {255, 255, 1};
    // A non-negative rows value limits the comparison to the first rows lines of RGB triples; for
    // example, rows 16 at width 64 compares 16·64·3 = 3072 bytes.
    const std::size_t count = rows < 0 ? ours.size() : std::size_t(rows) * peer.width * 3;
    long total = 0, large = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int diff = std::abs(int(ours[i]) - int(peer.rgb[i]));
        d.max = std::max(d.max, diff);
        total += diff;
        large += diff > 4;
    }
    // Guards count 0, for example when rows is 0, so there is no division by zero.
    d.mean = count ? double(total) / double(count) : 0;
    d.beyondFew = count ? double(large) / double(count) : 0;
    return d;
}

// --- Files from libjpeg, decoded by both -------------------------------------

struct PeerCase {
    // Used as the SCOPED_TRACE label, so a failure names its case.
    const char* name;
    int width;
    int height;
    JpegEncodeOptions options;
};

// Takes the options by value and returns a changed copy, so modifiers can nest, as in
// quality(withSampling(2, 2), 50).
JpegEncodeOptions quality(JpegEncodeOptions o, int q) {
    o.quality = q;
    return o;
}

JpegEncodeOptions optimized(JpegEncodeOptions o) {
    o.optimizeCoding = true;
    return o;
}

// Writes the same h and v into each entry of o.factors, so chroma also gets factors above 1;
// allFactors(2, 1) makes every component 2x1.
JpegEncodeOptions allFactors(int h, int v) {
    JpegEncodeOptions o;
    for (auto& f : o.factors) {
        f[0] = h;
        f[1] = v;
    }
    return o;
}

// Widths and heights such as 1, 7, 17, 33, 45 and 100 are not multiples of the MCU size, so edge
// MCUs are only partly inside the image.
TEST(JpegReader, MatchesLibjpegAcrossSizesAndSampling) {
    const PeerCase cases[] = {
        {"1x1 4:4:4", 1, 1, withSampling(1, 1)},
        {"7x7 4:2:0", 7, 7, withSampling(2, 2)},
        {"8x8 4:4:4", 8, 8, withSampling(1, 1)},
        {"17x9 4:2:0", 17, 9, withSampling(2, 2)},
        {"17x9 4:2:2", 17, 9, withSampling(2, 1)},
        {"33x65 4:4:4", 33, 65, withSampling(1, 1)},
        {"33x65 4:4:0", 33, 65, withSampling(1, 2)},
        {"64x48 4:2:0 q50", 64, 48, quality(withSampling(2, 2), 50)},
        {"100x37 4:2:2 q100", 100, 37, quality(withSampling(2, 1), 100)},
        {"45x31 4:1:1", 45, 31, withSampling(4, 1)},
        {"40x40 4:2:0 optimised tables", 40, 40, optimized(withSampling(2, 2))},
        // Chroma factors above 1: each chroma sample covers fewer pixels than its factor says.
        {"24x20 all 2x1", 24, 20, allFactors(2, 1)},
        {"24x20 Y 2x2, chroma 2x1", 24, 20, withSampling(2, 2, 2, 1)},
        {"40x24 Y 4x1, chroma 2x1", 40, 24, withSampling(4, 1, 2, 1)},
    };
    // Each case is encoded by the peer, decoded by the reader and compared with the peer's
    // decoding of the same bytes.
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = encode(c.width, c.height, c.options);
        ImageResult result = decode(bytes);
        ASSERT_TRUE(result.first) << result.second;
        EXPECT_EQ(result.second, "");
        EXPECT_EQ(result.first->channels(), 3u);
        EXPECT_EQ(result.first->bitDepth(), 8u);
        const Difference d = compareWithPeer(bytes, *result.first);
        // Truncation against rounding and two accurate transforms differ by a few
        // steps; larger differences come only where a sample leaves 0..255 after
        // the transform, which libjpeg clamps before colour conversion and the
        // reader does not.
        EXPECT_LE(d.mean, 1.0);
        EXPECT_LE(d.beyondFew, 0.01);
        EXPECT_LE(d.max, 32);
    }
}

// The reader stores through setPixelColor when the factory's image is not plain
// RGB8; the bytes must be those of the direct path.
class RGBA8Factory : public ostrel::SuperImageFactory {
public:
    // Ignores the last three arguments and always makes a 4-channel, 8-bit image, so the reader
    // must take the non-RGB8 path.
    ostrel::ImagePtr<> createImage(std::uint32_t w, std::uint32_t h, std::uint32_t, std::uint32_t,
                                   std::uint32_t) override {
        return ostrel::image::makeImage(w, h, 4, 8);
    }
};

// 19x21 pixels with 4:2:0 sampling leaves partial MCUs on both edges, so the cropped edges pass
// through both paths as well.
TEST(JpegReader, ImageOfAnotherFormatGetsTheSameColours) {
    const Bytes bytes = encode(19, 21, withSampling(2, 2));
    ImageResult direct = decode(bytes);
    RGBA8Factory factory;
    ImageResult other = decode(bytes, factory);
    ASSERT_TRUE(direct.first && other.first);
    const auto rgb = direct.first->data();
    const auto rgba = other.first->data();
    // The direct image has a stride of 3 bytes per pixel and the RGBA image one of 4; the fourth
    // byte must be an opaque alpha of 255.
    for (std::size_t i = 0; i < std::size_t{19} * 21; ++i) {
        ASSERT_EQ(rgba[i * 4 + 0], rgb[i * 3 + 0]) << i;
        ASSERT_EQ(rgba[i * 4 + 1], rgb[i * 3 + 1]) << i;
        ASSERT_EQ(rgba[i * 4 + 2], rgb[i * 3 + 2]) << i;
        ASSERT_EQ(rgba[i * 4 + 3], 255) << i;
    }
}

// --- Edited libjpeg files ----------------------------------------------------

// Offset of the first segment with this marker before the scan data; npos if none.
std::size_t findSegment(const Bytes& bytes, std::uint16_t marker) {
    // Starts at 2 to skip SOI. Each segment is a two-byte marker and a big-endian length that
    // counts itself but not the marker. An APP0 at 2 with length 16 therefore puts the next
    // segment at 20. Fill bytes are not skipped.
    std::size_t i = 2;
    while (i + 4 <= bytes.size()) {
        const std::uint16_t m = std::uint16_t(bytes[i] << 8 | bytes[i + 1]);
        if (m == marker) return i;
        // Stops at SOS because entropy-coded data follows it, not segments. A search for 0xFFDA
        // itself still returns at the check above.
        if (m == 0xFFDA) break;
        i += 2 + std::size_t(bytes[i + 2] << 8 | bytes[i + 3]);
    }
    return std::string::npos;
}

// Returns the offset just past the segment body, which is where the next marker starts.
std::size_t segmentEnd(const Bytes& bytes, std::size_t at) {
    return at + 2 + std::size_t(bytes[at + 2] << 8 | bytes[at + 3]);
}

void removeAll(Bytes& bytes, std::uint16_t marker) {
    // Searches again from the start after each erase, since erasing shifts every later offset.
    for (std::size_t at; (at = findSegment(bytes, marker)) != std::string::npos;) {
        bytes.erase(bytes.begin() + std::ptrdiff_t(at),
                    bytes.begin() + std::ptrdiff_t(segmentEnd(bytes, at)));
    }
}

// Byte `offset` of the body (after the length) of the first segment with this marker.
std::uint8_t& bodyByte(Bytes& bytes, std::uint16_t marker, std::size_t offset) {
    // The body starts 4 bytes after the marker offset: 2 marker bytes and 2 length bytes. bytes.at
    // throws std::out_of_range past the end.
    const std::size_t at = findSegment(bytes, marker);
    EXPECT_NE(at, std::string::npos);
    return bytes.at(at + 4 + offset);
}

// error is the expected text for a refusal, or nullptr where the edited file must decode.
struct EditCase {
    const char* name;
    std::function<void(Bytes&)> edit;
    const char* error;
};

// SOF0 body offsets: 0 precision, 1–2 height, 3–4 width, 5 component count, then 3 bytes per
// component (id, h<<4|v, quantisation table). 7 is Y's sampling byte, 7+3 is Cb's, and 6+3·2+2 =
// 14 is Cr's table index. SOS body: 0 count, then id and DC<<4|AC per component, so 1+2+1 is Cb's
// table byte. 0x31 selects DC table 3 and 0x13 selects AC table 3. APP0 body byte 3 is the last
// letter of "JFIF". Luma byte 0x02 means h 0; 0x52 means h 5. Against luma 2x2, chroma 0x32 does
// not divide it and 0x42 exceeds it. DHT body byte 0 is class and id, and bytes 1..16 count codes
// of each length. Three 1-bit codes cannot exist, and eight counts of 0xFF far exceed 256 codes.
// COM length 1 is below the minimum of 2. DRI sets interval 2. Both cut files end before any scan
// header is read, so they report 0 scan components. Rewriting FFC0 as FFC1 leaves the reader with
// no frame header it accepts.
TEST(JpegReader, RefusesBrokenAndUnsupportedHeaders) {
    const Bytes original = encode(32, 16, withSampling(2, 2));
    const EditCase cases[] = {
        {"APP0 that is not JFIF", [](Bytes& b) { bodyByte(b, 0xFFE0, 3) = 'X'; },
         "loadJPEG error: illegal JFIF header"},
        {"no frame header", [](Bytes& b) { removeAll(b, 0xFFC0); }, "loadJPEG error: frame header missing"},
        {"extended sequential frame", [](Bytes& b) { b[findSegment(b, 0xFFC0) + 1] = 0xC1; },
         "loadJPEG error: frame header missing"},
        {"no quantisation tables", [](Bytes& b) { removeAll(b, 0xFFDB); }, "loadJPEG error: no DQTs found"},
        {"undefined quantisation table", [](Bytes& b) { bodyByte(b, 0xFFC0, 6 + 3 * 2 + 2) = 5; },
         "loadJPEG error: illegal DQT table index in MCU component"},
        {"quantisation index beyond any table", [](Bytes& b) { bodyByte(b, 0xFFC0, 6 + 3 * 2 + 2) = 200; },
         "loadJPEG error: illegal DQT table index in MCU component"},
        {"undefined DC table", [](Bytes& b) { bodyByte(b, 0xFFDA, 1 + 2 + 1) = 0x31; },
         "loadJPEG error: illegal DC table index in MCU component"},
        {"undefined AC table", [](Bytes& b) { bodyByte(b, 0xFFDA, 1 + 2 + 1) = 0x13; },
         "loadJPEG error: illegal AC table index in MCU component"},
        {"12-bit samples", [](Bytes& b) { bodyByte(b, 0xFFC0, 0) = 12; },
         "loadJPEG error: unsupported sample precision: 12"},
        {"zero width", [](Bytes& b) { bodyByte(b, 0xFFC0, 3) = 0, bodyByte(b, 0xFFC0, 4) = 0; },
         "loadJPEG error: illegal image size"},
        {"zero height", [](Bytes& b) { bodyByte(b, 0xFFC0, 1) = 0, bodyByte(b, 0xFFC0, 2) = 0; },
         "loadJPEG error: illegal image size"},
        {"65535 x 65535",
         [](Bytes& b) {
             // Sets both height and width to 0xFFFF.
             for (int i = 1; i <= 4; ++i) bodyByte(b, 0xFFC0, i) = 0xFF;
         },
         "loadJPEG error: image too large"},
        {"luma sampling factor 0", [](Bytes& b) { bodyByte(b, 0xFFC0, 7) = 0x02; },
         "loadJPEG error: unsupported sampling factors"},
        {"luma sampling factor 5", [](Bytes& b) { bodyByte(b, 0xFFC0, 7) = 0x52; },
         "loadJPEG error: unsupported sampling factors"},
        {"chroma factor that does not divide luma's", [](Bytes& b) { bodyByte(b, 0xFFC0, 7 + 3) = 0x32; },
         "loadJPEG error: unsupported sampling factors"},
        {"chroma factor above luma's", [](Bytes& b) { bodyByte(b, 0xFFC0, 7 + 3) = 0x42; },
         "loadJPEG error: unsupported sampling factors"},
        {"two frame components", [](Bytes& b) { bodyByte(b, 0xFFC0, 5) = 2; },
         "loadJPEG error: unsupported number of frame components: 2"},
        {"four scan components", [](Bytes& b) { bodyByte(b, 0xFFDA, 0) = 4; },
         "loadJPEG error: unsupported number of scan components: 4"},
        {"Huffman codes that overflow their length", [](Bytes& b) { bodyByte(b, 0xFFC4, 1) = 3; },
         "loadJPEG error: illegal Huffman table"},
        {"more than 256 Huffman codes",
         [](Bytes& b) {
             for (int i = 9; i <= 16; ++i) bodyByte(b, 0xFFC4, i) = 0xFF;
         },
         "loadJPEG error: illegal Huffman table"},
        {"segment length below 2",
         [](Bytes& b) {
             b.insert(b.begin() + 2, {0xFF, 0xFE, 0x00, 0x01});
         },
         "loadJPEG error: illegal segment length"},
        {"restart interval",
         [](Bytes& b) {
             b.insert(b.begin() + 2, {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x02});
         },
         "loadJPEG error: restart intervals are not supported"},
        {"cut before the scan header", [](Bytes& b) { b.resize(findSegment(b, 0xFFDA)); },
         "loadJPEG error: unsupported number of scan components: 0"},
        {"cut inside the frame header", [](Bytes& b) { b.resize(findSegment(b, 0xFFC0) + 9); },
         "loadJPEG error: unsupported number of scan components: 0"},
        {"empty file", [](Bytes& b) { b.clear(); }, "loadJPEG error: frame header missing"},
        {"not a JPEG file", [](Bytes& b) { b.assign(300, 0x42); }, "loadJPEG error: frame header missing"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a fresh copy, so edits never add up across cases.
        Bytes bytes = original;
        c.edit(bytes);
        const ImageResult result = decode(bytes);
        EXPECT_FALSE(result.first);
        EXPECT_EQ(result.second, c.error);
    }
}

// The peer writes these files itself, so the refusals are checked on real encodings rather than
// hand edits. Greyscale is a one-component scan.
TEST(JpegReader, RefusesProgressiveGreyAndRestartFiles) {
    JpegEncodeOptions progressive = withSampling(2, 2);
    progressive.progressive = true;
    JpegEncodeOptions grey;
    grey.grey = true;
    JpegEncodeOptions restart = withSampling(2, 1);
    restart.restartInterval = 1;
    const struct {
        const char* name;
        JpegEncodeOptions options;
        const char* error;
    } cases[] = {
        {"progressive", progressive, "loadJPEG error: progressive JPEG is not supported"},
        {"grey", grey, "loadJPEG error: unsupported number of scan components: 1"},
        {"restart markers", restart, "loadJPEG error: restart intervals are not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageResult result = decode(encode(24, 24, c.options));
        EXPECT_FALSE(result.first);
        EXPECT_EQ(result.second, c.error);
    }
}

// Edits that a conforming reader must not notice.
TEST(JpegReader, DecodesEquivalentHeadersAlike) {
    const Bytes original = encode(30, 20, withSampling(2, 2));
    ImageResult reference = decode(original);
    ASSERT_TRUE(reference.first);
    const EditCase cases[] = {
        // Tables are chosen by identifier, not by the order of their definition.
        {"quantisation tables defined in reverse order",
         [](Bytes& b) {
             // Swaps the first two DQT segments in place. ASSERT_EQ checks that the second
             // directly follows the first; inside the lambda it only returns from the lambda.
             const std::size_t first = findSegment(b, 0xFFDB);
             const std::size_t second = segmentEnd(b, first);
             ASSERT_EQ(b[second + 1], 0xDB);
             Bytes a(b.begin() + std::ptrdiff_t(first), b.begin() + std::ptrdiff_t(second));
             Bytes c(b.begin() + std::ptrdiff_t(second), b.begin() + std::ptrdiff_t(segmentEnd(b, second)));
             c.insert(c.end(), a.begin(), a.end());
             // c holds the second segment followed by the first, and has the same total length, so
             // copying it over the original span moves nothing else.
             std::copy(c.begin(), c.end(), b.begin() + std::ptrdiff_t(first));
         },
         nullptr},
        {"16-bit quantisation tables",
         [](Bytes& b) {
             // Rewrites each run of consecutive DQT segments from 8-bit to 16-bit precision. An
             // 8-bit table is 1 header byte and 64 values, hence the step of 65. The header gains
             // 0x10 for 16-bit precision, and each value becomes a zero high byte followed by the
             // old byte. A segment with one table grows to length 2 + 1 + 128 = 131. The loop ends
             // at npos or at the first segment that is not DQT.
             for (std::size_t at = findSegment(b, 0xFFDB); at != std::string::npos && b[at + 1] == 0xDB;) {
                 const std::size_t end = segmentEnd(b, at);
                 Bytes wide = {0xFF, 0xDB, 0, 0};
                 for (std::size_t i = at + 4; i < end; i += 65) {
                     wide.push_back(std::uint8_t(0x10 | b[i]));
                     for (int k = 1; k <= 64; ++k) wide.insert(wide.end(), {0, b[i + std::size_t(k)]});
                 }
                 // The length excludes the two marker bytes, hence size minus 2.
                 wide[2] = std::uint8_t((wide.size() - 2) >> 8);
                 wide[3] = std::uint8_t(wide.size() - 2);
                 b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(end));
                 b.insert(b.begin() + std::ptrdiff_t(at), wide.begin(), wide.end());
                 at += wide.size();
             }
         },
         nullptr},
        // As in any JPEG file, a later table of the same identifier replaces the earlier.
        {"tables defined twice",
         [](Bytes& b) {
             // Defines DHT class 0 id 0 (length 20 = 2 + 1 + 16 + 1) with one 1-bit code for
             // symbol 5, then DQT 0 with every value 0x7F. Both are inserted right after SOI,
             // before the file's own tables, so the output equals the reference only if the later
             // definitions win.
             Bytes early = {0xFF, 0xC4, 0x00, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
             early.insert(early.end(), {0xFF, 0xDB, 0x00, 67, 0x00});
             early.insert(early.end(), 64, 0x7F);
             b.insert(b.begin() + 2, early.begin(), early.end());
         },
         nullptr},
        {"fill bytes before markers",
         [](Bytes& b) {
             // findSegment does not skip fill bytes, so the second search works only while SOF0
             // comes before the fill bytes inserted here.
             b.insert(b.begin() + std::ptrdiff_t(findSegment(b, 0xFFC4)), {0xFF, 0xFF, 0xFF});
             b.insert(b.begin() + std::ptrdiff_t(findSegment(b, 0xFFC0)), {0xFF});
         },
         nullptr},
        {"comment, other application segments and a zero restart interval",
         [](Bytes& b) {
             // Inserts COM (length 5, "abc"), APP3 (length 3, holding the byte 0xDA, which must be
             // skipped by its length) and DRI with interval 0. Unlike interval 2, interval 0 is
             // accepted.
             b.insert(b.begin() + 2, {0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c', 0xFF, 0xE3, 0x00, 0x03, 0xDA,
                                      0xFF, 0xDD, 0x00, 0x04, 0x00, 0x00});
         },
         nullptr},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = original;
        c.edit(bytes);
        ImageResult result = decode(bytes);
        ASSERT_TRUE(result.first) << result.second;
        EXPECT_TRUE(std::ranges::equal(result.first->data(), reference.first->data()));
    }
}

// SOS for three components has length 12, so scan + 14 keeps its header but no entropy data at
// all. full.size() - 2 drops only EOI.
TEST(JpegReader, DataThatEndsEarlyDecodesTheRestFromZeroBits) {
    const Bytes full = encode(64, 64, withSampling(2, 2));
    const std::size_t scan = findSegment(full, 0xFFDA);
    for (std::size_t keep : {scan + 14, scan + 200, full.size() / 2, full.size() - 2}) {
        SCOPED_TRACE(keep);
        const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(keep));
        ImageResult result = decode(cut);
        ASSERT_TRUE(result.first) << result.second;
        EXPECT_EQ(result.first->width(), 64u);
    }
    // Half the data still gives the first row of MCUs as libjpeg decodes it from the full file.
    Bytes half(full.begin(), full.begin() + std::ptrdiff_t(full.size() / 2));
    ImageResult result = decode(half);
    ASSERT_TRUE(result.first);
    // With 2x2 luma sampling an MCU row is 16 pixels high, so these 16 rows come from data well
    // inside the first half.
    const Difference d = compareWithPeer(full, *result.first, 16);
    EXPECT_LE(d.mean, 1.0);
    EXPECT_LE(d.beyondFew, 0.01);
}

// maxWidth 39 is one below the width of 40, and maxPixels 1199 is one below 40·30. small = {}
// resets the previous limit before the second check.
TEST(JpegReader, RefusesImagesBeyondTheLimitsAndFromFailingFactories) {
    const Bytes bytes = encode(40, 30, withSampling(2, 2));
    ostrel::ImageFactory factory;
    ostrel::DecodeLimits small;
    small.maxWidth = 39;
    EXPECT_EQ(decode(bytes, factory, small).second, "loadJPEG error: image too large");
    small = {};
    small.maxPixels = 40 * 30 - 1;
    EXPECT_EQ(decode(bytes, factory, small).second, "loadJPEG error: image too large");

    // A factory that returns null is reported with the same text as an oversized image.
    struct NullFactory : ostrel::SuperImageFactory {
        ostrel::ImagePtr<> createImage(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                       std::uint32_t) override {
            return nullptr;
        }
    } none;
    const ImageResult result = decode(bytes, none);
    EXPECT_FALSE(result.first);
    EXPECT_EQ(result.second, "loadJPEG error: image too large");
}

// --- Hand-made files ---------------------------------------------------------
//
// One 3-component 4:4:4 frame with every quantisation value 1 and one pair of
// tables for all components:
//   DC: categories 0..11 as 4-bit codes 0000..1011, category 12 as 11000;
//       prefixes 11001 and 1101 lead nowhere.
//   AC: end of block 00, sixteen zeros 01, run 14 + size 1 10, size 11 110;
//       prefix 111 leads nowhere.

class BitWriter {
public:
    // Appends the low count bits of value, most significant first. Every full byte is flushed at
    // once.
    void put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current_ = std::uint8_t(current_ << 1 | ((value >> i) & 1));
            if (++used_ == 8) flush();
        }
    }
    // A DC or AC value in its category, with the code of that category.
    void value(int v, int category) {
        if (category == 0) return;
        // Negative values use the JPEG one's-complement form v + 2^category - 1. In category 2, -3
        // gives 00 and 3 gives 11.
        put(std::uint32_t(v >= 0 ? v : v + (1 << category) - 1), category);
    }
    // The category is the bit length of |v|: 576 (8·72) has 10 bits. It is written as the 4-bit
    // code that the hand-made DC table gives categories 0..11.
    void dc(int v) {
        int category = 0;
        while ((std::abs(v) >> category) != 0) ++category;
        put(std::uint32_t(category), 4);
        value(v, category);
    }
    Bytes finish() {
        while (used_ != 0) put(0, 1);  // zero bits: they decode as DC category 0 and end of block
        return bytes_;
    }

private:
    // A 0xFF data byte gets a stuffed 0x00, so the reader does not take it for a marker.
    void flush() {
        bytes_.push_back(current_);
        if (current_ == 0xFF) bytes_.push_back(0x00);
        current_ = 0;
        used_ = 0;
    }
    Bytes bytes_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// Codes of the hand-made AC table, each written with the bit count that matches its length.
constexpr std::uint32_t kEndOfBlock = 0b00, kSixteenZeros = 0b01, kRun14Size1 = 0b10, kSize11 = 0b110;

// Layout: SOI; a JFIF APP0 of length 16; DQT 0 with all ones; an 8-bit SOF0 with components 1..3,
// each 1x1 and using table 0; DC and AC tables 0; then SOS. endMarker false leaves EOI off.
Bytes handMade(int width, int height, const Bytes& entropy, bool endMarker = true) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    b.insert(b.end(), {0xFF, 0xDB, 0x00, 67, 0x00});
    b.insert(b.end(), 64, 1);
    b.insert(b.end(), {0xFF, 0xC0, 0x00, 17, 8, std::uint8_t(height >> 8), std::uint8_t(height),
                       std::uint8_t(width >> 8), std::uint8_t(width), 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    // Counts by length: twelve 4-bit codes and one 5-bit code, for symbols 0..12. Canonical
    // assignment gives 0000..1011, then (1011+1)<<1 = 11000 for category 12. The length is 2 + 1 +
    // 16 + 13 = 32.
    b.insert(b.end(), {0xFF, 0xC4, 0x00, 3 + 16 + 13, 0x00, 0, 0, 0, 12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (std::uint8_t s = 0; s <= 12; ++s) b.push_back(s);
    // AC class 1 id 0 has three 2-bit codes (00, 01, 10) and one 3-bit code (110). The symbols
    // follow in that order: end of block, sixteen zeros, run 14 with size 1, and size 11.
    b.insert(b.end(), {0xFF, 0xC4, 0x00, 3 + 16 + 4, 0x10, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    b.insert(b.end(), {0x00, 0xF0, 0xE1, 0x0B});
    // All three components use DC and AC table 0, with spectral range 0..63 and successive
    // approximation 0.
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 12, 3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0});
    b.insert(b.end(), entropy.begin(), entropy.end());
    if (endMarker) b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// A flat block: the DC value 8·v is one sample value v after the transform.
void flatMCU(BitWriter& w, int y, int cb, int cr) {
    for (int v : {y, cb, cr}) {
        w.dc(8 * v);
        w.put(kEndOfBlock, 2);
    }
}

// Checks columns x0 to x1-1 in every row, with 3 bytes per pixel.
void expectFlat(ostrel::SuperImage& image, std::array<std::uint8_t, 3> rgb, int x0, int x1) {
    const auto data = image.data();
    for (std::uint32_t y = 0; y < image.height(); ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::size_t i = (y * image.width() + std::uint32_t(x)) * 3;
            ASSERT_EQ(data[i], rgb[0]) << x << "," << y;
            ASSERT_EQ(data[i + 1], rgb[1]) << x << "," << y;
            ASSERT_EQ(data[i + 2], rgb[2]) << x << "," << y;
        }
    }
}

// Y 200, Cb −16, Cr +24: R 233.648, G 188.367, B 171.648, truncated.
constexpr std::array<std::uint8_t, 3> kFlatColour = {233, 188, 171};

// Writes one component block; the DC difference is added to that component's predictor.
void flatBlock(BitWriter& w, int dcDifference) {
    w.dc(dcDifference);
    w.put(kEndOfBlock, 2);
}

// 4:4:4 with 8x8 MCUs: width 24 holds three MCUs, and 40x16 holds ten, of which only the first is
// written.
TEST(JpegReader, FlatBlocksGiveExactColours) {
    struct Columns {
        int x0;
        int x1;
        std::array<std::uint8_t, 3> rgb;
    };
    const struct {
        const char* name;
        int width;
        int height;
        std::function<void(BitWriter&)> write;
        std::vector<Columns> expected;
    } cases[] = {
        {"one MCU", 8, 8, [](BitWriter& w) { flatMCU(w, 72, -16, 24); }, {{0, 8, kFlatColour}}},
        {"DC category 0 keeps the predictor; each component has its own",
         24,
         8,
         [](BitWriter& w) {
             flatMCU(w, 72, -16, 24);
             for (int i = 0; i < 3; ++i) flatBlock(w, 0);
             // +8 in Y only: Y 208 gives R 241.648, G 196.367, B 179.648.
             flatBlock(w, 8 * 8);
             flatBlock(w, 0);
             flatBlock(w, 0);
         },
         {{0, 16, kFlatColour}, {16, 24, {241, 196, 179}}}},
        // Zero bits are DC category 0 and end of block: the colour carries on.
        {"zero bits after the end marker",
         40,
         16,
         [](BitWriter& w) { flatMCU(w, 72, -16, 24); },
         {{0, 40, kFlatColour}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        c.write(w);
        ImageResult result = decode(handMade(c.width, c.height, w.finish()));
        ASSERT_TRUE(result.first) << result.second;
        for (const Columns& columns : c.expected)
            expectFlat(*result.first, columns.rgb, columns.x0, columns.x1);
    }
}

// 8-bit baseline allows at most DC category 11 and AC size 10, so category 12 and size 11 are
// refused as corrupt.
TEST(JpegReader, RefusesCorruptEntropyCodedData) {
    const struct {
        const char* name;
        std::function<void(BitWriter&)> write;
        const char* error;
    } cases[] = {
        {"DC category 12", [](BitWriter& w) { w.put(0b11000, 5), w.put(0, 12); },
         "loadJPEG error: corrupt entropy-coded data"},
        {"zero run past the block",
         [](BitWriter& w) {
             // Coefficients at 15 and 62, then a run of 14 from 63.
             w.dc(1);
             // The index moves from 0 past 14 zeros to 15, then two sixteen-zero runs reach 47,
             // and a run of 14 puts the next coefficient at 62.
             w.put(kRun14Size1, 2), w.put(1, 1);
             w.put(kSixteenZeros, 2), w.put(kSixteenZeros, 2);
             w.put(kRun14Size1, 2), w.put(1, 1);
             w.put(kRun14Size1, 2), w.put(1, 1);
         },
         "loadJPEG error: corrupt entropy-coded data"},
        {"AC size 11", [](BitWriter& w) { w.dc(1), w.put(kSize11, 3), w.put(0, 11); },
         "loadJPEG error: corrupt entropy-coded data"},
        {"DC code that leads nowhere", [](BitWriter& w) { w.put(0b11001, 5); },
         "loadJPEG error: no Huffman code found"},
        {"short DC code that leads nowhere", [](BitWriter& w) { w.put(0b1101, 4); },
         "loadJPEG error: no Huffman code found"},
        {"AC code that leads nowhere", [](BitWriter& w) { w.dc(1), w.put(0b111, 3); },
         "loadJPEG error: no Huffman code found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        c.write(w);
        const ImageResult result = decode(handMade(8, 8, w.finish()));
        EXPECT_FALSE(result.first);
        EXPECT_EQ(result.second, c.error);
    }
}

TEST(JpegReader, RunsThatEndExactlyAtTheLastCoefficientAreAccepted) {
    BitWriter w;
    w.dc(8 * 72);
    // Zeros up to coefficient 48, then 14 more and a coefficient at 63, which ends the block.
    for (int i = 0; i < 3; ++i) w.put(kSixteenZeros, 2);
    // Value bit 0 in size 1 decodes as -1 at index 63, which fills the block, so no end-of-block
    // code follows before Cb.
    w.put(kRun14Size1, 2), w.put(0, 1);
    for (int v : {-16, 24}) {
        w.dc(8 * v);
        w.put(kEndOfBlock, 2);
    }
    ImageResult result = decode(handMade(8, 8, w.finish()));
    ASSERT_TRUE(result.first) << result.second;
    EXPECT_EQ(result.first->width(), 8u);
}

TEST(JpegReader, InverseDCTOfLoneCoefficients) {
    // A lone DC term 8·v gives v everywhere; the transform is exact for it.
    for (int v : {-128, -1, 0, 1, 127}) {
        // No level shift is added: 8·v comes back as v, not v + 128.
        std::array<std::int32_t, 64> block{};
        block[0] = 8 * v;
        ostrel::jpeg::inverseDCT(block);
        for (std::int32_t s : block) ASSERT_EQ(s, v) << v;
    }
    // A horizontal first harmonic: symmetric about the middle with opposite signs, and
    // every row alike.
    std::array<std::int32_t, 64> block{};
    // Index 1 in row-major order is horizontal frequency 1 with vertical frequency 0, so every row
    // must come out alike.
    block[1] = 100;
    ostrel::jpeg::inverseDCT(block);
    for (int x = 0; x < 4; ++x) {
        EXPECT_GT(block[x], 0);
        EXPECT_NEAR(block[x], -block[7 - x], 1);
    }
    for (int y = 1; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(block[y * 8 + x], block[x]);
    }
    // Extreme coefficients do not overflow (checked by the sanitizers).
    block.fill(32767);
    ostrel::jpeg::inverseDCT(block);
    block.fill(-32768);
    ostrel::jpeg::inverseDCT(block);
}

}  // namespace
