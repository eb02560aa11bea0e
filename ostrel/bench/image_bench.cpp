// Per-pixel access through the SuperImage interface against a plain byte loop
// over the same RGBA8 pixels: reading every pixel as a float colour, and
// writing every pixel from one.

#include <ostrel/image/image.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ratio_report.h"

namespace {

using ostrel::Color4f;

// 1024 × 1024 gives 1 048 576 pixels, 4 MiB at four bytes each.
constexpr int side = 1024;

void readImage(benchmark::State& state) {
    // The image is created once, outside the timing loop. The arguments 4 and 8 match the four
    // 8-bit channels the byte loops mirror.
    ostrel::ImagePtr<> img = ostrel::image::makeImage(side, side, 4, 8);
    for (auto _ : state) {
        float sum = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Each pixel is read through the image interface as a float colour, so per-call
                // dispatch and conversion are what is measured.
                const Color4f c = img->pixelColor(x, y);
                sum += c.r + c.g + c.b + c.a;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void readBytes(benchmark::State& state) {
    // The vector starts zero-filled. DoNotOptimize on its data stops the compiler from treating
    // the bytes as known zeros and folding the sum.
    std::vector<std::uint8_t> bytes(side * side * 4);
    benchmark::DoNotOptimize(bytes.data());
    for (auto _ : state) {
        float sum = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * side + x) * 4];
                // Dividing each channel by 255 maps bytes 0..255 to 0.0..1.0, the same float range
                // as the colour read through the image.
                sum += p[0] / 255.0f + p[1] / 255.0f + p[2] / 255.0f + p[3] / 255.0f;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void writeImage(benchmark::State& state) {
    ostrel::ImagePtr<> img = ostrel::image::makeImage(side, side, 4, 8);
    const Color4f c{0.25f, 0.5f, 0.75f, 1.0f};
    for (auto _ : state) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) img->setPixelColor(c, x, y);
        // ClobberMemory keeps the pixel writes from being dropped as unobserved.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void writeBytes(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(side * side * 4);
    const Color4f c{0.25f, 0.5f, 0.75f, 1.0f};
    for (auto _ : state) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * side + x) * 4];
                // The conversion stays inside the inner loop, so its cost is paid per pixel, as in
                // the image write path, rather than once per pass.
                const ostrel::Color4 v = c.toColor4(8);
                p[0] = static_cast<std::uint8_t>(v.x);
                p[1] = static_cast<std::uint8_t>(v.y);
                p[2] = static_cast<std::uint8_t>(v.z);
                p[3] = static_cast<std::uint8_t>(v.w);
            }
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

}  // namespace

// The shared prefix before "/" groups each image/bytes pair under one operation name.
BENCHMARK(readImage)->Name("read-pixels/SuperImage");
BENCHMARK(readBytes)->Name("read-pixels/bytes");
BENCHMARK(writeImage)->Name("write-pixels/SuperImage");
BENCHMARK(writeBytes)->Name("write-pixels/bytes");

int main(int argc, char** argv) {
    return ostrel::bench::runWithRatios(argc, argv);
}
