#pragma once
// Writes DDS files for the tests: any header flags, pixel format, DX10 block,
// caps2 bits, depth and mip count, followed by the given payload.

#include <cstdint>
#include <optional>
#include <vector>

namespace corvale::testsupport {

struct DdsSpec {
    std::uint32_t flags = 0x1007;  // caps, height, width, pixel format
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    std::uint32_t depth = 0;
    std::uint32_t mipCount = 0;
    std::uint32_t pixelFlags = 0x4;
    std::uint32_t fourCC = 0;
    std::uint32_t rgbBitCount = 0;
    std::uint32_t caps2 = 0;
    // Red, green, blue and alpha bit masks of uncompressed data.
    std::uint32_t masks[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    std::optional<std::uint32_t> dx10Format;  // with fourCC "DX10"
    std::vector<std::uint8_t> payload;
};

inline std::vector<std::uint8_t> writeDds(const DdsSpec& spec) {
    std::vector<std::uint8_t> out;
    const auto word = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    word(0x20534444);  // "DDS "
    word(124);
    word(spec.flags | (spec.mipCount != 0 ? 0x20000u : 0u));
    word(spec.height);
    word(spec.width);
    word(0);
    word(spec.depth);
    word(spec.mipCount);
    for (int i = 0; i < 11; ++i) word(0);
    word(32);
    word(spec.pixelFlags);
    word(spec.dx10Format ? 0x30315844u : spec.fourCC);  // "DX10"
    word(spec.rgbBitCount);
    for (std::uint32_t mask : spec.masks) word(mask);
    word(0x1000);
    word(spec.caps2);
    for (int i = 0; i < 3; ++i) word(0);
    if (spec.dx10Format) {
        word(*spec.dx10Format);
        word(3);
        word(0);
        word(1);
        word(0);
    }
    out.insert(out.end(), spec.payload.begin(), spec.payload.end());
    return out;
}

}  // namespace corvale::testsupport
