/*
 * Decodes a BMP byte stream into an 8-bit RGB or RGBA image. loadBMP reads the headers in file
 * order, builds either a Palette or a set of Masks, checks the size against the limits and the
 * remaining data, and seeks to the pixel data. It then hands a Decoder over the factory's buffer
 * to decodeRLE8 or decodeRows, which fill it row by row. Decoder maps each file row to its image
 * row, so both decoders can write in file order. Any error text from a step ends decoding and
 * becomes the result.
 */
#include <ostrel/image/io/bmp.h>

#include <ostrel/core/checked.h>
#include <ostrel/core/stream.h>
#include <ostrel/image/io/utils.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace ostrel::bmp {

namespace {

constexpr const char* kNotBMP = "loadBMP error: input data is not BMP";
constexpr const char* kShortInfo =
    "loadBMP error: failed to read data of size specified in bmp info structure";
constexpr const char* kRLE4 = "loadBMP error: unsupported compression type (RLE4 is not supported yet)";
constexpr const char* kDepth = "loadBMP error: unsupported color depth";
constexpr const char* kColours = "loadBMP error: strange number of used colors";
constexpr const char* kDivision = "loadBMP error: division by zero when calculating scale";
constexpr const char* kCombination = "loadBMP error: unknown compression type / color depth combination";
constexpr const char* kUnsupported =
    "loadBMP error: unknown or unsupported compression type / color depth combination";
constexpr const char* kBadIndex = "wrong index for colormap";
constexpr const char* kInvalidSize = "loadBMP error: invalid image size";
constexpr const char* kTooLarge = "loadBMP error: image too large";
constexpr const char* kBadOffset = "loadBMP error: pixel data offset is outside the file";
constexpr const char* kTruncated = "loadBMP error: pixel data is truncated";

// Values of the info header's compression field; loadBMP treats any value of 4 or more as a sign
// of the older core header.
constexpr std::uint32_t kRGB = 0;
constexpr std::uint32_t kRLE8 = 1;
constexpr std::uint32_t kRLE4Compression = 2;
constexpr std::uint32_t kBitFields = 3;

// Fields in the order of the 40-byte info header that follows the 14-byte file header (2+4+2+2+4
// bytes).
struct InfoHeader {
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t xResolution = 0;
    std::uint32_t yResolution = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;
};

// One colour channel of a packed 16- or 32-bit pixel.
struct Channel {
    std::uint32_t mask = 0;
    std::uint32_t shift = 0;
    std::uint8_t scale = 0;

    // Masks, shifts right, then multiplies, and the cast keeps the low 8 bits. With the 16-bit
    // default green {0x03E0, 2, 1}, the value 0x03E0 gives 0x3E0 >> 2 = 248.
    std::uint8_t operator()(std::uint32_t v) const {
        return static_cast<std::uint8_t>(scale * ((v & mask) >> shift));
    }
};

// Shift and scale from a bit-field mask: the scale widens the field to 8 bits and
// is itself kept to 8 bits, so a 1-bit field scales by 128 and a field wider than
// 8 bits by 0. A zero mask gives a channel that always reads 0.
bool channelFromMask(std::uint32_t mask, Channel& channel) {
    // Example: mask 0x07E0 gives shift 5, field 0x3F and scale 256 / 64 = 4, so the largest field
    // value 63 reads as 252.
    channel = {mask, 0, 0};
    if (mask == 0) return true;
    channel.shift = static_cast<std::uint32_t>(std::countr_zero(mask));
    const std::uint32_t field = mask >> channel.shift;
    // An all-ones field would make field + 1 wrap to 0 and divide by zero; loadBMP reports this as
    // kDivision.
    if (field == 0xFFFFFFFFu) return false;
    channel.scale = static_cast<std::uint8_t>(256u / (field + 1));
    return true;
}

// Indices past the entries read from the file stay invalid, and decoding refuses any pixel that
// uses one.
struct Palette {
    // Per index: whether it lies inside the palette, and its colour.
    std::array<bool, 256> valid{};
    std::array<std::array<std::uint8_t, 3>, 256> rgb{};
};

class Decoder {
public:
    // Points into a buffer of width × height × channels bytes owned by the caller's image; the
    // Decoder only writes through it.
    Decoder(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
            bool topDown)
        : pixels_(pixels), width_(width), height_(height), channels_(channels), topDown_(topDown) {}

    // The image row that file row r lands in: files store rows bottom-up unless the
    // height was negative.
    std::uint8_t* row(std::uint64_t fileRow) const {
        // Example: with height 4 and bottom-up storage, file row 0 lands in image row 3.
        const std::uint64_t y = topDown_ ? fileRow : height_ - 1 - fileRow;
        return pixels_ + y * width_ * channels_;
    }

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t channels() const { return channels_; }

    // Clips writes outside the image, so runs and deltas that overshoot are dropped. Only the
    // first three channels are written.
    void put(std::uint64_t x, std::uint64_t fileRow, const std::uint8_t* rgb) const {
        if (x >= width_ || fileRow >= height_) return;
        std::uint8_t* p = row(fileRow) + x * channels_;
        p[0] = rgb[0];
        p[1] = rgb[1];
        p[2] = rgb[2];
    }

private:
    std::uint8_t* pixels_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t channels_;
    bool topDown_;
};

// Run-length 8-bit data: runs, end of line, end of bitmap, delta and absolute runs.
// Pixels that fall outside the image are dropped; decoding ends with the data.
const char* decodeRLE8(InputStream& input, const Decoder& out, const Palette& palette) {
    utils::ByteSource source(input);
    std::uint64_t x = 0;
    std::uint64_t r = 0;
    // Ends when every row has been passed, when the data ends, or on the end-of-bitmap escape.
    while (r < out.height()) {
        const int n = source.next();
        if (n < 0) break;
        // An encoded run: n copies of the next byte's palette colour.
        if (n > 0) {
            const int index = source.next();
            if (index < 0) break;
            if (!palette.valid[index]) return kBadIndex;
            for (int k = 0; k < n; ++k) out.put(x + k, r, palette.rgb[index].data());
            x += n;
            continue;
        }
        const int escape = source.next();
        // Escape 1 marks the end of the bitmap.
        if (escape < 0 || escape == 1) break;
        if (escape == 0) {
            ++r;
            x = 0;
        } else if (escape == 2) {
            const int dx = source.next();
            const int dy = source.next();
            if (dx < 0 || dy < 0) break;
            // A delta only moves the position. Rows it skips are not written.
            x += dx;
            r += dy;
        } else {
            for (int k = 0; k < escape; ++k) {
                const int index = source.next();
                // Data that ends inside an absolute run is not an error; the pixels decoded so far
                // remain.
                if (index < 0) return nullptr;
                if (!palette.valid[index]) return kBadIndex;
                out.put(x++, r, palette.rgb[index].data());
            }
            // Absolute runs are padded to an even byte count. Three indices, for example, are
            // followed by one pad byte.
            if (escape & 1) source.next();
        }
    }
    return nullptr;
}

struct Masks {
    Channel red, green, blue, alpha;
};

// Uncompressed rows, each padded to a multiple of 4 bytes.
const char* decodeRows(InputStream& input, const Decoder& out, std::uint32_t bitCount, std::uint64_t stride,
                       const Palette& palette, const Masks& masks) {
    // Holds one padded row as read from the file.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(stride));
    const std::uint32_t width = out.width();
    const bool alpha = out.channels() == 4;
    for (std::uint64_t r = 0; r < out.height(); ++r) {
        // Each row must be read whole, padding included, or decoding fails as truncated.
        if (input.readBytes(line.data(), line.size()) != line.size()) return kTruncated;
        const std::uint8_t* in = line.data();
        std::uint8_t* p = out.row(r);
        switch (bitCount) {
            case 4:
            case 8:
                // 4-bit rows hold two pixels per byte, high nibble first. For example, x = 5 reads
                // the low nibble of in[2].
                for (std::uint32_t x = 0; x < width; ++x, p += 3) {
                    const std::uint8_t index =
                        bitCount == 8 ? in[x]
                                      : static_cast<std::uint8_t>(x & 1 ? in[x / 2] & 0x0F : in[x / 2] >> 4);
                    if (!palette.valid[index]) return kBadIndex;
                    p[0] = palette.rgb[index][0];
                    p[1] = palette.rgb[index][1];
                    p[2] = palette.rgb[index][2];
                }
                break;
            case 16:
                for (std::uint32_t x = 0; x < width; ++x, in += 2) {
                    // Pixels are little-endian 16-bit words.
                    const std::uint32_t v = std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8;
                    *p++ = masks.red(v);
                    *p++ = masks.green(v);
                    *p++ = masks.blue(v);
                    if (alpha) *p++ = masks.alpha(v);
                }
                break;
            case 24:
                for (std::uint32_t x = 0; x < width; ++x, in += 3, p += 3) {
                    // Stored as blue, green, red; written as red, green, blue.
                    p[0] = in[2];
                    p[1] = in[1];
                    p[2] = in[0];
                }
                break;
            // Only 32 bits reaches this branch, because loadBMP has already refused every other
            // depth.
            default:
                for (std::uint32_t x = 0; x < width; ++x, in += 4) {
                    const std::uint32_t v = std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 |
                                            std::uint32_t{in[2]} << 16 | std::uint32_t{in[3]} << 24;
                    *p++ = masks.red(v);
                    *p++ = masks.green(v);
                    *p++ = masks.blue(v);
                    if (alpha) *p++ = masks.alpha.mask ? masks.alpha(v) : 255;
                }
                break;
        }
    }
    return nullptr;
}

}  // namespace

ImageResult loadBMP(InputStream& input, SuperImageFactory& factory, const DecodeLimits& limits) {
    std::uint16_t type = 0, reserved1 = 0, reserved2 = 0;
    std::uint32_t fileSize = 0, dataOffset = 0;
    // The 14-byte file header; dataOffset is where the pixel data starts, counted from the start
    // of the stream.
    utils::readStruct(input, type, fileSize, reserved1, reserved2, dataOffset);
    // Kept so that a core header can be reread from its start.
    const std::uint64_t afterFileHeader = input.getPosition();
    // The file-type field must equal the BMP signature value.
    if (type != 0x4D42) return imageError(kNotBMP);

    InfoHeader info;
    utils::readStruct(input, info.size, info.width, info.height, info.planes, info.bitCount, info.compression,
                      info.imageSize, info.xResolution, info.yResolution, info.coloursUsed,
                      info.coloursImportant);
    std::uint32_t paletteEntrySize = 4;
    // The older core header has 16-bit sizes and no compression or colour count.
    if (info.size == 12 || info.compression >= 4) {
        // The 12-byte core header holds a 32-bit size and four 16-bit fields. Its width and height
        // are unsigned, so such files are always bottom-up.
        if (!input.setPosition(afterFileHeader)) return imageError(kShortInfo);
        std::uint32_t size = 0;
        std::uint16_t width = 0, height = 0, planes = 0, bitCount = 0;
        utils::readStruct(input, size, width, height, planes, bitCount);
        info = InfoHeader{};
        info.size = size;
        info.width = width;
        info.height = height;
        info.planes = planes;
        info.bitCount = bitCount;
        // Core palette entries are 3 bytes (blue, green, red); info header entries carry a fourth
        // byte.
        paletteEntrySize = 3;
    }

    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    const std::uint32_t bitCount = info.bitCount;
    const std::uint32_t compression = info.compression;
    // Three masks follow a bit-field header. Headers of 108 bytes or more always carry them,
    // followed by an alpha mask.
    if ((compression == kBitFields && (bitCount == 16 || bitCount == 32)) || info.size >= 108) {
        if (!utils::readStruct(input, redMask, greenMask, blueMask)) return imageError(kShortInfo);
        if (info.size >= 108) {
            std::uint32_t colourSpace = 0;
            std::array<std::uint32_t, 9> endpoints{};
            std::uint32_t gammaRed = 0, gammaGreen = 0, gammaBlue = 0;
            // Colour space, endpoints and gamma are read only to move past them; of this group,
            // only alphaMask is used.
            if (!utils::readStruct(input, alphaMask, colourSpace, endpoints[0], endpoints[1], endpoints[2],
                                   endpoints[3], endpoints[4], endpoints[5], endpoints[6], endpoints[7],
                                   endpoints[8], gammaRed, gammaGreen, gammaBlue))
                return imageError(kShortInfo);
            if (info.size >= 124) {
                std::uint32_t intent = 0, profileData = 0, profileSize = 0, reserved = 0;
                if (!utils::readStruct(input, intent, profileData, profileSize, reserved))
                    return imageError(kShortInfo);
            }
        }
    }
    // Checked after the header reads, so a short header is reported before an unsupported format.
    if (compression == kRLE4Compression) return imageError(kRLE4);
    if (bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return imageError(kDepth);

    Palette palette;
    Masks masks;
    if (bitCount == 4 || bitCount == 8) {
        // A colour count of 0 means the full table: 16 entries for 4 bits, 256 for 8.
        const std::uint32_t entries = info.coloursUsed != 0 ? info.coloursUsed : 1u << bitCount;
        if (entries > 256) return imageError(kColours);
        std::array<std::uint8_t, 256 * 4> bytes{};
        const std::size_t length = entries * paletteEntrySize;
        input.readBytes(bytes.data(), length);
        for (std::size_t i = 0; i < 256; ++i) {
            // An entry is valid if all three of its colour bytes lie within the table length.
            // Example: 2 entries of 4 bytes give length 8; index 1 needs byte 6 (valid), index 2
            // needs byte 10 (invalid).
            palette.valid[i] = i * paletteEntrySize + 2 < length;
            if (!palette.valid[i]) continue;
            const std::uint8_t* entry = bytes.data() + i * paletteEntrySize;
            // Entries are stored blue, green, red.
            palette.rgb[i] = {entry[2], entry[1], entry[0]};
        }
    } else if (compression == kRGB) {
        if (bitCount == 16) {
            // The default 16-bit layout has three 5-bit fields. Red and green are shifted so their
            // field fills the top of a byte; blue is multiplied by 8 instead. For example, a full
            // blue field reads 31 × 8 = 248.
            masks.red = {0x7C00, 7, 1};
            masks.green = {0x03E0, 2, 1};
            masks.blue = {0x001F, 0, 8};
        } else {
            masks.red = {0xFF0000, 16, 1};
            masks.green = {0x00FF00, 8, 1};
            masks.blue = {0x0000FF, 0, 1};
        }
        masks.alpha = {alphaMask, 0, 0};
    } else if (compression == kBitFields && (bitCount == 16 || bitCount == 32)) {
        if (!channelFromMask(redMask, masks.red) || !channelFromMask(greenMask, masks.green) ||
            !channelFromMask(blueMask, masks.blue) || !channelFromMask(alphaMask, masks.alpha))
            return imageError(kDivision);
    } else {
        return imageError(kCombination);
    }
    const bool paletted = bitCount == 4 || bitCount == 8;
    // RLE8 applies to 8-bit data only, and bit-field masks apply to 16- and 32-bit data only.
    if ((bitCount == 4 && compression == kRLE8) || (paletted && compression == kBitFields))
        return imageError(kUnsupported);

    // A negative height stores the rows top-down; a negative width means nothing.
    if (info.width <= 0 || info.height == 0) return imageError(kInvalidSize);
    // The info header stores a negative height for top-down rows.
    const bool topDown = info.height < 0;
    const auto width = static_cast<std::uint32_t>(info.width);
    const auto height =
        static_cast<std::uint32_t>(topDown ? -static_cast<std::int64_t>(info.height) : info.height);
    // Only bit-field files with an alpha mask produce four channels.
    const std::uint32_t channels = compression == kBitFields && alphaMask != 0 ? 4 : 3;

    if (!input.setPosition(dataOffset)) return imageError(kBadOffset);
    // The limits are checked before the image is created.
    if (!limits.imageBytes(width, height, channels)) return imageError(kTooLarge);

    const bool rle = compression == kRLE8 && bitCount == 8;
    // Uncompressed rows are padded to whole 32-bit words. Refuse data that cannot
    // hold them before anything is allocated.
    const std::uint64_t stride = (std::uint64_t{width} * bitCount + 31) / 32 * 4;
    if (!rle) {
        const auto needed = checkedMul(stride, height);
        // Refuses when the product overflows or the rows would run past the end of the stream. RLE
        // data has no fixed length, so its decoder instead stops when the data ends.
        if (!needed || *needed > input.size() - dataOffset) return imageError(kTruncated);
    }

    ImagePtr<> image = factory.createImage(width, height, channels, 8, 1);
    if (!image) return imageError(kTooLarge);
    const Decoder out(image->data().data(), width, height, channels, topDown);
    // RLE8 uses the run decoder; every other accepted combination uses the row decoder.
    const char* error =
        rle ? decodeRLE8(input, out, palette) : decodeRows(input, out, bitCount, stride, palette, masks);
    if (error) return imageError(error);
    return imageSuccess(std::move(image));
}

}  // namespace ostrel::bmp
