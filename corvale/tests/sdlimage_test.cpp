// The SDL2_image path: sizes that the decode limits refuse are refused from the
// file's header, before SDL2_image decodes anything.
#include <corvale/core/sdl_loader.h>
#include <corvale/core/sdlimage_loader.h>
#include <corvale/resource/sdlimage.h>
#include <corvale/resource/texturedata.h>

#include <ostrel/core/stream.h>

#include "../../ostrel/tests/support/png_chunks.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Every allocation and release of the process, under a sanitizer.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*) __attribute__((weak));

namespace corvale {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The most heap held at once while it watches, above what was held when it began.
// The sanitizer keeps hooks for good, so they are installed once and count only
// while a watch is on.
class PeakHeap {
public:
    static bool available() {
        return __sanitizer_install_malloc_and_free_hooks != nullptr && __sanitizer_get_allocated_size != nullptr;
    }
    PeakHeap() {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&allocated, &freed) != 0;
        EXPECT_TRUE(installed);
        current_ = 0;
        peak_ = 0;
        watching_ = true;
    }
    ~PeakHeap() { watching_ = false; }
    PeakHeap(const PeakHeap&) = delete;
    PeakHeap& operator=(const PeakHeap&) = delete;

    std::int64_t peak() const { return peak_; }
    std::int64_t held() const { return current_; }

private:
    static void allocated(const volatile void*, std::size_t size) {
        if (!watching_) return;
        const std::int64_t now = current_ += std::int64_t(size);
        std::int64_t seen = peak_;
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
    }
    static void freed(const volatile void* p) {
        if (watching_) current_ -= std::int64_t(__sanitizer_get_allocated_size(p));
    }

    static inline std::atomic<bool> watching_{false};
    static inline std::atomic<std::int64_t> current_{0};
    static inline std::atomic<std::int64_t> peak_{0};
};

using ::testsupport::pngfile::put32;

void put16le(Bytes& out, std::uint32_t v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void put32le(Bytes& out, std::uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}
void put16be(Bytes& out, std::uint32_t v) { out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }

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

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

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
    return bytesOf("P6\n# made by the test\n" + std::to_string(size) + " " + std::to_string(size) + "\n255\n");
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
    const Case cases[] = {
        {"PNG, whole and valid", blankPng(4096), ".png"},
        {"JPEG", jpegHeader(4096), ".jpg"},
        {"BMP", bmpHeader(4096), ".bmp"},
        {"GIF image larger than its screen", gifHeader(4096), ".gif"},
        {"TGA", tgaHeader(4096), ".tga"},
        {"QOI", qoiHeader(4096), ".png"},
        {"PCX", pcxHeader(4096), ".pcx"},
        {"PNM", pnmHeader(4096), ".ppm"},
        {"PNM, a number ended by a byte that is not a space", bytesOf("P6\n4096\x05" "4096\n255\n"), ".ppm"},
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
    for (const Bytes& header : {jpegHeader(64), bmpHeader(64), gifHeader(64), gifCut, tgaHeader(64), qoiHeader(64),
                                pcxHeader(64), pnmHeader(64)}) {
        TextureAssetData cut;
        load(header, ".tga", cut, kLimits);
        const std::string error = log.take();
        EXPECT_EQ(error.find("refused"), std::string::npos) << error;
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
        {"code size 1", codeSize(1), nullptr},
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

}  // namespace
}  // namespace corvale
