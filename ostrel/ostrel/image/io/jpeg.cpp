#include <ostrel/image/io/jpeg.h>

#include <ostrel/core/bitio.h>
#include <ostrel/core/stream.h>
#include <ostrel/image/io/utils.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel::jpeg {

namespace {

constexpr const char* kIllegalJFIF = "loadJPEG error: illegal JFIF header";
constexpr const char* kProgressive = "loadJPEG error: progressive JPEG is not supported";
constexpr const char* kScanComponents = "loadJPEG error: unsupported number of scan components: ";
constexpr const char* kNoDQT = "loadJPEG error: no DQTs found";
constexpr const char* kDCTable = "loadJPEG error: illegal DC table index in MCU component";
constexpr const char* kACTable = "loadJPEG error: illegal AC table index in MCU component";
constexpr const char* kDQTIndex = "loadJPEG error: illegal DQT table index in MCU component";
constexpr const char* kNoCode = "loadJPEG error: no Huffman code found";
constexpr const char* kNoFrame = "loadJPEG error: frame header missing";
constexpr const char* kFrameComponents = "loadJPEG error: unsupported number of frame components: ";
constexpr const char* kPrecision = "loadJPEG error: unsupported sample precision: ";
constexpr const char* kImageSize = "loadJPEG error: illegal image size";
constexpr const char* kSampling = "loadJPEG error: unsupported sampling factors";
constexpr const char* kTooLarge = "loadJPEG error: image too large";
constexpr const char* kSegmentLength = "loadJPEG error: illegal segment length";
constexpr const char* kHuffmanTable = "loadJPEG error: illegal Huffman table";
constexpr const char* kRestart = "loadJPEG error: restart intervals are not supported";
constexpr const char* kCorrupt = "loadJPEG error: corrupt entropy-coded data";

// Natural (row-major) index of the coefficient at each zig-zag position.
constexpr std::array<std::uint8_t, 64> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Position of the coefficient at each zig-zag position in a block stored column
// by column: natural row r, column c at c * 8 + r.
constexpr std::array<std::uint8_t, 64> kZigZagColumns = [] {
    std::array<std::uint8_t, 64> t{};
    for (std::size_t k = 0; k < 64; ++k)
        t[k] = static_cast<std::uint8_t>((kZigZag[k] % 8) * 8 + kZigZag[k] / 8);
    return t;
}();

constexpr int kMaxComponents = 3;
constexpr int kTableSlots = 16;

// Two bytes, most significant first; those beyond the end of the stream read as 0.
std::uint16_t readU16(utils::ByteSource& input) {
    const int hi = input.next();
    const int lo = input.next();
    return static_cast<std::uint16_t>((hi < 0 ? 0 : hi) << 8 | (lo < 0 ? 0 : lo));
}

// The body of one marker segment; reads past its end give 0.
class Segment {
public:
    explicit Segment(std::span<const std::uint8_t> body) : body_(body) {}
    std::uint8_t u8() { return position_ < body_.size() ? body_[position_++] : (++position_, 0); }
    std::uint16_t u16() {
        const std::uint8_t hi = u8();
        return static_cast<std::uint16_t>(hi << 8 | u8());
    }
    bool used() const { return position_ >= body_.size(); }

private:
    std::span<const std::uint8_t> body_;
    std::size_t position_ = 0;
};

// A Huffman decoding tree with a look-up table over its first kFastBits levels.
// Walking the table gives exactly what walking the tree bit by bit gives.
class HuffmanTable {
public:
    static constexpr int kFastBits = 10;
    static constexpr std::uint16_t kMissing = 0xFFFF;
    static constexpr std::uint16_t kDeeper = 0x8000;

    // Codes are assigned canonically: each symbol takes the next code of the
    // shortest length that has codes left. False when the counts do not fit.
    bool build(const std::array<std::uint8_t, 16>& counts, std::span<const std::uint8_t> symbols) {
        nodes_.assign(1, HuffmanTreeNode{});
        std::uint32_t code = 0;
        std::size_t next = 0;
        for (int length = 1; length <= 16; ++length) {
            for (int i = 0; i < counts[length - 1]; ++i) {
                if (code >= (1u << length)) return false;
                insert(code, length, symbols[next++]);
                ++code;
            }
            code <<= 1;
        }
        for (std::uint32_t prefix = 0; prefix < fast_.size(); ++prefix) fast_[prefix] = walkFast(prefix);
        for (std::uint32_t prefix = 0; prefix < fast_.size(); ++prefix) {
            // A run/size symbol whose code and value bits both lie in the prefix.
            const std::uint16_t entry = fast_[prefix];
            if (entry >= kDeeper) continue;
            const int length = entry >> 8, size = entry & 15;
            if ((entry & 0xFF) == 0x00) {
                fastValue_[prefix] = {0, kEndOfBlock, static_cast<std::uint8_t>(length)};
                continue;
            }
            if ((entry & 0xFF) == 0xF0) {
                // Sixteen zeros: fifteen skipped and a zero value.
                fastValue_[prefix] = {0, 15, static_cast<std::uint8_t>(length)};
                continue;
            }
            if (size == 0 || length + size > kFastBits) continue;
            const auto bits = static_cast<int>((prefix >> (kFastBits - length - size)) & ((1u << size) - 1));
            const int value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
            fastValue_[prefix] = {static_cast<std::int16_t>(value),
                                  static_cast<std::uint8_t>((entry & 0xFF) >> 4),
                                  static_cast<std::uint8_t>(length + size)};
        }
        return true;
    }

    // A code and the value bits after it, decoded at once: the value as the
    // slow path extends it, the run of zeros before it and the bits both take
    // (0: not decodable from the first kFastBits bits alone). The end of a
    // block has the run kEndOfBlock; sixteen zeros are a run of 15 and the
    // value 0, which no other symbol gives.
    static constexpr std::uint8_t kEndOfBlock = 64;
    struct FastValue {
        std::int16_t value = 0;
        std::uint8_t run = 0;
        std::uint8_t length = 0;
    };
    FastValue fastValue(std::uint32_t prefix) const { return fastValue_[prefix]; }

    const std::vector<HuffmanTreeNode>& nodes() const { return nodes_; }
    std::uint16_t fast(std::uint32_t prefix) const { return fast_[prefix]; }

private:
    void insert(std::uint32_t code, int length, std::uint8_t symbol) {
        std::size_t node = 0;
        for (int bit = length - 1; bit >= 0; --bit) {
            std::int16_t& child = (code >> bit) & 1 ? nodes_[node].right : nodes_[node].left;
            if (child < 0) {
                child = static_cast<std::int16_t>(nodes_.size());
                nodes_.push_back(HuffmanTreeNode{});  // invalidates `child`
            }
            node = static_cast<std::size_t>((code >> bit) & 1 ? nodes_[node].right : nodes_[node].left);
        }
        nodes_[node].symbol = symbol;
        nodes_[node].leaf = true;
    }

    // (length << 8 | symbol) for a code of at most kFastBits bits, kMissing for a
    // prefix that leaves the tree, kDeeper | node for a longer code.
    std::uint16_t walkFast(std::uint32_t prefix) const {
        std::size_t node = 0;
        for (int i = 0; i < kFastBits; ++i) {
            const bool one = (prefix >> (kFastBits - 1 - i)) & 1;
            const std::int16_t child = one ? nodes_[node].right : nodes_[node].left;
            if (child < 0) return kMissing;
            node = static_cast<std::size_t>(child);
            if (nodes_[node].leaf) return static_cast<std::uint16_t>((i + 1) << 8 | nodes_[node].symbol);
        }
        return static_cast<std::uint16_t>(kDeeper | node);
    }

    std::vector<HuffmanTreeNode> nodes_;
    std::array<std::uint16_t, 1 << kFastBits> fast_{};
    std::array<FastValue, 1 << kFastBits> fastValue_{};
};

// Entropy-coded data, most significant bit first. 0xFF 0x00 is a stuffed 0xFF;
// 0xFF 0xD9 (EOI) ends the data, and from there on every bit reads as 0, as it
// does once the stream ends. A small value: the block decoder works on a local
// copy, which the compiler keeps in registers.
class BitReader {
public:
    explicit BitReader(utils::ByteSource& input) : input_(&input) {}

    // At least 32 bits are available afterwards.
    void fill() {
        if (count_ >= 32) return;
        // Whole bytes up to 57..64 bits, at once when none of them is 0xFF.
        if (pending_ < 0 && !ended_) {
            const std::span<const std::uint8_t> ahead = input_->window();
            if (ahead.size() >= 8) {
                const int n = (64 - count_) >> 3;
                std::uint64_t word;
                std::memcpy(&word, ahead.data(), 8);
                if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
                word &= ~std::uint64_t{0} << (64 - 8 * n);
                if (!hasByteFF(word)) {
                    bits_ |= word >> count_;
                    count_ += 8 * n;
                    input_->advance(static_cast<std::size_t>(n));
                    return;
                }
            }
        }
        *this = filledByteByByte(*this);
    }
    std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(bits_ >> (64 - n)); }
    void consume(int n) {
        bits_ <<= n;
        count_ -= n;
    }
    // n bits (1 to 16) as an unsigned value; needs fill() first.
    std::uint32_t take(int n) {
        const std::uint32_t v = peek(n);
        consume(n);
        return v;
    }

private:
    // Whether any byte is 0xFF: a byte of ~v is zero.
    static bool hasByteFF(std::uint64_t v) {
        constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        const std::uint64_t inverted = ~v;
        return ((inverted - ones) & ~inverted & highs) != 0;
    }

    // Taken and returned by value, so that the reader's address never escapes.
    [[gnu::noinline]] static BitReader filledByteByByte(BitReader r) {
        while (r.count_ <= 56) {
            r.bits_ |= std::uint64_t{r.nextByte()} << (56 - r.count_);
            r.count_ += 8;
        }
        return r;
    }

    std::uint8_t nextByte() {
        if (ended_) return 0;
        int b = pending_;
        pending_ = -1;
        if (b < 0) b = input_->next();
        if (b < 0) {
            ended_ = true;
            return 0;
        }
        if (b == 0xFF) {
            const int after = input_->next();
            if (after == 0xD9) {
                ended_ = true;
                return 0;
            }
            // Any byte but the stuffing 0x00 is data of its own.
            if (after != 0x00) pending_ = after;
        }
        return static_cast<std::uint8_t>(b);
    }

    utils::ByteSource* input_;
    int pending_ = -1;
    std::uint64_t bits_ = 0;
    int count_ = 0;
    bool ended_ = false;
};

struct FrameComponent {
    std::uint8_t h = 0;
    std::uint8_t v = 0;
    std::uint8_t quantTable = 0;
};

struct Frame {
    bool present = false;
    std::uint8_t precision = 0;
    std::uint16_t height = 0;
    std::uint16_t width = 0;
    std::uint8_t count = 0;
    std::array<FrameComponent, kMaxComponents> components{};
};

struct ScanComponent {
    std::uint8_t dcTable = 0;
    std::uint8_t acTable = 0;
};

struct Scan {
    std::uint8_t count = 0;
    std::array<ScanComponent, kMaxComponents> components{};
};

struct QuantTable {
    bool defined = false;
    std::array<std::uint16_t, 64> values{};
};

struct Tables {
    std::array<QuantTable, kTableSlots> quant{};
    bool anyQuant = false;
    // [class][identifier]; class 0 DC, 1 AC.
    std::array<std::array<std::unique_ptr<HuffmanTable>, kTableSlots>, 2> huffman{};
};

void readFrame(Segment s, Frame& frame) {
    frame = Frame{};
    frame.present = true;
    frame.precision = s.u8();
    frame.height = s.u16();
    frame.width = s.u16();
    frame.count = s.u8();
    for (int i = 0; i < frame.count && i < kMaxComponents; ++i) {
        s.u8();  // identifier: components are taken in the order of the frame
        const std::uint8_t sampling = s.u8();
        frame.components[i] = {bitio::hiNibble(sampling), bitio::loNibble(sampling), s.u8()};
    }
}

void readScan(Segment s, Scan& scan) {
    scan = Scan{};
    scan.count = s.u8();
    for (int i = 0; i < scan.count && i < kMaxComponents; ++i) {
        s.u8();  // selector: scan component i is frame component i
        const std::uint8_t tables = s.u8();
        scan.components[i] = {bitio::hiNibble(tables), bitio::loNibble(tables)};
    }
    // Spectral selection and successive approximation matter only to progressive files.
}

void readQuantTables(Segment s, Tables& tables) {
    while (!s.used()) {
        const std::uint8_t pq = s.u8();
        QuantTable& table = tables.quant[bitio::loNibble(pq)];
        const bool wide = bitio::hiNibble(pq) != 0;
        for (std::uint16_t& value : table.values) value = wide ? s.u16() : s.u8();
        table.defined = true;
        tables.anyQuant = true;
    }
}

const char* readHuffmanTables(Segment s, Tables& tables) {
    while (!s.used()) {
        const std::uint8_t tc = s.u8();
        std::array<std::uint8_t, 16> counts{};
        std::size_t total = 0;
        for (std::uint8_t& count : counts) {
            count = s.u8();
            total += count;
        }
        if (total > 256) return kHuffmanTable;
        std::array<std::uint8_t, 256> symbols{};
        for (std::size_t i = 0; i < total; ++i) symbols[i] = s.u8();
        auto table = std::make_unique<HuffmanTable>();
        if (!table->build(counts, symbols)) return kHuffmanTable;
        const std::uint8_t cls = bitio::hiNibble(tc);
        if (cls > 1) continue;  // no such class in baseline files: never used
        // A later definition of the same class and identifier replaces the earlier.
        tables.huffman[cls][bitio::loNibble(tc)] = std::move(table);
    }
    return nullptr;
}

const char* readJFIF(Segment s) {
    static constexpr std::uint8_t kJFIF[5] = {'J', 'F', 'I', 'F', 0};
    for (std::uint8_t expected : kJFIF) {
        if (s.u8() != expected) return kIllegalJFIF;
    }
    // Version, density and the thumbnail are not needed for the image.
    return nullptr;
}

// Markers that stand alone, without a segment.
bool isStandalone(std::uint16_t marker) {
    return marker == 0xFFD8 || marker == 0xFFD9 || marker == 0xFF01 || (marker >= 0xFFD0 && marker <= 0xFFD7);
}

// Per scan component while decoding.
struct Component {
    const HuffmanTable* dc = nullptr;
    const HuffmanTable* ac = nullptr;
    const QuantTable* quant = nullptr;
    int h = 1;
    int v = 1;
    std::int64_t predictor = 0;
    // Whether an AC value times its quantiser may leave 16 bits (a value has at
    // most 10 bits, so not when every quantiser is below 32).
    bool clampAC = true;
    // The AC quantisers where the block stores their coefficients (column by
    // column), 0 for the DC term: the block's values are multiplied at once
    // when they need no clamping.
    alignas(16) std::array<std::int16_t, 64> quantColumns{};
    // The component's samples of one MCU: 8h × 8v values, row by row.
    std::vector<std::int32_t> plane;
    // Plane column of each MCU pixel column (chroma repeated over the pixels it covers).
    std::array<std::uint8_t, 32> column{};
    int rowDivisor = 1;
};

// One pass of the transform over 8 values `step` apart. The row pass works with
// 11 fractional bits; the column pass with 8, rounding each stage to 3 bits less
// and dropping all of them at the end. 64-bit intermediates: the products of
// large coefficients do not fit 32 bits.
template <bool kColumn>
void inverseDCTPass(const std::int32_t* p, int step, std::int32_t* out, int outStep) {
    // 2048·√2·cos(k·π/16); 181/256 stands for 1/√2.
    constexpr std::int64_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;
    constexpr int dcShift = kColumn ? 8 : 11;
    constexpr std::int64_t bias = kColumn ? 8192 : 128;
    constexpr std::int64_t stageRound = kColumn ? 4 : 0;
    constexpr int stageShift = kColumn ? 3 : 0;
    constexpr int outShift = kColumn ? 14 : 8;

    std::int64_t x0 = std::int64_t{p[0]} * (1 << dcShift) + bias;
    std::int64_t x1 = std::int64_t{p[4 * step]} * (1 << dcShift), x2 = p[6 * step], x3 = p[2 * step],
                 x4 = p[1 * step], x5 = p[7 * step], x6 = p[5 * step], x7 = p[3 * step];
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        const auto dc = static_cast<std::int32_t>(x0 >> outShift);
        for (int i = 0; i < 8; ++i) out[i * outStep] = dc;
        return;
    }

    std::int64_t x8 = W7 * (x4 + x5) + stageRound;
    x4 = (x8 + (W1 - W7) * x4) >> stageShift;
    x5 = (x8 - (W1 + W7) * x5) >> stageShift;
    x8 = W3 * (x6 + x7) + stageRound;
    x6 = (x8 - (W3 - W5) * x6) >> stageShift;
    x7 = (x8 - (W3 + W5) * x7) >> stageShift;

    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2) + stageRound;
    x2 = (x1 - (W2 + W6) * x2) >> stageShift;
    x3 = (x1 + (W2 - W6) * x3) >> stageShift;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;

    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = (181 * (x4 + x5) + 128) >> 8;
    x4 = (181 * (x4 - x5) + 128) >> 8;

    const std::int64_t result[8] = {x7 + x1, x3 + x2, x0 + x4, x8 + x6, x8 - x6, x0 - x4, x3 - x2, x7 - x1};
    for (int i = 0; i < 8; ++i) out[i * outStep] = static_cast<std::int32_t>(result[i] >> outShift);
}

// The transform of a block whose coefficients are stored column by column
// (coefficient (row r, column k) at k * 8 + r), written to `out`, rows `stride`
// apart.
void inverseDCTScalar(const std::int16_t* columns, std::int32_t* out, int stride) {
    std::array<std::int32_t, 64> block;
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k) block[r * 8 + k] = columns[k * 8 + r];
    for (int row = 0; row < 8; ++row)
        inverseDCTPass<false>(block.data() + row * 8, 1, block.data() + row * 8, 1);
    for (int column = 0; column < 8; ++column)
        inverseDCTPass<true>(block.data() + column, 8, out + column, stride);
}

#if defined(__SSE2__)
// The same transform on eight rows (or columns) at once in 32-bit lanes. It
// gives exactly the 64-bit results wherever no intermediate leaves 32 bits;
// exact bounds on every intermediate show that this holds for row inputs of
// magnitude at most kRowLimit and column inputs of at most kColumnLimit, and
// blocks beyond them take the scalar transform.
constexpr int kRowLimit = 1130;
constexpr int kColumnLimit = 9041;

// c1·a + c2·b in each 32-bit lane, from a and b interleaved.
inline __m128i pairConstants(int c1, int c2) {
    return _mm_set_epi16(static_cast<short>(c2), static_cast<short>(c1), static_cast<short>(c2),
                         static_cast<short>(c1), static_cast<short>(c2), static_cast<short>(c1),
                         static_cast<short>(c2), static_cast<short>(c1));
}

inline __m128i times181(__m128i v) {
    return _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(v, 7), _mm_slli_epi32(v, 5)),
                                       _mm_add_epi32(_mm_slli_epi32(v, 4), _mm_slli_epi32(v, 2))),
                         v);
}

// One pass over eight transforms: in[k] holds input k of each (16-bit lanes);
// lo[i] and hi[i] receive output i of transforms 0-3 and 4-7 (32-bit lanes).
template <bool kColumn>
void inverseDCTPassSIMD(const __m128i (&in)[8], __m128i (&lo)[8], __m128i (&hi)[8]) {
    constexpr int W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;
    constexpr int dcShift = kColumn ? 8 : 11;
    constexpr int bias = kColumn ? 8192 : 128;
    constexpr int outShift = kColumn ? 14 : 8;
    // The rotations of the scalar pass, each as one pair of products:
    // W7(a + b) + (W1 - W7)a = W1·a + W7·b, and so on.
    const auto rotate = [](__m128i pairs, int c1, int c2) {
        __m128i v = _mm_madd_epi16(pairs, pairConstants(c1, c2));
        if constexpr (kColumn) v = _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(4)), 3);
        return v;
    };
    for (int half = 0; half < 2; ++half) {
        const auto spread = [half](__m128i a, __m128i b) {
            return half == 0 ? _mm_unpacklo_epi16(a, b) : _mm_unpackhi_epi16(a, b);
        };
        // Sign-extended to 32 bits: the value in the high half, shifted down.
        const auto widen = [&](__m128i a) { return _mm_srai_epi32(spread(a, a), 16); };
        __m128i x0 = _mm_add_epi32(_mm_slli_epi32(widen(in[0]), dcShift), _mm_set1_epi32(bias));
        __m128i x1 = _mm_slli_epi32(widen(in[4]), dcShift);
        const __m128i p17 = spread(in[1], in[7]);
        const __m128i p53 = spread(in[5], in[3]);
        const __m128i p26 = spread(in[2], in[6]);
        __m128i x4 = rotate(p17, W1, W7);
        __m128i x5 = rotate(p17, W7, -W1);
        __m128i x6 = rotate(p53, W5, W3);
        __m128i x7 = rotate(p53, W3, -W5);
        __m128i x2 = rotate(p26, W6, -W2);
        __m128i x3 = rotate(p26, W2, W6);

        __m128i x8 = _mm_add_epi32(x0, x1);
        x0 = _mm_sub_epi32(x0, x1);
        x1 = _mm_add_epi32(x4, x6);
        x4 = _mm_sub_epi32(x4, x6);
        x6 = _mm_add_epi32(x5, x7);
        x5 = _mm_sub_epi32(x5, x7);

        x7 = _mm_add_epi32(x8, x3);
        x8 = _mm_sub_epi32(x8, x3);
        x3 = _mm_add_epi32(x0, x2);
        x0 = _mm_sub_epi32(x0, x2);
        const __m128i round = _mm_set1_epi32(128);
        x2 = _mm_srai_epi32(_mm_add_epi32(times181(_mm_add_epi32(x4, x5)), round), 8);
        x4 = _mm_srai_epi32(_mm_add_epi32(times181(_mm_sub_epi32(x4, x5)), round), 8);

        __m128i(&out)[8] = half == 0 ? lo : hi;
        out[0] = _mm_srai_epi32(_mm_add_epi32(x7, x1), outShift);
        out[1] = _mm_srai_epi32(_mm_add_epi32(x3, x2), outShift);
        out[2] = _mm_srai_epi32(_mm_add_epi32(x0, x4), outShift);
        out[3] = _mm_srai_epi32(_mm_add_epi32(x8, x6), outShift);
        out[4] = _mm_srai_epi32(_mm_sub_epi32(x8, x6), outShift);
        out[5] = _mm_srai_epi32(_mm_sub_epi32(x0, x4), outShift);
        out[6] = _mm_srai_epi32(_mm_sub_epi32(x3, x2), outShift);
        out[7] = _mm_srai_epi32(_mm_sub_epi32(x7, x1), outShift);
    }
}

// Whether every 16-bit lane of the vectors lies within ±limit.
inline bool within(const __m128i (&v)[8], int limit) {
    const __m128i high = _mm_set1_epi16(static_cast<short>(limit));
    const __m128i low = _mm_set1_epi16(static_cast<short>(-limit));
    __m128i outside = _mm_setzero_si128();
    for (const __m128i& x : v)
        outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi16(x, high), _mm_cmplt_epi16(x, low)));
    return _mm_movemask_epi8(outside) == 0;
}

// The 8 × 8 transpose of 16-bit lanes: out[j] lane i = in[i] lane j.
inline void transpose(const __m128i (&in)[8], __m128i (&out)[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(in[0], in[1]), a1 = _mm_unpackhi_epi16(in[0], in[1]);
    const __m128i a2 = _mm_unpacklo_epi16(in[2], in[3]), a3 = _mm_unpackhi_epi16(in[2], in[3]);
    const __m128i a4 = _mm_unpacklo_epi16(in[4], in[5]), a5 = _mm_unpackhi_epi16(in[4], in[5]);
    const __m128i a6 = _mm_unpacklo_epi16(in[6], in[7]), a7 = _mm_unpackhi_epi16(in[6], in[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    out[0] = _mm_unpacklo_epi64(b0, b4);
    out[1] = _mm_unpackhi_epi64(b0, b4);
    out[2] = _mm_unpacklo_epi64(b1, b5);
    out[3] = _mm_unpackhi_epi64(b1, b5);
    out[4] = _mm_unpacklo_epi64(b2, b6);
    out[5] = _mm_unpackhi_epi64(b2, b6);
    out[6] = _mm_unpacklo_epi64(b3, b7);
    out[7] = _mm_unpackhi_epi64(b3, b7);
}
#endif

// inverseDCTScalar's result, in 32-bit lanes where that is exact.
void inverseDCTColumns(const std::int16_t* columns, std::int32_t* out, int stride) {
#if defined(__SSE2__)
    __m128i in[8];
    for (int k = 0; k < 8; ++k) in[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + k * 8));
    if (within(in, kRowLimit)) {
        __m128i lo[8], hi[8];
        inverseDCTPassSIMD<false>(in, lo, hi);
        // Saturation keeps a value beyond 16 bits beyond the limit too.
        __m128i packed[8];
        for (int i = 0; i < 8; ++i) packed[i] = _mm_packs_epi32(lo[i], hi[i]);
        if (within(packed, kColumnLimit)) {
            __m128i rows[8];
            transpose(packed, rows);
            inverseDCTPassSIMD<true>(rows, lo, hi);
            for (int i = 0; i < 8; ++i) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * stride), lo[i]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * stride + 4), hi[i]);
            }
            return;
        }
    }
#endif
    inverseDCTScalar(columns, out, stride);
}

class ScanDecoder {
public:
    ScanDecoder(utils::ByteSource& input, std::array<Component, 3>& components)
        : reader_(input), components_(components) {}

    // Decodes the blocks of one MCU into the components' planes; null or an error text.
    [[gnu::noinline]] const char* decodeMCU() {
        BitReader bits = reader_;
        const char* error = decodeMCU(bits);
        reader_ = bits;
        return error;
    }

private:
    const char* decodeMCU(BitReader& bits) {
        for (Component& c : components_) {
            const int stride = 8 * c.h;
            for (int by = 0; by < c.v; ++by) {
                for (int bx = 0; bx < c.h; ++bx) {
                    alignas(16) std::array<std::int16_t, 64> columns{};
                    bool onlyDC = false;
                    const char* error = c.clampAC ? decodeBlock<true>(bits, c, columns, onlyDC)
                                                  : decodeBlock<false>(bits, c, columns, onlyDC);
                    if (error) return error;
                    std::int32_t* out = c.plane.data() + (by * 8) * stride + bx * 8;
                    if (onlyDC) {
                        // Both passes of a block without AC coefficients give its DC term everywhere.
                        const std::int64_t row = (std::int64_t{columns[0]} * (1 << 11) + 128) >> 8;
                        const auto value = static_cast<std::int32_t>((row * (1 << 8) + 8192) >> 14);
                        for (int y = 0; y < 8; ++y) std::fill_n(out + y * stride, 8, value);
                    } else {
                        inverseDCTColumns(columns.data(), out, stride);
                    }
                }
            }
        }
        return nullptr;
    }

    // The next symbol of the table's code; -1 when the bits leave the tree.
    static int decodeSymbol(BitReader& bits, const HuffmanTable& table) {
        const std::uint16_t entry = table.fast(bits.peek(HuffmanTable::kFastBits));
        if (entry < HuffmanTable::kDeeper) {
            bits.consume(entry >> 8);
            return entry & 0xFF;
        }
        if (entry == HuffmanTable::kMissing) return -1;
        bits.consume(HuffmanTable::kFastBits);
        const std::vector<HuffmanTreeNode>& nodes = table.nodes();
        std::size_t node = entry & 0x7FFF;
        // The tree is at most 16 levels deep, so this stays within the 32 bits fill() gives.
        for (;;) {
            const std::int16_t child = bits.take(1) ? nodes[node].right : nodes[node].left;
            if (child < 0) return -1;
            node = static_cast<std::size_t>(child);
            if (nodes[node].leaf) return nodes[node].symbol;
        }
    }

    // s bits read and extended to a signed value (a leading 0 bit means negative).
    static std::int32_t receiveExtend(BitReader& bits, int s) {
        if (s == 0) return 0;
        const auto value = static_cast<std::int32_t>(bits.take(s));
        return value < (1 << (s - 1)) ? value - (1 << s) + 1 : value;
    }

    // The block's dequantised coefficients (clamped to 16 bits), column by column
    // (see inverseDCTColumns); onlyDC tells whether every AC coefficient is 0.
    template <bool kClampAC>
    static const char* decodeBlock(BitReader& bits, Component& c, std::array<std::int16_t, 64>& columns,
                                   bool& onlyDC) {
        const auto& q = c.quant->values;
        bits.fill();
        const int dcSize = decodeSymbol(bits, *c.dc);
        if (dcSize < 0) return kNoCode;
        if (dcSize > 11) return kCorrupt;
        c.predictor += receiveExtend(bits, dcSize);
        columns[0] = static_cast<std::int16_t>(std::clamp<std::int64_t>(c.predictor * q[0], -32768, 32767));
        // Without clamping, the values are stored as read and multiplied by
        // their quantisers together after the last; the 16-bit product is the
        // 32-bit one, which fits.
#if defined(__SSE2__)
        constexpr bool kDeferred = !kClampAC;
#else
        constexpr bool kDeferred = false;
#endif
        std::int32_t acBits = 0;  // the OR of the AC coefficients
        for (int k = 1; k < 64;) {
            bits.fill();
            std::int32_t value;
            const HuffmanTable::FastValue fast = c.ac->fastValue(bits.peek(HuffmanTable::kFastBits));
            if (fast.length != 0) {
                bits.consume(fast.length);
                if (k + fast.run > 63) [[unlikely]] {
                    if (fast.run == HuffmanTable::kEndOfBlock) break;
                    // Sixteen zeros that reach past the block end it, as they do on the slow path.
                    if (fast.value == 0) break;
                    return kCorrupt;
                }
                k += fast.run;
                value = fast.value;
            } else {
                const int symbol = decodeSymbol(bits, *c.ac);
                if (symbol < 0) return kNoCode;
                if (symbol == 0x00) break;
                if (symbol == 0xF0) {
                    k += 16;
                    continue;
                }
                const int run = symbol >> 4;
                const int size = symbol & 15;
                if (size > 10 || k + run > 63) return kCorrupt;
                k += run;
                value = receiveExtend(bits, size);
            }
            if constexpr (kDeferred) {
                columns[kZigZagColumns[k]] = static_cast<std::int16_t>(value);
                ++k;
                continue;
            }
            // |value| < 2^10 and q < 2^16: the product fits 32 bits.
            value *= std::int32_t{q[k]};
            if constexpr (kClampAC) value = std::clamp(value, -32768, 32767);
            columns[kZigZagColumns[k]] = static_cast<std::int16_t>(value);
            acBits |= value;
            ++k;
        }
#if defined(__SSE2__)
        if constexpr (kDeferred) {
            const std::int16_t dc = columns[0];
            __m128i any = _mm_setzero_si128();
            for (int i = 0; i < 64; i += 8) {
                auto* at = reinterpret_cast<__m128i*>(columns.data() + i);
                const __m128i product = _mm_mullo_epi16(
                    _mm_load_si128(at),
                    _mm_load_si128(reinterpret_cast<const __m128i*>(c.quantColumns.data() + i)));
                _mm_store_si128(at, product);
                any = _mm_or_si128(any, product);
            }
            columns[0] = dc;
            onlyDC = _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) == 0xFFFF;
            return nullptr;
        }
#endif
        onlyDC = acBits == 0;
        return nullptr;
    }

    BitReader reader_;
    std::array<Component, 3>& components_;
};

inline std::uint8_t toByte(float value) {
    // As an 8-bit image's setPixelColor stores value / 255: clamped to 0..1, scaled, truncated.
    const float unit = value / 255.0f;
    const float clamped = unit < 0.0f ? 0.0f : (unit > 1.0f ? 1.0f : unit);
    return static_cast<std::uint8_t>(clamped * 255.0f);
}

#if defined(__SSE2__)
// toByte of four values at once. Dividing by 255 and multiplying back never
// moves a float across an integer: toByte(v) is v clamped to 0..255 and
// truncated, for every float from 0 to 256 (checked one by one over all of
// them) and plainly below and above.
inline __m128i toBytes(__m128 value) {
    const __m128 clamped = _mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(clamped);
}

// Four pixels R, G, B, 0 in 32-bit lanes as 12 bytes R, G, B at the bottom.
inline __m128i packRGB(__m128i rgbx) {
    const __m128i even = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i odd =
        _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000), 0x0000FFFF, static_cast<int>(0xFF000000));
    // Six bytes at the bottom of each 64-bit half, then the upper half moved down next to the lower.
    const __m128i pairs =
        _mm_or_si128(_mm_and_si128(rgbx, even), _mm_and_si128(_mm_srli_epi64(rgbx, 8), odd));
    const __m128i low = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
    return _mm_or_si128(_mm_and_si128(pairs, low), _mm_andnot_si128(low, _mm_srli_si128(pairs, 2)));
}

// One row of n (a multiple of 8) MCU pixels to 8-bit R, G, B, exactly 3n bytes,
// the chroma already repeated over the pixels it covers.
void convertRow(const std::int32_t* y, const std::int32_t* cb, const std::int32_t* cr, int n,
                std::uint8_t* rgb) {
    const __m128i offset = _mm_set1_epi32(128);
    const auto load = [](const std::int32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    __m128i channel[3][2];
    for (int x = 0; x < n; x += 8) {
        for (int half = 0; half < 2; ++half) {
            const int at = x + 4 * half;
            const __m128 Y = _mm_cvtepi32_ps(_mm_add_epi32(load(y + at), offset));
            const __m128 Cb = _mm_cvtepi32_ps(load(cb + at));
            const __m128 Cr = _mm_cvtepi32_ps(load(cr + at));
            channel[0][half] = toBytes(_mm_add_ps(Y, _mm_mul_ps(_mm_set1_ps(1.402f), Cr)));
            channel[1][half] = toBytes(_mm_sub_ps(_mm_sub_ps(Y, _mm_mul_ps(_mm_set1_ps(0.34414f), Cb)),
                                                  _mm_mul_ps(_mm_set1_ps(0.71414f), Cr)));
            channel[2][half] = toBytes(_mm_add_ps(Y, _mm_mul_ps(_mm_set1_ps(1.772f), Cb)));
        }
        // Values 0..255: the saturating packs keep them.
        const auto bytes = [&](int c) {
            const __m128i words = _mm_packs_epi32(channel[c][0], channel[c][1]);
            return _mm_packus_epi16(words, words);
        };
        const __m128i rg = _mm_unpacklo_epi8(bytes(0), bytes(1));
        const __m128i b0 = _mm_unpacklo_epi8(bytes(2), _mm_setzero_si128());
        const __m128i first = packRGB(_mm_unpacklo_epi16(rg, b0));
        const __m128i second = packRGB(_mm_unpackhi_epi16(rg, b0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 3 * x),
                         _mm_or_si128(first, _mm_slli_si128(second, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rgb + 3 * x + 16), _mm_srli_si128(second, 4));
    }
}

// A chroma row repeated over the n pixels it covers.
const std::int32_t* widen(const Component& c, const std::int32_t* row, std::int32_t* wide, int n) {
    if (c.column[1] == 0 && c.column[2] == 1) {
        // Each sample covers two pixels (the MCU is at least 16 wide then).
        for (int x = 0; x < n; x += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x / 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + x), _mm_unpacklo_epi32(v, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + x + 4), _mm_unpackhi_epi32(v, v));
        }
    } else {
        for (int x = 0; x < n; ++x) wide[x] = row[c.column[x]];
    }
    return wide;
}
#endif

// Converts the MCU at (x0, y0), w × h of its pixels inside the image, to RGB.
void convertMCU(std::array<Component, 3>& components, SuperImage& image, std::uint8_t* rgb, int x0, int y0,
                int w, int h) {
    const Component& luma = components[0];
    const Component& cb = components[1];
    const Component& cr = components[2];
    const int lumaStride = 8 * luma.h;
    const std::size_t imageStride = std::size_t{image.width()} * 3;
#if defined(__SSE2__)
    if (rgb) {
        // The MCU is 8, 16, 24 or 32 pixels wide: whole groups of eight.
        alignas(16) std::int32_t cbWide[32], crWide[32];
        std::uint8_t part[32 * 3];
        const bool cbFull = cb.h == luma.h, crFull = cr.h == luma.h;
        for (int y = 0; y < h; ++y) {
            const std::int32_t* yRow = luma.plane.data() + y * lumaStride;
            const std::int32_t* cbRow = cb.plane.data() + (y / cb.rowDivisor) * (8 * cb.h);
            const std::int32_t* crRow = cr.plane.data() + (y / cr.rowDivisor) * (8 * cr.h);
            if (!cbFull) cbRow = widen(cb, cbRow, cbWide, lumaStride);
            if (!crFull) crRow = widen(cr, crRow, crWide, lumaStride);
            std::uint8_t* out = rgb + static_cast<std::size_t>(y0 + y) * imageStride + std::size_t(x0) * 3;
            if (w == lumaStride) {
                convertRow(yRow, cbRow, crRow, lumaStride, out);
            } else {
                // An MCU cut by the right edge of the image.
                convertRow(yRow, cbRow, crRow, lumaStride, part);
                std::memcpy(out, part, static_cast<std::size_t>(w) * 3);
            }
        }
        return;
    }
#endif
    for (int y = 0; y < h; ++y) {
        const std::int32_t* yRow = luma.plane.data() + y * lumaStride;
        const std::int32_t* cbRow = cb.plane.data() + (y / cb.rowDivisor) * (8 * cb.h);
        const std::int32_t* crRow = cr.plane.data() + (y / cr.rowDivisor) * (8 * cr.h);
        std::uint8_t* out =
            rgb ? rgb + static_cast<std::size_t>(y0 + y) * imageStride + std::size_t(x0) * 3 : nullptr;
        for (int x = 0; x < w; ++x) {
            const float Y = static_cast<float>(yRow[x] + 128);
            const float Cb = static_cast<float>(cbRow[cb.column[x]]);
            const float Cr = static_cast<float>(crRow[cr.column[x]]);
            const float r = Y + 1.402f * Cr;
            const float g = Y - 0.34414f * Cb - 0.71414f * Cr;
            const float b = Y + 1.772f * Cb;
            if (out) {
                out[0] = toByte(r);
                out[1] = toByte(g);
                out[2] = toByte(b);
                out += 3;
            } else {
                image.setPixelColor(Color4f(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f), x0 + x, y0 + y);
            }
        }
    }
}

// Checks the headers against what the decoder handles and sets up its components.
const char* prepare(const Frame& frame, const Scan& scan, const Tables& tables,
                    std::array<Component, 3>& components, std::string& message) {
    if (!frame.present) return kNoFrame;
    if (scan.count != 3) {
        message = kScanComponents + std::to_string(scan.count);
        return message.c_str();
    }
    if (frame.count != 3) {
        message = kFrameComponents + std::to_string(frame.count);
        return message.c_str();
    }
    if (frame.precision != 8) {
        message = kPrecision + std::to_string(frame.precision);
        return message.c_str();
    }
    if (frame.width == 0 || frame.height == 0) return kImageSize;
    // The luma factors make the MCU; chroma factors must divide them so that
    // every chroma sample covers whole pixels of it.
    const FrameComponent& lumaFactors = frame.components[0];
    for (const FrameComponent& f : frame.components) {
        if (f.h < 1 || f.h > 4 || f.v < 1 || f.v > 4) return kSampling;
        if (lumaFactors.h % f.h != 0 || lumaFactors.v % f.v != 0) return kSampling;
    }
    if (!tables.anyQuant) return kNoDQT;
    for (int i = 0; i < 3; ++i) {
        const FrameComponent& f = frame.components[i];
        const ScanComponent& sc = scan.components[i];
        Component& c = components[i];
        c.dc = tables.huffman[0][sc.dcTable].get();
        if (!c.dc) return kDCTable;
        c.ac = tables.huffman[1][sc.acTable].get();
        if (!c.ac) return kACTable;
        if (f.quantTable >= kTableSlots || !tables.quant[f.quantTable].defined) return kDQTIndex;
        c.quant = &tables.quant[f.quantTable];
        c.clampAC = *std::max_element(c.quant->values.begin() + 1, c.quant->values.end()) >= 32;
        for (std::size_t k = 1; k < 64; ++k)
            c.quantColumns[kZigZagColumns[k]] = static_cast<std::int16_t>(c.quant->values[k]);
        c.h = f.h;
        c.v = f.v;
        c.plane.assign(static_cast<std::size_t>(64 * f.h * f.v), 0);
        const int columnDivisor = lumaFactors.h / f.h;
        for (int x = 0; x < 8 * lumaFactors.h; ++x)
            c.column[x] = static_cast<std::uint8_t>(x / columnDivisor);
        c.rowDivisor = lumaFactors.v / f.v;
    }
    return nullptr;
}

}  // namespace

void inverseDCT(std::span<std::int32_t, 64> block) {
    for (int row = 0; row < 8; ++row)
        inverseDCTPass<false>(block.data() + row * 8, 1, block.data() + row * 8, 1);
    for (int column = 0; column < 8; ++column)
        inverseDCTPass<true>(block.data() + column, 8, block.data() + column, 8);
}

ImageResult loadJPEG(InputStream& stream, SuperImageFactory& factory, const DecodeLimits& limits) {
    utils::ByteSource input(stream);
    Frame frame;
    Scan scan;
    Tables tables;
    std::vector<std::uint8_t> body;

    bool scanFound = false;
    while (!scanFound && !input.atEnd()) {
        std::uint16_t marker = readU16(input);
        // Fill bytes (0xFF) may stand before any marker.
        while (marker == 0xFFFF && !input.atEnd()) marker = static_cast<std::uint16_t>(0xFF00 | input.next());
        if (marker < 0xFFC0 || marker == 0xFFFF || isStandalone(marker)) continue;  // nothing to read

        const std::uint16_t length = readU16(input);
        if (length < 2) return imageError(kSegmentLength);
        body.assign(length - 2u, 0);
        input.read(body.data(), body.size());  // a short segment keeps zero bytes
        const Segment segment(body);

        switch (marker) {
            case 0xFFC0:
                readFrame(segment, frame);
                break;
            case 0xFFC2:
                readFrame(segment, frame);
                return imageError(kProgressive);
            case 0xFFC4:
                if (const char* error = readHuffmanTables(segment, tables)) return imageError(error);
                break;
            case 0xFFDA:
                readScan(segment, scan);
                scanFound = true;
                break;
            case 0xFFDB:
                readQuantTables(segment, tables);
                break;
            case 0xFFDD:
                if (Segment(segment).u16() != 0) return imageError(kRestart);
                break;
            case 0xFFE0:
                if (const char* error = readJFIF(segment)) return imageError(error);
                break;
            default:
                break;  // other frame kinds, APPn, COM and the rest: skipped
        }
    }

    std::array<Component, 3> components;
    std::string message;
    if (const char* error = prepare(frame, scan, tables, components, message)) return imageError(error);

    const std::uint32_t width = frame.width;
    const std::uint32_t height = frame.height;
    if (!limits.imageBytes(width, height, 3)) return imageError(kTooLarge);
    ImagePtr<> image = factory.createImage(width, height, 3, 8, 1);
    if (!image || image->width() != width || image->height() != height) return imageError(kTooLarge);

    // Write the bytes directly when the factory made a plain RGB8 image.
    const std::span<std::uint8_t> data = image->data();
    std::uint8_t* rgb = image->pixelFormat() == static_cast<std::uint32_t>(IntegerPixelFormat::RGB8) &&
                                data.size() == std::size_t{width} * height * 3
                            ? data.data()
                            : nullptr;

    const int mcuWidth = 8 * components[0].h;
    const int mcuHeight = 8 * components[0].v;
    const std::uint32_t mcusX = (width + mcuWidth - 1) / mcuWidth;
    const std::uint32_t mcusY = (height + mcuHeight - 1) / mcuHeight;
    ScanDecoder decoder(input, components);
    for (std::uint32_t my = 0; my < mcusY; ++my) {
        for (std::uint32_t mx = 0; mx < mcusX; ++mx) {
            if (const char* error = decoder.decodeMCU()) return imageError(error);
            const std::uint32_t x0 = mx * mcuWidth;
            const std::uint32_t y0 = my * mcuHeight;
            convertMCU(components, *image, rgb, static_cast<int>(x0), static_cast<int>(y0),
                       static_cast<int>(std::min<std::uint32_t>(mcuWidth, width - x0)),
                       static_cast<int>(std::min<std::uint32_t>(mcuHeight, height - y0)));
        }
    }
    return imageSuccess(std::move(image));
}

}  // namespace ostrel::jpeg
