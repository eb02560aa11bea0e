// Feeds the bytes to the PNG reader, under small decode limits, with a still-image and
// an animated-image factory.
// Every outcome must be an image or an error text that names the reader; an 8-bit
// still image must survive a trip through the writer and the reader unchanged.
#include <ostrel/image/animated.h>
#include <ostrel/image/io/png.h>
#include <ostrel/image/unmanaged.h>

#include "fuzz_check.h"
#include "image_fuzz.h"
#include "../tests/support/memory_output.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void checkOutcome(const ostrel::Compound<ostrel::ImagePtr<>, std::string>& result) {
    if (result.first) {
        FUZZ_CHECK(result.second.empty());
        FUZZ_CHECK(result.first->data().size() ==
                   std::size_t(result.first->width()) * result.first->height() * result.first->pixelSize());
    } else {
        FUZZ_CHECK(result.second.empty() || result.second.rfind("loadPNG error: ", 0) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        ostrel::UnmanagedImageFactory factory;
        ostrel::ArrayStream stream({data, size});
        auto result = ostrel::png::loadPNG(stream, factory, fuzzref::kFuzzLimits);
        checkOutcome(result);
        if (result.first && result.first->bitDepth() == 8) {
            testsupport::MemoryOutput out;
            const auto saved = ostrel::png::savePNG(*result.first, out);
            FUZZ_CHECK(saved.first && saved.second.empty());
            ostrel::ArrayStream again(out.bytes);
            auto reread = ostrel::png::loadPNG(again, factory, fuzzref::kFuzzLimits);
            FUZZ_CHECK(reread.first);
            FUZZ_CHECK(reread.first->pixelFormat() == result.first->pixelFormat());
            FUZZ_CHECK(std::ranges::equal(reread.first->data(), result.first->data()));
        }
    }
    {
        ostrel::UnmanagedAnimatedImageFactory factory;
        ostrel::ArrayStream stream({data, size});
        checkOutcome(ostrel::png::loadPNG(stream, factory, fuzzref::kFuzzLimits));
    }
    return 0;
}
