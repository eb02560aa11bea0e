#include <ostrel/core/murmurhash.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ostrel {
namespace {

// The reference implementation's own self-check: hash the keys {}, {0}, {0, 1}, ...
// {0..254} with seeds 256, 255, ... 1, hash the concatenated digests with seed 0
// and take the first 32 bits of that digest.
TEST(MurmurHashTest, ReferenceVerificationValue) {
    std::vector<std::uint8_t> key(256);
    std::vector<std::uint8_t> hashes(256 * 16);
    for (int i = 0; i < 256; ++i) {
        key[i] = static_cast<std::uint8_t>(i);
        const auto digest = digestBytes(
            murmurHash3x64_128(std::as_bytes(std::span(key.data(), std::size_t(i))), std::uint32_t(256 - i)));
        std::memcpy(&hashes[i * 16], digest.data(), 16);
    }
    const auto final = digestBytes(murmurHash3x64_128(std::as_bytes(std::span(hashes))));
    const std::uint32_t verification = std::uint32_t(final[0]) | std::uint32_t(final[1]) << 8 |
                                       std::uint32_t(final[2]) << 16 | std::uint32_t(final[3]) << 24;
    EXPECT_EQ(verification, 0x6384BA69u);
}

TEST(MurmurHashTest, HexDigestInDigestOrder) {
    EXPECT_EQ(digestHex(murmurHash3x64_128("")), std::string(32, '0'));
    EXPECT_EQ(digestHex({0x0123456789ABCDEFull, 0xFEDCBA9876543210ull}), "EFCDAB89674523011032547698BADCFE");
    // Every tail length hashes differently and one changed byte changes the digest.
    std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::string> seen;
    for (std::size_t n = 0; n <= text.size(); ++n)
        seen.push_back(digestHex(murmurHash3x64_128(text.substr(0, n))));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    std::string changed = text;
    changed[20] ^= 1;
    EXPECT_NE(murmurHash3x64_128(text), murmurHash3x64_128(changed));
}

}  // namespace
}  // namespace ostrel
