// Decoding a 1024 × 1024 RGBA PNG (smooth gradients with noise, every row filter that
// libpng picks) with the library's reader and with libpng.
#include <ostrel/image/io/png.h>
#include <ostrel/image/unmanaged.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../tests/support/png_peer.h"
#include "ratio_report.h"

namespace {

const std::vector<std::uint8_t>& testFile() {
    static const std::vector<std::uint8_t> file = [] {
        pngpeer::WriteOptions options;
        options.width = options.height = 1024;
        options.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        options.idatSize = 65536;
        std::vector<std::uint8_t> pixels(1024 * 1024 * 4);
        std::mt19937 random(1);
        for (std::size_t y = 0; y < 1024; ++y) {
            for (std::size_t x = 0; x < 1024; ++x) {
                std::uint8_t* p = &pixels[(y * 1024 + x) * 4];
                p[0] = std::uint8_t(x / 4 + random() % 8);
                p[1] = std::uint8_t(y / 4 + random() % 8);
                p[2] = std::uint8_t((x + y) / 8);
                p[3] = std::uint8_t(255 - random() % 4);
            }
        }
        return pngpeer::write(options, pixels);
    }();
    return file;
}

void decodeOurs(benchmark::State& state) {
    const auto& file = testFile();
    ostrel::UnmanagedImageFactory factory;
    for (auto _ : state) {
        ostrel::ArrayStream stream(file);
        auto result = ostrel::png::loadPNG(stream, factory);
        if (!result.first) state.SkipWithError(result.second.c_str());
        benchmark::DoNotOptimize(result.first->data().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 1024 * 1024 * 4);
}

void decodeLibpng(benchmark::State& state) {
    const auto& file = testFile();
    for (auto _ : state) {
        pngpeer::Decoded decoded = pngpeer::read(file);
        benchmark::DoNotOptimize(decoded.pixels.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 1024 * 1024 * 4);
}

BENCHMARK(decodeOurs)->Name("decodeRGBA1024/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(decodeLibpng)->Name("decodeRGBA1024/libpng")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return ostrel::bench::runWithRatios(argc, argv);
}
