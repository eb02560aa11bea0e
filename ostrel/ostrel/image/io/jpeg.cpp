#include <ostrel/image/io/jpeg.h>

#include <ostrel/core/bitio.h>
#include <ostrel/core/stream.h>
#include <ostrel/image/io/utils.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
    static constexpr int kFastBits = 9;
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
        return true;
    }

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
};

// Entropy-coded data, most significant bit first. 0xFF 0x00 is a stuffed 0xFF;
// 0xFF 0xD9 (EOI) ends the data, and from there on every bit reads as 0, as it
// does once the stream ends.
class BitReader {
public:
    explicit BitReader(utils::ByteSource& input) : input_(input) {}

    // At least 32 bits are available afterwards.
    void fill() {
        if (count_ >= 32) return;
        while (count_ <= 56) {
            bits_ |= std::uint64_t{nextByte()} << (56 - count_);
            count_ += 8;
        }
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
    std::uint8_t nextByte() {
        if (ended_) return 0;
        int b = pending_;
        pending_ = -1;
        if (b < 0) b = input_.next();
        if (b < 0) {
            ended_ = true;
            return 0;
        }
        if (b == 0xFF) {
            const int after = input_.next();
            if (after == 0xD9) {
                ended_ = true;
                return 0;
            }
            // Any byte but the stuffing 0x00 is data of its own.
            if (after != 0x00) pending_ = after;
        }
        return static_cast<std::uint8_t>(b);
    }

    utils::ByteSource& input_;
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
    // The component's samples of one MCU: 8h × 8v values, row by row.
    std::vector<std::int32_t> plane;
    // Plane column of each MCU pixel column (chroma repeated over the pixels it covers).
    std::array<std::uint8_t, 32> column{};
    int rowDivisor = 1;
};

class ScanDecoder {
public:
    ScanDecoder(utils::ByteSource& input, std::array<Component, 3>& components)
        : bits_(input), components_(components) {}

    // Decodes the blocks of one MCU into the components' planes; null or an error text.
    const char* decodeMCU() {
        for (Component& c : components_) {
            const int stride = 8 * c.h;
            for (int by = 0; by < c.v; ++by) {
                for (int bx = 0; bx < c.h; ++bx) {
                    std::array<std::int32_t, 64> block{};
                    if (const char* error = decodeBlock(c, block)) return error;
                    inverseDCT(block);
                    std::int32_t* out = c.plane.data() + (by * 8) * stride + bx * 8;
                    for (int row = 0; row < 8; ++row) {
                        std::memcpy(out + row * stride, block.data() + row * 8, 8 * sizeof(std::int32_t));
                    }
                }
            }
        }
        return nullptr;
    }

private:
    // The next symbol of the table's code; -1 when the bits leave the tree.
    int decodeSymbol(const HuffmanTable& table) {
        const std::uint16_t entry = table.fast(bits_.peek(HuffmanTable::kFastBits));
        if (entry < HuffmanTable::kDeeper) {
            bits_.consume(entry >> 8);
            return entry & 0xFF;
        }
        if (entry == HuffmanTable::kMissing) return -1;
        bits_.consume(HuffmanTable::kFastBits);
        const std::vector<HuffmanTreeNode>& nodes = table.nodes();
        std::size_t node = entry & 0x7FFF;
        // The tree is at most 16 levels deep, so this stays within the 32 bits fill() gives.
        for (;;) {
            const std::int16_t child = bits_.take(1) ? nodes[node].right : nodes[node].left;
            if (child < 0) return -1;
            node = static_cast<std::size_t>(child);
            if (nodes[node].leaf) return nodes[node].symbol;
        }
    }

    // s bits read and extended to a signed value (a leading 0 bit means negative).
    std::int32_t receiveExtend(int s) {
        if (s == 0) return 0;
        const auto value = static_cast<std::int32_t>(bits_.take(s));
        return value < (1 << (s - 1)) ? value - (1 << s) + 1 : value;
    }

    static std::int32_t dequantise(std::int64_t value, std::uint16_t q) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value * q, -32768, 32767));
    }

    const char* decodeBlock(Component& c, std::array<std::int32_t, 64>& block) {
        const auto& q = c.quant->values;
        bits_.fill();
        const int dcSize = decodeSymbol(*c.dc);
        if (dcSize < 0) return kNoCode;
        if (dcSize > 11) return kCorrupt;
        c.predictor += receiveExtend(dcSize);
        block[0] = dequantise(c.predictor, q[0]);
        for (int k = 1; k < 64;) {
            bits_.fill();
            const int symbol = decodeSymbol(*c.ac);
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
            block[kZigZag[k]] = dequantise(receiveExtend(size), q[k]);
            ++k;
        }
        return nullptr;
    }

    BitReader bits_;
    std::array<Component, 3>& components_;
};

inline std::uint8_t toByte(float value) {
    // As an 8-bit image's setPixelColor stores value / 255: clamped to 0..1, scaled, truncated.
    const float unit = value / 255.0f;
    const float clamped = unit < 0.0f ? 0.0f : (unit > 1.0f ? 1.0f : unit);
    return static_cast<std::uint8_t>(clamped * 255.0f);
}

// Converts the MCU at (x0, y0), w × h of its pixels inside the image, to RGB.
void convertMCU(std::array<Component, 3>& components, SuperImage& image, std::uint8_t* rgb, int x0, int y0,
                int w, int h) {
    const Component& luma = components[0];
    const Component& cb = components[1];
    const Component& cr = components[2];
    const int lumaStride = 8 * luma.h;
    const std::size_t imageStride = std::size_t{image.width()} * 3;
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

namespace {

// One pass of the transform over 8 values `step` apart. The row pass works with
// 11 fractional bits; the column pass with 8, rounding each stage to 3 bits less
// and dropping all of them at the end. 64-bit intermediates: the products of
// large coefficients do not fit 32 bits.
template <bool kColumn>
void inverseDCTPass(std::int32_t* p, int step) {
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
        for (int i = 0; i < 8; ++i) p[i * step] = dc;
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

    const std::int64_t out[8] = {x7 + x1, x3 + x2, x0 + x4, x8 + x6, x8 - x6, x0 - x4, x3 - x2, x7 - x1};
    for (int i = 0; i < 8; ++i) p[i * step] = static_cast<std::int32_t>(out[i] >> outShift);
}

}  // namespace

void inverseDCT(std::span<std::int32_t, 64> block) {
    for (int row = 0; row < 8; ++row) inverseDCTPass<false>(block.data() + row * 8, 1);
    for (int column = 0; column < 8; ++column) inverseDCTPass<true>(block.data() + column, 8);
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
