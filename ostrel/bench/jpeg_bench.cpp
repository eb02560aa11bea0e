// The JPEG reader against libjpeg-turbo and stb_image decoding the same generated
// 1024×1024 baseline file (quality 90) at 4:2:0 and at 4:4:4. libjpeg runs with the
// accurate integer transform and repeated chroma, as the reader does; stb_image
// with its own defaults (a fast transform, filtered chroma).

#include <ostrel/core/stream.h>
#include <ostrel/image/io/jpeg.h>

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <vector>

#include "../tests/support/libjpeg_peer.h"
#include "ratio_report.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 1024 × 1024 is 1 048 576 pixels per decode, the item count each benchmark reports.
constexpr int kSize = 1024;

// h and v are the sampling factors passed through withSampling: 2, 2 encodes 4:2:0 and 1, 1
// encodes 4:4:4.
Bytes file(int h, int v) {
    ostrel::testing::JpegEncodeOptions options = ostrel::testing::withSampling(h, v);
    options.quality = 90;
    return ostrel::testing::encodeJpeg(ostrel::testing::testPicture(kSize, kSize), kSize, kSize, options);
}

// The function-local statics encode each file once, on first call, and share it across all
// decoders and repetitions.
const Bytes& file420() {
    static const Bytes f = file(2, 2);
    return f;
}
const Bytes& file444() {
    static const Bytes f = file(1, 1);
    return f;
}

// Each benchmark receives the file getter rather than the bytes, so encoding happens when the
// benchmark first runs, outside its timing loop.
void ours(benchmark::State& state, const Bytes& (*jpeg)()) {
    const Bytes& bytes = jpeg();
    // One factory is created before timing and reused by every decode.
    ostrel::ImageFactory factory;
    for (auto _ : state) {
        // Each decode gets a new stream over the same bytes, so each starts at the file's
        // beginning.
        ostrel::ArrayStream stream(bytes);
        auto result = ostrel::jpeg::loadJPEG(stream, factory);
        if (!result.first) state.SkipWithError(result.second.c_str());
        benchmark::DoNotOptimize(result.first.get());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void libjpeg(benchmark::State& state, const Bytes& (*jpeg)()) {
    const Bytes& bytes = jpeg();
    for (auto _ : state) {
        // The libjpeg peer signals failure through ok and returns the decoded pixels in rgb.
        auto result = ostrel::testing::decodeJpeg(bytes.data(), bytes.size());
        if (!result.ok) state.SkipWithError("libjpeg failed");
        benchmark::DoNotOptimize(result.rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void stb(benchmark::State& state, const Bytes& (*jpeg)()) {
    const Bytes& bytes = jpeg();
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        // Three components are requested, RGB like the other decoders, so no alpha channel is
        // added.
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 3);
        if (pixels == nullptr) state.SkipWithError("stb_image failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

}  // namespace

// Millisecond units suit whole-image decodes of about a million pixels.
BENCHMARK_CAPTURE(ours, , file420)->Name("decode-1024-420/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libjpeg, , file420)->Name("decode-1024-420/libjpeg-turbo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stb, , file420)->Name("decode-1024-420/stb_image")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, , file444)->Name("decode-1024-444/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libjpeg, , file444)->Name("decode-1024-444/libjpeg-turbo")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(stb, , file444)->Name("decode-1024-444/stb_image")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return ostrel::bench::runWithRatios(argc, argv);
}
