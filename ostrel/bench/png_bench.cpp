// Decoding 1024 × 1024 PNGs with the library's reader and with libpng, libspng and
// stb_image, side by side: a photo-like image as RGB and as RGBA (smooth shapes with
// sensor noise, every row filter that libpng's heuristics pick) and a UI-like RGBA
// image (flat panels, hard edges, lines of small glyphs on them). The files are
// written by libpng at its default settings when the program starts.
//
// Every decoder makes a fresh output buffer per decode, as a texture loader does.
// "fresh_kB" counts the fresh memory pages a decode touches (minor page faults):
// the image itself is 3 or 4 MB, the rest is the decoder's working memory.
//
// "frame-restarts/ours/K" times our reader on a hostile file: a 16384 × 16384 RGBA
// header, one row of image data in a zlib stream that never ends, then K frame
// controls for the whole image, each followed by that row again. Every frame
// control restarts the frame; its time should follow the K × 135 bytes of data,
// not K × the 1 GB image.
#include <ostrel/image/io/png.h>
#include <ostrel/image/unmanaged.h>

#include <benchmark/benchmark.h>
#include <spng.h>
#include <stb/stb_image.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "../tests/support/png_chunks.h"
#include "../tests/support/png_peer.h"
#include "ratio_report.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kSize = 1024;

// Overlapping soft discs and gradients with per-pixel noise: what a photo or a
// painted texture gives the filters and the deflater.
Bytes photoPixels(unsigned channels) {
    std::mt19937 rng(1);
    std::vector<float> field(kSize * kSize * 3);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            float* p = &field[(y * kSize + x) * 3];
            p[0] = 60 + 0.12f * x;
            p[1] = 80 + 0.08f * y;
            p[2] = 120 + 40 * std::sin(x * 0.01f) * std::cos(y * 0.013f);
        }
    }
    for (int d = 0; d < 40; ++d) {
        const float cx = float(rng() % kSize), cy = float(rng() % kSize), r = 40.0f + float(rng() % 200);
        const float c[3] = {float(rng() % 200) - 100, float(rng() % 200) - 100, float(rng() % 200) - 100};
        for (std::uint32_t y = 0; y < kSize; ++y) {
            for (std::uint32_t x = 0; x < kSize; ++x) {
                const float dx = (float(x) - cx) / r, dy = (float(y) - cy) / r;
                const float w = std::exp(-(dx * dx + dy * dy));
                if (w < 0.01f) continue;
                float* p = &field[(y * kSize + x) * 3];
                for (int k = 0; k < 3; ++k) p[k] += w * c[k];
            }
        }
    }
    Bytes pixels(std::size_t(kSize) * kSize * channels);
    std::normal_distribution<float> noise(0.0f, 2.5f);
    for (std::size_t i = 0; i < std::size_t(kSize) * kSize; ++i) {
        for (unsigned k = 0; k < 3; ++k) {
            pixels[i * channels + k] = std::uint8_t(std::clamp(field[i * 3 + k] + noise(rng), 0.0f, 255.0f));
        }
        if (channels == 4)
            pixels[i * 4 + 3] = std::uint8_t(std::clamp(230.0f + noise(rng) * 4, 0.0f, 255.0f));
    }
    return pixels;
}

// Panels of flat colour with borders, a transparent background, and lines of
// 6 × 9 glyphs drawn from a small random font.
Bytes uiPixels() {
    std::mt19937 rng(2);
    Bytes pixels(std::size_t(kSize) * kSize * 4, 0);
    auto fill = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h,
                    std::uint32_t rgba) {
        for (std::uint32_t y = y0; y < std::min(kSize, y0 + h); ++y) {
            for (std::uint32_t x = x0; x < std::min(kSize, x0 + w); ++x) {
                std::uint8_t* p = &pixels[(std::size_t(y) * kSize + x) * 4];
                for (int k = 0; k < 4; ++k) p[k] = std::uint8_t(rgba >> (24 - 8 * k));
            }
        }
    };
    std::vector<std::uint64_t> font(64);
    for (std::uint64_t& glyph : font) glyph = (std::uint64_t(rng()) << 32 | rng()) & ((1ull << 54) - 1);
    for (int panel = 0; panel < 24; ++panel) {
        const std::uint32_t x0 = rng() % 900, y0 = rng() % 900, w = 80 + rng() % 300, h = 40 + rng() % 200;
        const std::uint32_t colour = (rng() & 0xFFFFFF00u) | 0xF0u;
        fill(x0, y0, w, h, 0x202020FFu);
        fill(x0 + 2, y0 + 2, w - 4, h - 4, colour);
        const std::uint32_t ink = (~colour & 0xFFFFFF00u) | 0xFFu;
        for (std::uint32_t line = y0 + 6; line + 9 < y0 + h - 4; line += 12) {
            for (std::uint32_t gx = x0 + 6; gx + 6 < x0 + w - 4; gx += 7) {
                const std::uint64_t glyph = font[rng() % font.size()];
                for (std::uint32_t bit = 0; bit < 54; ++bit) {
                    if ((glyph >> bit & 1) != 0) fill(gx + bit % 6, line + bit / 6, 1, 1, ink);
                }
            }
        }
    }
    return pixels;
}

Bytes encode(const Bytes& pixels, int colorType) {
    pngpeer::WriteOptions options;
    options.width = options.height = kSize;
    options.colorType = colorType;
    options.idatSize = 8192;  // libpng's own default
    return pngpeer::write(options, pixels);
}

const Bytes& photoRGB() {
    static const Bytes file = encode(photoPixels(3), PNG_COLOR_TYPE_RGB);
    return file;
}
const Bytes& photoRGBA() {
    static const Bytes file = encode(photoPixels(4), PNG_COLOR_TYPE_RGB_ALPHA);
    return file;
}
const Bytes& uiRGBA() {
    static const Bytes file = encode(uiPixels(), PNG_COLOR_TYPE_RGB_ALPHA);
    return file;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Times the decode and counts the fresh pages it touches per iteration.
template <class Decode>
void run(benchmark::State& state, const Bytes& file, Decode&& decode) {
    const long faults = minorFaults();
    for (auto _ : state) decode(file, state);
    state.counters["fresh_kB"] =
        benchmark::Counter(double(minorFaults() - faults) * 4.0 / double(state.iterations()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}

void ours(benchmark::State& state, const Bytes& (*file)()) {
    ostrel::UnmanagedImageFactory factory;
    run(state, file(), [&](const Bytes& bytes, benchmark::State& s) {
        ostrel::ArrayStream stream(bytes);
        auto result = ostrel::png::loadPNG(stream, factory);
        if (!result.first) s.SkipWithError(result.second.c_str());
        benchmark::DoNotOptimize(result.first->data().data());
    });
}

void libpng(benchmark::State& state, const Bytes& (*file)()) {
    run(state, file(), [](const Bytes& bytes, benchmark::State&) {
        pngpeer::Decoded decoded = pngpeer::read(bytes);
        benchmark::DoNotOptimize(decoded.pixels.data());
    });
}

void libspng(benchmark::State& state, const Bytes& (*file)()) {
    run(state, file(), [](const Bytes& bytes, benchmark::State& s) {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, bytes.data(), bytes.size());
        std::size_t size = 0;
        spng_ihdr ihdr{};
        spng_get_ihdr(ctx, &ihdr);
        // The file's own layout, as the other decoders give it.
        const int format = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
        spng_decoded_image_size(ctx, format, &size);
        auto* out = static_cast<std::uint8_t*>(std::malloc(size));
        if (spng_decode_image(ctx, out, size, format, 0) != 0) s.SkipWithError("libspng failed");
        benchmark::DoNotOptimize(out);
        std::free(out);
        spng_ctx_free(ctx);
    });
}

void stb(benchmark::State& state, const Bytes& (*file)()) {
    run(state, file(), [](const Bytes& bytes, benchmark::State& s) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 0);
        if (pixels == nullptr) s.SkipWithError("stb_image failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    });
}

// ---- frame restarts -------------------------------------------------------------------

Bytes restartFile(std::uint32_t size, int restarts) {
    using namespace testsupport::pngfile;
    Bytes out{137, 80, 78, 71, 13, 10, 26, 10};
    const auto append = [&](const Bytes& chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); };
    Bytes header;
    put32(header, size);
    put32(header, size);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    append(chunk("IHDR", header));
    const Bytes row = openStream(Bytes(1 + std::size_t(size) * 4, 0));
    append(chunk("IDAT", row));
    for (int k = 0; k < restarts; ++k) {
        Bytes control;
        for (std::uint32_t v : {std::uint32_t(k), size, size, 0u, 0u}) put32(control, v);
        control.insert(control.end(), {0, 1, 0, 10, 0, 0});
        append(chunk("fcTL", control));
        append(chunk("IDAT", row));
    }
    append(chunk("IEND", {}));
    return out;
}

void frameRestarts(benchmark::State& state) {
    const Bytes file = restartFile(16384, int(state.range(0)));
    ostrel::UnmanagedImageFactory factory;
    for (auto _ : state) {
        ostrel::ArrayStream stream(file);
        auto result = ostrel::png::loadPNG(stream, factory);
        if (result.second != "loadPNG error: image data incomplete") state.SkipWithError(result.second.c_str());
    }
    state.counters["file_bytes"] = double(file.size());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}

void registerImage(const char* name, const Bytes& (*file)()) {
    const std::string op = std::string("decode-") + name;
    benchmark::RegisterBenchmark((op + "/ours").c_str(), ours, file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((op + "/libpng").c_str(), libpng, file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((op + "/libspng").c_str(), libspng, file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((op + "/stb_image").c_str(), stb, file)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    registerImage("photo-RGB", photoRGB);
    registerImage("photo-RGBA", photoRGBA);
    registerImage("ui-RGBA", uiRGBA);
    benchmark::RegisterBenchmark("frame-restarts/ours", frameRestarts)
        ->Arg(0)
        ->Arg(10)
        ->Arg(40)
        ->Arg(400)
        ->Unit(benchmark::kMillisecond);
    return ostrel::bench::runWithRatios(argc, argv);
}
