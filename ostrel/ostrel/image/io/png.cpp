#include <ostrel/image/io/png.h>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include <ostrel/coding/zlib.h>
#include <ostrel/core/checked.h>
#include <ostrel/filesystem/filesystem.h>
#include <ostrel/filesystem/local.h>
#include <ostrel/image/animated.h>
#include <ostrel/image/io/limits.h>
#include <ostrel/memory/memory.h>

namespace ostrel::png {

namespace {

constexpr std::array<std::uint8_t, 8> signature{137, 80, 78, 71, 13, 10, 26, 10};

constexpr std::uint32_t chunkType(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

constexpr std::uint32_t IHDR = chunkType("IHDR");
constexpr std::uint32_t PLTE = chunkType("PLTE");
constexpr std::uint32_t tRNS = chunkType("tRNS");
constexpr std::uint32_t IDAT = chunkType("IDAT");
constexpr std::uint32_t IEND = chunkType("IEND");
constexpr std::uint32_t acTL = chunkType("acTL");
constexpr std::uint32_t fcTL = chunkType("fcTL");
constexpr std::uint32_t fdAT = chunkType("fdAT");
constexpr std::uint32_t oFFs = chunkType("oFFs");

// The largest chunk length the format allows.
constexpr std::uint32_t maxChunkLength = 0x7FFFFFFF;
// Chunk data is read and fed on in pieces of at most this size.
constexpr std::size_t readPiece = 64 * 1024;
// The inflated rows of a frame pass through a window of about this size beyond one
// row: rows are unfiltered from there into the image as soon as they are whole, so a
// decode needs the image and a small working set, whatever the image's size. zlib
// keeps the last 32 KiB of each call's output as its history and takes its fast road
// only with room to spare, so the room is some times that.
constexpr std::size_t windowRoom = 256 * 1024;
// A frame's stream may first inflate to its rows' size or this much, whichever is
// smaller (see inflatePiece).
constexpr std::uint64_t firstAllowance = 8 * 1024 * 1024;

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint16_t be16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
void putBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

std::string loadError(std::string_view what) {
    return "loadPNG error: " + std::string(what);
}
std::string saveError(std::string_view what) {
    return "savePNG error: " + std::string(what);
}

// ---- row filters -------------------------------------------------------------------

inline std::uint8_t paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    if (pb <= pc) return std::uint8_t(b);
    return std::uint8_t(c);
}

// Reverses one row's filter from `in` into `out`; `prior` is the unfiltered row above
// (zeros for the first row). Bpp is the byte distance to the corresponding byte on
// the left.
template <std::size_t Bpp>
void unfilterRow(std::uint8_t type, const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out,
                 std::size_t length) {
    const std::size_t lead = std::min(Bpp, length);
    switch (type) {
        case 1:
            for (std::size_t i = 0; i < lead; ++i) out[i] = in[i];
            for (std::size_t i = Bpp; i < length; ++i) out[i] = std::uint8_t(in[i] + out[i - Bpp]);
            break;
        case 3:
            for (std::size_t i = 0; i < lead; ++i) out[i] = std::uint8_t(in[i] + (prior[i] >> 1));
            for (std::size_t i = Bpp; i < length; ++i)
                out[i] = std::uint8_t(in[i] + ((unsigned(out[i - Bpp]) + prior[i]) >> 1));
            break;
        case 4:
            for (std::size_t i = 0; i < lead; ++i) out[i] = std::uint8_t(in[i] + prior[i]);
            for (std::size_t i = Bpp; i < length; ++i)
                out[i] = std::uint8_t(in[i] + paeth(out[i - Bpp], prior[i], prior[i - Bpp]));
            break;
        default:
            break;
    }
}

#if defined(__SSE2__)
// Pixels of 3 and 4 bytes, one pixel at a time in SSE2 registers: the left pixel
// of each step is the result of the one before, so only the bytes of one pixel
// go in parallel. Sub, Average and Paeth give exactly what the byte loops give.
template <std::size_t Bpp>
__m128i loadPixel(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, Bpp);
    return _mm_cvtsi32_si128(int(v));
}
template <std::size_t Bpp>
void storePixel(std::uint8_t* p, __m128i v) {
    const std::uint32_t bits = std::uint32_t(_mm_cvtsi128_si32(v));
    std::memcpy(p, &bits, Bpp);
}

template <std::size_t Bpp>
void unfilterPixels(std::uint8_t type, const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out,
                    std::size_t length) {
    const std::size_t whole = length - length % Bpp;
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero;  // the pixel on the left, unfiltered
    switch (type) {
        case 1:
            for (std::size_t i = 0; i < whole; i += Bpp) {
                a = _mm_add_epi8(loadPixel<Bpp>(in + i), a);
                storePixel<Bpp>(out + i, a);
            }
            break;
        case 3: {
            const __m128i one = _mm_set1_epi8(1);
            for (std::size_t i = 0; i < whole; i += Bpp) {
                const __m128i b = loadPixel<Bpp>(prior + i);
                // (a + b) >> 1 from the rounding-up average.
                const __m128i average =
                    _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
                a = _mm_add_epi8(loadPixel<Bpp>(in + i), average);
                storePixel<Bpp>(out + i, a);
            }
            break;
        }
        case 4: {
            // In 16-bit lanes. Only what depends on the left pixel is on the path from
            // one pixel to the next, so the sums with b and c are made beforehand and
            // the one to keep is picked last.
            const __m128i low = _mm_set1_epi16(0xFF);
            __m128i c = zero;  // the pixel above on the left
            __m128i a16 = zero;
            for (std::size_t i = 0; i < whole; i += Bpp) {
                const __m128i b = _mm_unpacklo_epi8(loadPixel<Bpp>(prior + i), zero);
                const __m128i x = _mm_unpacklo_epi8(loadPixel<Bpp>(in + i), zero);
                // pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|
                const __m128i bc = _mm_sub_epi16(b, c);
                const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
                const __m128i b2c = _mm_sub_epi16(bc, c);
                const __m128i xb = _mm_and_si128(_mm_add_epi16(x, b), low);
                const __m128i xc = _mm_and_si128(_mm_add_epi16(x, c), low);
                const __m128i pb = _mm_max_epi16(_mm_sub_epi16(a16, c), _mm_sub_epi16(c, a16));
                const __m128i pc =
                    _mm_max_epi16(_mm_add_epi16(a16, b2c), _mm_sub_epi16(_mm_sub_epi16(zero, b2c), a16));
                const __m128i xa = _mm_and_si128(_mm_add_epi16(x, a16), low);
                // a when pa <= pb and pa <= pc; else b when pb <= pc; else c.
                const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
                const __m128i useC = _mm_cmpgt_epi16(pb, pc);
                const __m128i xbOrC = _mm_xor_si128(xb, _mm_and_si128(_mm_xor_si128(xb, xc), useC));
                a16 = _mm_or_si128(_mm_andnot_si128(notA, xa), _mm_and_si128(notA, xbOrC));
                storePixel<Bpp>(out + i, _mm_packus_epi16(a16, a16));
                c = b;
            }
            break;
        }
        default:
            break;
    }
}
#endif

// Up, the most common filter of all, sixteen bytes at a time.
void unfilterUp(const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out, std::size_t length) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= length; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, b));
    }
#endif
    for (; i < length; ++i) out[i] = std::uint8_t(in[i] + prior[i]);
}

template <std::size_t Bpp>
void unfilterAny(std::uint8_t type, const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out,
                 std::size_t length) {
    if (type == 0) {
        std::memcpy(out, in, length);
        return;
    }
    if (type == 2) {
        unfilterUp(in, prior, out, length);
        return;
    }
#if defined(__SSE2__)
    // Rows are whole pixels long.
    if constexpr (Bpp == 4) {
        unfilterPixels<Bpp>(type, in, prior, out, length);
        return;
    }
#endif
    unfilterRow<Bpp>(type, in, prior, out, length);
}

using RowUnfilter = void (*)(std::uint8_t, const std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                             std::size_t);

RowUnfilter rowUnfilter(std::size_t bpp) {
    switch (bpp) {
        case 1:
            return unfilterAny<1>;
        case 2:
            return unfilterAny<2>;
        case 3:
            return unfilterAny<3>;
        case 4:
            return unfilterAny<4>;
        case 6:
            return unfilterAny<6>;
        default:
            return unfilterAny<8>;
    }
}

// ---- reading -----------------------------------------------------------------------

struct FrameControl {
    std::uint32_t sequence = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint16_t delayNumerator = 0;
    std::uint16_t delayDenominator = 0;
    std::uint8_t dispose = 0;  // 0 none, 1 background, 2 previous
    std::uint8_t blend = 0;    // 0 source, 1 over
};

class Reader {
public:
    Reader(InputStream& input, SuperImageFactory& factory, const DecodeLimits& limits)
        : input_(input), factory_(factory), limits_(limits) {}

    ImageResult read();

private:
    // Each returns an empty text or the error text.
    std::string readChunk(bool& end);
    std::string readData(std::uint32_t length, std::span<std::uint8_t> kept);
    std::string feedData(std::uint32_t length);
    std::string header(std::span<const std::uint8_t> data, std::uint32_t length);
    std::string frameControl(std::span<const std::uint8_t> data);
    std::string completeFrame(bool& done);
    void inflatePiece(std::span<const std::uint8_t> bytes);
    void takeRows();
    bool makeFirstImage();
    void startRows();
    void expandRow(const std::uint8_t* row, std::uint8_t* pixel) const;
    void restartFrame();

    std::size_t pixelBytes() const { return std::size_t(channels_) * (outputDepth_ / 8); }
    std::size_t rowLength(std::uint32_t width) const {
        if (colorType_ == 3) return (std::size_t(width) * depth_ + 7) / 8;
        return std::size_t(width) * pixelBytes();
    }

    // Whether width × height pixels in `frames` frames stay within the limits.
    bool fits(std::uint32_t frames = 1) const {
        const auto bytes = limits_.imageBytes(width_, height_, pixelBytes());
        std::uint64_t total = 0;
        return bytes && frames <= limits_.maxFrames && checkedMul(*bytes, frames, total) &&
               total <= limits_.maxBytes;
    }

    InputStream& input_;
    SuperImageFactory& factory_;
    const DecodeLimits& limits_;
    std::unique_ptr<std::uint8_t[]> piece_;

    bool haveHeader_ = false;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint8_t depth_ = 0;
    std::uint8_t colorType_ = 0;
    unsigned channels_ = 0;
    unsigned outputDepth_ = 0;

    std::array<std::uint8_t, 768> palette_{};
    std::size_t paletteEntries_ = 0;
    bool havePalette_ = false;
    std::array<std::uint8_t, 256> transparency_{};
    std::size_t transparencyLength_ = 0;

    bool animated_ = false;
    std::uint32_t numFrames_ = 1;
    std::uint32_t numPlays_ = 0;
    FrameControl frame_;
    bool firstFrame_ = true;
    std::uint32_t offsetX_ = 0;
    std::uint32_t offsetY_ = 0;
    std::uint8_t offsetUnit_ = 0;

    ZlibDecoder zlib_;
    bool dataStarted_ = false;    // image data seen: the header chunks are settled
    bool frameConsumed_ = false;  // the current frame's stream was decoded already

    // The current frame's rows on their way from the inflater to the pixels. The
    // window holds inflated bytes not yet taken as rows; they are unfiltered from
    // there into the target, where the row above is the prior one, but for palette
    // indices, which alternate between two rows of `indices_` before they are
    // expanded. `indices_` starts with a row of zeros, the prior row of the first.
    std::size_t rowLength_ = 0;
    std::uint64_t expected_ = 0;   // the frame's filtered bytes: height × (1 + row length)
    std::uint64_t produced_ = 0;   // inflated so far
    std::uint64_t allowance_ = 0;  // how far the stream may inflate (see inflatePiece)
    bool overflowed_ = false;      // the stream inflates to more than expected_
    std::uint32_t rowsDone_ = 0;
    int badFilter_ = -1;  // the first unknown filter type met, -1 for none
    bool rowsStarted_ = false;
    std::uint8_t* target_ = nullptr;  // where row y's pixels go: target_ + y × targetStride_
    std::size_t targetStride_ = 0;
    // The rows of the first image this frame's stream wrote so far, from target_,
    // each targetRowBytes_ long: what a restart of the frame clears.
    std::uint32_t firstImageRows_ = 0;
    std::size_t targetRowBytes_ = 0;
    RowUnfilter unfilterRow_ = nullptr;
    std::unique_ptr<std::uint8_t[]> window_;
    std::size_t windowSize_ = 0;
    std::size_t windowUsed_ = 0;
    std::vector<std::uint8_t> indices_;
    std::array<std::uint8_t, 256 * 4> paletteTable_{};

    // The first frame's image is made as soon as its first row is whole; it becomes
    // the result only once the whole frame is.
    bool firstImageTried_ = false;
    std::string firstImageError_;
    bool lengthMismatch_ = false;
    ImagePtr<> firstImage_;

    ImagePtr<> result_;
    ImagePtr<> frameImage_;
    SuperAnimatedImage* animation_ = nullptr;
    std::vector<std::uint8_t> region_;
};

ImageResult Reader::read() {
    std::uint8_t start[8];
    if (input_.readBytes(start, 8) != 8 || std::memcmp(start, signature.data(), 8) != 0) {
        return {nullptr, loadError("signature check failed")};
    }
    piece_ = std::make_unique_for_overwrite<std::uint8_t[]>(readPiece);
    while (input_.readable()) {
        bool end = false;
        std::string error = readChunk(end);
        if (error.empty() && haveHeader_ && overflowed_) {
            error = loadError("image size and data mismatch");
        }
        bool done = false;
        if (error.empty() && haveHeader_ && zlib_.ended() && !frameConsumed_) {
            frameConsumed_ = true;
            error = completeFrame(done);
        }
        if (!error.empty()) return {nullptr, std::move(error)};
        if (done || end) break;
    }
    frameImage_.reset();
    // Data that ends, or fails to inflate, before one frame is whole is a failure,
    // and a failure always says why.
    if (!result_) return {nullptr, loadError("image data incomplete")};
    return {std::move(result_), std::string()};
}

std::string Reader::readData(std::uint32_t length, std::span<std::uint8_t> kept) {
    const std::size_t keep = std::min<std::size_t>(length, kept.size());
    if (input_.readBytes(kept.data(), keep) != keep) {
        return loadError("failed to read chunk data, invalid PNG stream");
    }
    for (std::size_t left = length - keep; left > 0;) {
        const std::size_t n = std::min(left, readPiece);
        if (input_.readBytes(piece_.get(), n) != n) {
            return loadError("failed to read chunk data, invalid PNG stream");
        }
        left -= n;
    }
    return {};
}

// Image data goes on to the inflater piece by piece, so no buffer follows the
// chunk's length. Data of a frame that is complete already, or that comes before the
// header, is read and dropped.
std::string Reader::feedData(std::uint32_t length) {
    const bool use = haveHeader_ && !frameConsumed_;
    for (std::size_t left = length; left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, readPiece);
        if (input_.readBytes(piece_.get(), n) != n) {
            return loadError("failed to read chunk data, invalid PNG stream");
        }
        if (use) inflatePiece({piece_.get(), n});
        left -= n;
    }
    if (use) dataStarted_ = true;
    return {};
}

std::string Reader::readChunk(bool& end) {
    std::uint8_t head[8];
    if (input_.readBytes(head, 8) != 8) return loadError("failed to read chunk, invalid PNG stream");
    const std::uint32_t length = be32(head);
    const std::uint32_t type = be32(head + 4);
    if (length > maxChunkLength) return loadError("failed to read chunk data, invalid PNG stream");

    // The fixed records and the most of PLTE and tRNS that can matter are kept; the
    // rest of any chunk is read and dropped.
    std::array<std::uint8_t, 768> kept;
    std::size_t keep = 0;
    switch (type) {
        case IHDR:
            keep = 13;
            break;
        case PLTE:
            keep = 768;
            break;
        case tRNS:
            keep = 256;
            break;
        case acTL:
            keep = 8;
            break;
        case fcTL:
            keep = 26;
            break;
        case oFFs:
            keep = 9;
            break;
        default:
            break;
    }
    std::string error;
    if (type == IDAT) {
        error = feedData(length);
    } else if (type == fdAT) {
        if (length < 4) return loadError("failed to read chunk data, invalid PNG stream");
        std::uint8_t sequence[4];
        if (input_.readBytes(sequence, 4) != 4) {
            return loadError("failed to read chunk data, invalid PNG stream");
        }
        error = feedData(length - 4);
    } else {
        error = readData(length, {kept.data(), keep});
    }
    if (!error.empty()) return error;
    std::uint8_t crc[4];
    if (input_.readBytes(crc, 4) != 4) return loadError("failed to read chunk CRC, invalid PNG stream");

    const std::size_t size = std::min<std::size_t>(length, keep);
    const std::span<const std::uint8_t> data(kept.data(), size);
    switch (type) {
        case IHDR:
            return header(data, length);
        case PLTE:
            // Palette and transparency settle before the image data.
            if (dataStarted_) break;
            std::memcpy(palette_.data(), data.data(), size);
            paletteEntries_ = size / 3;
            havePalette_ = true;
            break;
        case tRNS:
            if (!haveHeader_ || dataStarted_) break;
            std::memcpy(transparency_.data(), data.data(), size);
            transparencyLength_ = size;
            if (colorType_ == 3) {
                channels_ = size > 0 ? 4 : 3;
                if (!fits()) return loadError("image too large");
                restartFrame();
            }
            break;
        case acTL:
            if (length < 8) return loadError("failed to read chunk data, invalid PNG stream");
            // A frame count of 0 is no animation: the file shows its still image.
            if (dataStarted_ || be32(data.data()) == 0) break;
            numFrames_ = be32(data.data());
            numPlays_ = be32(data.data() + 4);
            animated_ = true;
            break;
        case fcTL:
            if (length < 26) return loadError("failed to read chunk data, invalid PNG stream");
            return frameControl(data);
        case oFFs:
            if (length < 9) return loadError("failed to read chunk data, invalid PNG stream");
            offsetX_ = be32(data.data());
            offsetY_ = be32(data.data() + 4);
            offsetUnit_ = data[8];
            break;
        case IEND:
            end = true;
            break;
        default:
            break;
    }
    return {};
}

std::string Reader::header(std::span<const std::uint8_t> data, std::uint32_t length) {
    if (length <= 12) return loadError("illegal header chunk");
    // One header per file: a later one would change sizes under the images.
    if (haveHeader_) return {};
    const std::uint32_t width = be32(data.data());
    const std::uint32_t height = be32(data.data() + 4);
    const std::uint8_t depth = data[8];
    const std::uint8_t colorType = data[9];
    bool depthOk = false;
    switch (colorType) {
        case 0:
        case 2:
        case 4:
        case 6:
            depthOk = depth == 8 || depth == 16;
            break;
        case 3:
            depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8;
            break;
        default:
            depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
            break;
    }
    if (!depthOk) return loadError("unsupported bit depth");
    if (data[10] != 0) return loadError("unsupported compression method");
    if (data[11] != 0) return loadError("unsupported filter method");
    if (data[12] != 0) return loadError("interlacing is not supported");
    static constexpr unsigned channelsOf[7] = {1, 0, 3, 3, 2, 0, 4};
    if (colorType > 6 || channelsOf[colorType] == 0) return loadError("unsupported color type");

    width_ = width;
    height_ = height;
    depth_ = depth;
    colorType_ = colorType;
    channels_ = channelsOf[colorType];
    outputDepth_ = colorType == 3 ? 8 : depth;
    if (!fits()) return loadError("image too large");
    haveHeader_ = true;
    firstFrame_ = true;
    frame_ = FrameControl{};
    frame_.width = width;
    frame_.height = height;
    restartFrame();
    return {};
}

// Starts the inflater for the current frame region; the rows go to the pixels as
// they come (startRows, once the first one is whole).
void Reader::restartFrame() {
    zlib_.restart(0);
    frameConsumed_ = false;
    rowLength_ = rowLength(frame_.width);
    expected_ = std::uint64_t(frame_.height) * (1 + rowLength_);
    produced_ = 0;
    allowance_ = std::max<std::uint64_t>(allowance_, std::min<std::uint64_t>(expected_, firstAllowance));
    overflowed_ = false;
    rowsDone_ = 0;
    badFilter_ = -1;
    // Rows of a stream given up part way leave no trace in the first image; only
    // those rows are cleared, so a restart costs what its stream wrote.
    for (std::uint32_t y = 0; firstImage_ && y < firstImageRows_; ++y)
        std::memset(target_ + std::size_t(y) * targetStride_, 0, targetRowBytes_);
    firstImageRows_ = 0;
    rowsStarted_ = false;
    target_ = nullptr;
    windowUsed_ = 0;
}

// Inflates one piece of the frame's stream through the window, taking every row
// that becomes whole. How far a frame's stream may inflate is an output allowance
// that starts at the frame's filtered size (at most firstAllowance), doubles up to
// that size when used up, and is kept for later frames when larger than theirs: a
// stream that would inflate beyond it marks the frame as overflowed, and one that
// inflates to more or less than the frame's rows gives a size mismatch at its end.
void Reader::inflatePiece(std::span<const std::uint8_t> bytes) {
    if (overflowed_ || zlib_.ended() || zlib_.failed()) return;
    const std::size_t stride = rowLength_ + 1;
    if (windowSize_ < stride + windowRoom) {
        windowSize_ = stride + windowRoom;
        window_ = std::make_unique_for_overwrite<std::uint8_t[]>(windowSize_);
    }
    for (;;) {
        if (produced_ == allowance_ && allowance_ < expected_) {
            allowance_ = allowance_ < 4096 ? 4096 : (allowance_ > expected_ / 2 ? expected_ : allowance_ * 2);
            allowance_ = std::min(allowance_, expected_);
        }
        const bool noRoom = produced_ == allowance_;
        const std::size_t room =
            std::size_t(std::min<std::uint64_t>(windowSize_ - windowUsed_, allowance_ - produced_));
        const std::size_t n = zlib_.inflateInto(bytes, {window_.get() + windowUsed_, room});
        windowUsed_ += n;
        produced_ += n;
        if (windowUsed_ >= stride) takeRows();
        if (zlib_.ended() || zlib_.failed()) return;
        if (bytes.empty()) {
            // Room left: zlib waits for more input. Else grow the allowance first, as a
            // full output always does.
            if (n < room || noRoom) return;
        } else if (noRoom) {
            // With no room at all zlib stops only when it has more output to give.
            overflowed_ = true;
            return;
        }
    }
}

// Unfilters the whole rows in the window into the target and keeps the rest.
void Reader::takeRows() {
    const std::size_t stride = rowLength_ + 1;
    if (!rowsStarted_) startRows();
    std::uint8_t* const window = window_.get();
    std::size_t at = 0;
    if (rowsDone_ == frame_.height) {
        // Data beyond the frame's rows only counts towards its size.
        windowUsed_ = 0;
        return;
    }
    const std::uint8_t* const zeros = indices_.data();
    for (; windowUsed_ - at >= stride && rowsDone_ < frame_.height; at += stride, ++rowsDone_) {
        const std::uint8_t* row = window + at;
        if (badFilter_ >= 0) continue;
        if (row[0] > 4) {
            badFilter_ = row[0];
            continue;
        }
        if (target_ == nullptr) continue;
        std::uint8_t* pixel = target_ + std::size_t(rowsDone_) * targetStride_;
        if (colorType_ == 3) {
            std::uint8_t* indices = indices_.data() + (1 + rowsDone_ % 2) * rowLength_;
            const std::uint8_t* prior =
                rowsDone_ == 0 ? zeros : indices_.data() + (2 - rowsDone_ % 2) * rowLength_;
            unfilterRow_(row[0], row + 1, prior, indices, rowLength_);
            expandRow(indices, pixel);
        } else {
            const std::uint8_t* prior = rowsDone_ == 0 ? zeros : pixel - targetStride_;
            unfilterRow_(row[0], row + 1, prior, pixel, rowLength_);
        }
        if (firstFrame_) firstImageRows_ = rowsDone_ + 1;
    }
    if (at == 0) return;
    windowUsed_ -= at;
    std::memmove(window, window + at, windowUsed_);
}

// Picks where the frame's rows go, once its first row is whole (or at its end).
void Reader::startRows() {
    rowsStarted_ = true;
    // Palette images keep the prior row of indices here; the others need only zeros
    // for the first row's.
    indices_.assign(rowLength_ * (colorType_ == 3 ? 3 : 1), 0);
    unfilterRow_ = rowUnfilter(colorType_ == 3 ? 1 : pixelBytes());
    if (colorType_ == 3) {
        // Entries beyond the palette are opaque black.
        paletteTable_.fill(0);
        for (std::size_t i = 0; i < 256; ++i) {
            if (i < paletteEntries_) std::memcpy(&paletteTable_[i * 4], &palette_[i * 3], 3);
            paletteTable_[i * 4 + 3] = i < transparencyLength_ ? transparency_[i] : 255;
        }
    }
    const std::size_t px = pixelBytes();
    targetRowBytes_ = std::size_t(frame_.width) * px;
    if (firstFrame_) {
        if (!makeFirstImage()) return;
        targetStride_ = std::size_t(width_) * px;
        target_ =
            firstImage_->data().data() + std::size_t(frame_.y) * targetStride_ + std::size_t(frame_.x) * px;
    } else {
        targetStride_ = std::size_t(frame_.width) * px;
        region_.resize(targetStride_ * frame_.height);
        target_ = region_.data();
    }
}

// Makes the result image (and the frame image of an animation) for the first frame;
// false when they cannot be made or have another size, which the frame reports once
// it is complete.
bool Reader::makeFirstImage() {
    if (firstImageTried_) return firstImageError_.empty() && !lengthMismatch_;
    firstImageTried_ = true;
    // An animation beyond the limits falls back to its first frame, as a reader
    // without animation would show it.
    if (!fits()) {
        firstImageError_ = loadError("image too large");
        return false;
    }
    const std::uint32_t frames = animated_ && fits(numFrames_) ? numFrames_ : 1;
    firstImage_ = factory_.createImage(width_, height_, channels_, outputDepth_, frames);
    if (!firstImage_) {
        firstImageError_ = loadError("image too large");
        return false;
    }
    animation_ = frames > 1 ? dynamic_cast<SuperAnimatedImage*>(firstImage_.get()) : nullptr;
    if (animation_) {
        frameImage_ = factory_.createImage(width_, height_, channels_, outputDepth_, 1);
        if (!frameImage_) {
            firstImageError_ = loadError("image too large");
            return false;
        }
    }
    const std::uint64_t imageBytes = std::uint64_t(width_) * height_ * pixelBytes();
    if (firstImage_->data().size() != imageBytes ||
        (frameImage_ && frameImage_->data().size() != imageBytes)) {
        lengthMismatch_ = true;
        return false;
    }
    return true;
}

std::string Reader::frameControl(std::span<const std::uint8_t> data) {
    if (!haveHeader_) return {};
    FrameControl f;
    f.sequence = be32(data.data());
    f.width = be32(data.data() + 4);
    f.height = be32(data.data() + 8);
    f.x = be32(data.data() + 12);
    f.y = be32(data.data() + 16);
    f.delayNumerator = be16(data.data() + 20);
    f.delayDenominator = be16(data.data() + 22);
    f.dispose = data[24] <= 2 ? data[24] : 0;
    f.blend = data[25] <= 1 ? data[25] : 0;
    // The region must lie inside the image.
    if (f.width == 0 || f.height == 0 || std::uint64_t(f.x) + f.width > width_ ||
        std::uint64_t(f.y) + f.height > height_) {
        return loadError("image size and data mismatch");
    }
    frame_ = f;
    restartFrame();
    return {};
}

// Writes one unfiltered palette row as pixels: each index (packed from the high
// bit below 8 bits) becomes its palette colour, with alpha when there are 4 channels.
void Reader::expandRow(const std::uint8_t* row, std::uint8_t* pixel) const {
    const std::uint32_t width = frame_.width;
    const std::uint8_t* table = paletteTable_.data();
    const unsigned depth = depth_;
    if (depth == 8) {
        if (channels_ == 4) {
            for (std::uint32_t x = 0; x < width; ++x, pixel += 4) std::memcpy(pixel, &table[row[x] * 4], 4);
        } else {
            for (std::uint32_t x = 0; x < width; ++x, pixel += 3) std::memcpy(pixel, &table[row[x] * 4], 3);
        }
        return;
    }
    const unsigned mask = (1u << depth) - 1;
    const std::size_t out = channels_;
    for (std::uint32_t x = 0; x < width; ++x, pixel += out) {
        const std::size_t bit = std::size_t(x) * depth;
        const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & mask;
        std::memcpy(pixel, &table[index * 4], out);
    }
}

Color4 pixelAt(const std::uint8_t* p, unsigned channels, unsigned depth) {
    const auto sample = [&](unsigned i) -> std::uint16_t {
        return depth == 16 ? std::uint16_t(p[2 * i] << 8 | p[2 * i + 1]) : p[i];
    };
    const std::uint16_t max = depth == 16 ? 0xFFFF : 0xFF;
    Color4 c;
    switch (channels) {
        case 1:
            c.x = c.y = c.z = sample(0);
            c.w = max;
            break;
        case 2:
            c.x = c.y = c.z = sample(0);
            c.w = sample(1);
            break;
        case 3:
            c.x = sample(0);
            c.y = sample(1);
            c.z = sample(2);
            c.w = max;
            break;
        default:
            c.x = sample(0);
            c.y = sample(1);
            c.z = sample(2);
            c.w = sample(3);
            break;
    }
    return c;
}

std::string Reader::completeFrame(bool& done) {
    const std::uint64_t imageBytes = std::uint64_t(width_) * height_ * pixelBytes();
    // A frame without a whole row (none at all, or data too short) starts here.
    if (!rowsStarted_) startRows();
    if (firstFrame_ && !firstImageError_.empty()) return firstImageError_;

    if (produced_ != expected_) return loadError("image size and data mismatch");
    if (badFilter_ >= 0) return loadError("unknown scanline filter (" + std::to_string(badFilter_) + ")");
    if (colorType_ == 3 && !havePalette_) return loadError("palette chunk not found");

    const std::size_t px = pixelBytes();
    const std::size_t stride = std::size_t(width_) * px;
    const std::size_t regionOffset = std::size_t(frame_.y) * stride + std::size_t(frame_.x) * px;
    if (firstFrame_) {
        if (lengthMismatch_) return loadError("uncompressed data length mismatch");
        result_ = std::move(firstImage_);
        if (!animation_) {
            done = true;
            return {};
        }
        std::memcpy(frameImage_->data().data(), result_->data().data(), imageBytes);
    } else {
        // Later frames of an animation: the region replaces or is laid over the canvas.
        std::uint8_t* canvas = frameImage_->data().data();
        const std::size_t regionStride = std::size_t(frame_.width) * px;
        for (std::uint32_t y = 0; y < frame_.height; ++y) {
            const std::uint8_t* source = region_.data() + y * regionStride;
            if (frame_.blend == 0) {
                std::memcpy(canvas + regionOffset + y * stride, source, regionStride);
                continue;
            }
            for (std::uint32_t x = 0; x < frame_.width; ++x) {
                const Color4f over =
                    Color4f::fromColor4(pixelAt(source + x * px, channels_, outputDepth_), outputDepth_);
                const int cx = int(frame_.x + x);
                const int cy = int(frame_.y + y);
                frameImage_->setPixelColor(frameImage_->pixelColor(cx, cy).alphaOver(over), cx, cy);
            }
        }
        std::memcpy(result_->data().data(), canvas, imageBytes);
    }

    // Disposal of the frame's region before the next frame is drawn.
    std::uint8_t* canvas = frameImage_->data().data();
    const std::size_t regionStride = std::size_t(frame_.width) * px;
    const std::uint32_t current = animation_->currentFrame();
    if (frame_.dispose == 2 && !firstFrame_) {
        animation_->setCurrentFrame(current - 1);
        const std::uint8_t* previous = result_->data().data();
        for (std::uint32_t y = 0; y < frame_.height; ++y) {
            const std::size_t at = regionOffset + y * stride;
            std::memcpy(canvas + at, previous + at, regionStride);
        }
        animation_->setCurrentFrame(current);
    } else if (frame_.dispose != 0) {
        for (std::uint32_t y = 0; y < frame_.height; ++y) {
            std::memset(canvas + regionOffset + y * stride, 0, regionStride);
        }
    }
    firstFrame_ = false;
    if (current + 1 >= animation_->numFrames()) {
        animation_->setCurrentFrame(0);
        done = true;
    } else {
        animation_->advanceFrame();
    }
    return {};
}

// ---- writing -----------------------------------------------------------------------

// A stream that throws (a file system's write error) counts as a failed write.
bool writeAll(OutputStream& output, const void* bytes, std::size_t count) {
    try {
        return output.writeBytes(bytes, count) == count;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

bool writeChunk(OutputStream& output, std::uint32_t type, std::span<const std::uint8_t> data) {
    std::uint8_t head[8];
    putBE32(head, std::uint32_t(data.size()));
    putBE32(head + 4, type);
    uLong crc = crc32(0, head + 4, 4);
    if (!data.empty()) crc = crc32_z(crc, data.data(), data.size());
    std::uint8_t tail[4];
    putBE32(tail, std::uint32_t(crc));
    return writeAll(output, head, 8) && (data.empty() || writeAll(output, data.data(), data.size())) &&
           writeAll(output, tail, 4);
}

}  // namespace

ImageResult loadPNG(InputStream& input, SuperImageFactory& factory, const DecodeLimits& limits) {
    return Reader(input, factory, limits).read();
}

Compound<bool, std::string> savePNG(SuperImage& image, OutputStream& output) {
    if (image.bitDepth() != 8) return {false, saveError("only 8-bit images are supported by encoder")};
    const std::uint32_t width = image.width();
    const std::uint32_t height = image.height();
    const std::uint32_t channels = image.channels();
    const std::string writeFailed = saveError("write failed (disk full?)");

    if (!writeAll(output, signature.data(), signature.size())) return {false, writeFailed};
    std::uint8_t header[13];
    putBE32(header, width);
    putBE32(header + 4, height);
    header[8] = 8;
    static constexpr std::uint8_t colorTypes[5] = {0, 0, 4, 2, 6};
    header[9] = channels <= 4 ? colorTypes[channels] : 0;
    header[10] = header[11] = header[12] = 0;
    if (!writeChunk(output, IHDR, header)) return {false, writeFailed};

    std::size_t rowBytes = 0, rawBytes = 0;
    if (!checkedMul(std::size_t(width), std::size_t(channels), rowBytes) ||
        !checkedMul(std::size_t(height), rowBytes + 1, rawBytes)) {
        return {false, saveError("image too large")};
    }
    const std::span<const std::uint8_t> pixels = image.data();
    if (pixels.size() < rowBytes * height) return {false, saveError("image has no pixel data")};
    std::vector<std::uint8_t> raw(rawBytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = raw.data() + y * (rowBytes + 1);
        row[0] = 0;
        if (rowBytes > 0) std::memcpy(row + 1, pixels.data() + y * rowBytes, rowBytes);
    }

    std::vector<std::uint8_t> buffer(65536);
    ZlibBufferedEncoder encoder(raw, buffer, 9);
    while (!encoder.ended()) {
        const std::size_t produced = encoder.encode();
        if (encoder.failed()) return {false, saveError("compression failed")};
        if (produced > 0 && !writeChunk(output, IDAT, {buffer.data(), produced})) {
            return {false, writeFailed};
        }
    }
    if (!writeChunk(output, IEND, {})) return {false, writeFailed};
    return {true, std::string()};
}

void savePNGToFile(SuperImage& image, std::string_view fileName) {
    struct StreamDelete {
        void operator()(OutputStream* stream) const { memory::Delete(stream); }
    };
    std::unique_ptr<OutputStream, StreamDelete> stream(
        local::openForOutput(fileName, FileOpenFlags::create | FileOpenFlags::truncate));
    Compound<bool, std::string> saved = savePNG(image, *stream);
    try {
        stream->close();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        if (saved.first) saved = {false, saveError("write failed (disk full?)")};
    }
    if (!saved.first) throw PNGLoadException(saved.second);
}

}  // namespace ostrel::png
