// The BMP, TGA and Radiance HDR readers against stb_image decoding the same
// in-memory files: 24-bit and 8-bit bitmaps, run-length 32-bit TGA and run-length
// RGBE scanlines.

#include <ostrel/core/stream.h>
#include <ostrel/image/io/bmp.h>
#include <ostrel/image/io/hdr.h>
#include <ostrel/image/io/tga.h>

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ratio_report.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low byte first: 0x1234 becomes 0x34, 0x12.
void le16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void le32(Bytes& b, std::uint32_t v) {
    // The comma operator sequences the two halves, so the low 16 bits are written before the high
    // 16.
    le16(b, v), le16(b, v >> 16);
}

// Random pixels in which about a third repeat their left neighbour, as in
// pictures with flat areas.
Bytes pixels(std::size_t count, std::size_t pixelSize, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(count * pixelSize);
    for (std::size_t i = 0; i < out.size(); i += pixelSize)
        for (std::size_t k = 0; k < pixelSize; ++k)
            out[i + k] = i > 0 && random() % 3 == 0 ? out[i + k - pixelSize] : std::uint8_t(random());
    return out;
}

Bytes bmpFile(std::uint32_t width, std::uint32_t height, std::uint16_t bitCount) {
    // Rows are padded to a multiple of 32 bits: width 2048 at 24 bits gives (49152 + 31) / 32 × 4
    // = 6144 bytes, and at 8 bits gives 2048.
    const std::uint32_t stride = (width * bitCount + 31) / 32 * 4;
    // An 8-bit bitmap carries a 256-entry palette of four bytes each, 1024 bytes.
    const std::uint32_t paletteBytes = bitCount == 8 ? 1024 : 0;
    Bytes f{'B', 'M'};
    // File header: total size, reserved zero, and pixel-data offset. The offset is 54, the 14-byte
    // file header plus the 40-byte info header, plus the palette.
    le32(f, 54 + paletteBytes + stride * height), le32(f, 0), le32(f, 54 + paletteBytes);
    // Info header: its size 40, width, a positive height, one plane, bit count, and compression 0
    // for uncompressed rows.
    le32(f, 40), le32(f, width), le32(f, height), le16(f, 1), le16(f, bitCount), le32(f, 0);
    // Remaining info-header fields: image byte size, horizontal and vertical resolution, and zero
    // for both palette counts.
    le32(f, stride * height), le32(f, 2835), le32(f, 2835), le32(f, 0), le32(f, 0);
    // Palette and pixel bytes come from one seeded stream, so the palette is random and 8-bit
    // indices may name any of its entries.
    const Bytes body = pixels(paletteBytes + std::size_t{stride} * height, 1, 5);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

Bytes tgaRLEFile(std::uint16_t width, std::uint16_t height) {
    // TGA header: no image ID, no colour map, and image type 10, run-length true-colour.
    Bytes f{0, 0, 10};
    // Empty colour-map specification (two 16-bit fields and a byte), zero origin, then width and
    // height.
    le16(f, 0), le16(f, 0), f.push_back(0), le16(f, 0), le16(f, 0), le16(f, width), le16(f, height);
    // 32 bits per pixel. Descriptor 0x28 sets 8 alpha bits and the top-left origin flag.
    f.insert(f.end(), {32, 0x28});
    const Bytes p = pixels(std::size_t{width} * height, 4, 6);
    for (std::size_t i = 0; i < std::size_t{width} * height;) {
        std::size_t run = 1;
        // A run grows while the next pixel equals the current one, stays under 128, and does not
        // start a new row. (i + run) % width == 0 marks the row boundary, so packets never span
        // rows.
        while (run < 128 && (i + run) % width != 0 && std::equal(&p[i * 4], &p[i * 4 + 4], &p[(i + run) * 4]))
            ++run;
        if (run > 1) {
            // Run packet headers set the high bit and store count − 1: a run of 2 gives 129. A
            // lone pixel gets header 0, a raw packet of one, so each unrepeated pixel costs an
            // extra byte.
            f.push_back(std::uint8_t(127 + run));
        } else {
            f.push_back(0);
        }
        // Both packet kinds are followed by exactly one 4-byte pixel.
        f.insert(f.end(), &p[i * 4], &p[i * 4 + 4]);
        i += run;
    }
    return f;
}

Bytes hdrRLEFile(std::uint32_t width, std::uint32_t height) {
    // "-Y h +X w" declares h rows stored top to bottom, each w pixels wide.
    const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                             std::to_string(width) + "\n";
    Bytes f(head.begin(), head.end());
    const Bytes p = pixels(std::size_t{width} * height, 4, 7);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each scanline starts with 2, 2 and the width as a big-endian 16-bit value: 2048 gives
        // 0x08, 0x00.
        f.insert(f.end(), {2, 2, std::uint8_t(width >> 8), std::uint8_t(width)});
        for (std::uint32_t plane = 0; plane < 4; ++plane) {
            // row points at one channel of scanline y. Stepping by 4 walks that channel across the
            // row, so the four channels are encoded one after another.
            const std::uint8_t* row = &p[std::size_t{y} * width * 4 + plane];
            for (std::uint32_t x = 0; x < width;) {
                std::uint32_t run = 1;
                while (x + run < width && run < 127 && row[(x + run) * 4] == row[x * 4]) ++run;
                // Runs of three or more become a 128 + count header and one byte: a run of 5 gives
                // 133, value.
                if (run >= 3) {
                    f.insert(f.end(), {std::uint8_t(128 + run), row[x * 4]});
                    x += run;
                } else {
                    // Runs of one or two are written as a literal packet of that many bytes. Since
                    // run never passes the row end, n always equals run.
                    const std::uint32_t n = std::min<std::uint32_t>(run, width - x);
                    f.push_back(std::uint8_t(n));
                    for (std::uint32_t k = 0; k < n; ++k) f.push_back(row[(x + k) * 4]);
                    x += n;
                }
            }
        }
    }
    return f;
}

// Each iteration wraps the same bytes in a fresh stream, so every decode starts at offset zero.
// The loader's pair holds the image, tested for truth, and an error text used when it is empty.
template <class Load>
void ours(benchmark::State& state, const Bytes& file, Load load) {
    for (auto _ : state) {
        ostrel::ArrayStream stream(file);
        auto result = load(stream);
        if (!result.first) state.SkipWithError(result.second.c_str());
        benchmark::DoNotOptimize(result.first.get());
    }
    // Throughput is counted in file bytes, so ours and stb_image report the same units for the
    // same file.
    state.SetBytesProcessed(state.iterations() * file.size());
}

// Floats selects stbi_loadf with four channels, used for HDR. Otherwise the 8-bit loader is asked
// for channels components. The result is freed each iteration, so release is timed too.
void stb(benchmark::State& state, const Bytes& file, int channels, bool floats) {
    for (auto _ : state) {
        int w, h, n;
        void* pixels =
            floats ? static_cast<void*>(stbi_loadf_from_memory(file.data(), int(file.size()), &w, &h, &n, 4))
                   : stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, channels);
        if (!pixels) state.SkipWithError(stbi_failure_reason());
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}

// Each file is built once, on first use, and the same bytes are reused by both readers and by
// every repetition.
const Bytes& bmp24() {
    static const Bytes f = bmpFile(2048, 2048, 24);
    return f;
}
const Bytes& bmp8() {
    static const Bytes f = bmpFile(2048, 2048, 8);
    return f;
}
const Bytes& tga() {
    static const Bytes f = tgaRLEFile(2048, 1024);
    return f;
}
const Bytes& hdr() {
    static const Bytes f = hdrRLEFile(2048, 1024);
    return f;
}

// One factory per image kind is shared by the loader lambdas, which refer to these namespace-scope
// objects.
ostrel::ImageFactory imageFactory;
ostrel::HDRImageFactory hdrFactory;

}  // namespace

// The capture name is left empty and Name supplies the displayed name instead.
BENCHMARK_CAPTURE(ours, , bmp24(), [](ostrel::InputStream& s) {
    return ostrel::bmp::loadBMP(s, imageFactory);
})->Name("bmp-24-bit/ours");
// stb_image is asked for three channels for bitmaps and four for the 32-bit TGA, the pixel sizes
// written into those files.
BENCHMARK_CAPTURE(stb, , bmp24(), 3, false)->Name("bmp-24-bit/stb_image");
BENCHMARK_CAPTURE(ours, , bmp8(), [](ostrel::InputStream& s) {
    return ostrel::bmp::loadBMP(s, imageFactory);
})->Name("bmp-8-bit/ours");
BENCHMARK_CAPTURE(stb, , bmp8(), 3, false)->Name("bmp-8-bit/stb_image");
BENCHMARK_CAPTURE(ours, , tga(), [](ostrel::InputStream& s) {
    return ostrel::tga::loadTGA(s, imageFactory);
})->Name("tga-rle-32-bit/ours");
BENCHMARK_CAPTURE(stb, , tga(), 4, false)->Name("tga-rle-32-bit/stb_image");
BENCHMARK_CAPTURE(ours, , hdr(), [](ostrel::InputStream& s) {
    return ostrel::hdr::loadHDR(s, hdrFactory);
})->Name("hdr-rle/ours");
BENCHMARK_CAPTURE(stb, , hdr(), 4, true)->Name("hdr-rle/stb_image");

int main(int argc, char** argv) {
    return ostrel::bench::runWithRatios(argc, argv);
}
