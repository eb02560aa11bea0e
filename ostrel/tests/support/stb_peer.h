#pragma once
// Checks a reader's result against stb_image decoding the same file bytes.

#include "support/decoded_image.h"

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace testsupport {

// 8-bit decoders: stb is asked for as many channels as the reader gave.
inline void expectSameAsStb(const std::vector<std::uint8_t>& file, const Decoded& d) {
    int w = 0, h = 0, n = 0;
    stbi_uc* peer = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n,
                                          static_cast<int>(d.channels));
    ASSERT_NE(peer, nullptr) << stbi_failure_reason();
    EXPECT_EQ(static_cast<std::uint32_t>(w), d.width);
    EXPECT_EQ(static_cast<std::uint32_t>(h), d.height);
    EXPECT_EQ(std::vector<std::uint8_t>(peer, peer + std::size_t(w) * h * d.channels), d.pixels);
    stbi_image_free(peer);
}

// Float decoders: RGBA floats, compared bit for bit.
inline void expectSameAsStb(const std::vector<std::uint8_t>& file, const DecodedHDR& d) {
    int w = 0, h = 0, n = 0;
    float* peer = stbi_loadf_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
    ASSERT_NE(peer, nullptr) << stbi_failure_reason();
    EXPECT_EQ(static_cast<std::uint32_t>(w), d.width);
    EXPECT_EQ(static_cast<std::uint32_t>(h), d.height);
    EXPECT_EQ(std::vector<float>(peer, peer + std::size_t(w) * h * 4), d.pixels);
    stbi_image_free(peer);
}

}  // namespace testsupport
