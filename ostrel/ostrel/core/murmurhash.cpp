/*
 * Hashes a byte span, or a string's bytes, into two 64-bit words. Full 16-byte blocks are read as
 * two little-endian words that each mix into one half. The last 0 to 15 bytes are then folded in,
 * and the length is mixed into both halves before each is finalized. digestBytes writes the first
 * word and then the second, each low byte first, and digestHex spells those 16 bytes as 32
 * uppercase hex digits in the same order.
 */
#include <ostrel/core/murmurhash.h>

#include <bit>
#include <cstring>

namespace ostrel {

namespace {

// Blocks are copied as native words, so a big-endian host would read other values; the build stops
// there instead.
static_assert(std::endian::native == std::endian::little, "the blocks are read as little-endian words");

constexpr std::uint64_t c1 = 0x87c37b91114253d5ULL;
constexpr std::uint64_t c2 = 0x4cf5ad432745937fULL;

constexpr std::uint64_t fmix64(std::uint64_t k) noexcept {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

// memcpy reads eight bytes at any alignment, so the span's data need not be aligned.
std::uint64_t loadWord(const std::byte* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

}  // namespace

MurmurHash128 murmurHash3x64_128(std::span<const std::byte> data, std::uint32_t seed) noexcept {
    const std::size_t length = data.size();
    const std::size_t blocks = length / 16;
    std::uint64_t h1 = seed;
    std::uint64_t h2 = seed;

    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint64_t k1 = loadWord(data.data() + i * 16);
        std::uint64_t k2 = loadWord(data.data() + i * 16 + 8);
        k1 *= c1;
        k1 = std::rotl(k1, 31);
        k1 *= c2;
        h1 ^= k1;
        h1 = std::rotl(h1, 27);
        h1 += h2;
        h1 = h1 * 5 + 0x52dce729;
        k2 *= c2;
        k2 = std::rotl(k2, 33);
        k2 *= c1;
        h2 ^= k2;
        h2 = std::rotl(h2, 31);
        h2 += h1;
        h2 = h2 * 5 + 0x38495ab5;
    }

    const std::byte* tail = data.data() + blocks * 16;
    // For example, 21 bytes give one block and rest 5: only k1 takes tail bytes, and h2 gets none.
    const std::size_t rest = length & 15;
    std::uint64_t k1 = 0;
    std::uint64_t k2 = 0;
    // Tail bytes 8 to 14 go to k2, with byte 8 at bit 0.
    for (std::size_t i = rest; i > 8; --i)
        k2 ^= std::uint64_t(std::to_integer<std::uint8_t>(tail[i - 1])) << ((i - 9) * 8);
    if (rest > 8) {
        k2 *= c2;
        k2 = std::rotl(k2, 33);
        k2 *= c1;
        h2 ^= k2;
    }
    for (std::size_t i = rest < 8 ? rest : 8; i > 0; --i)
        k1 ^= std::uint64_t(std::to_integer<std::uint8_t>(tail[i - 1])) << ((i - 1) * 8);
    if (rest > 0) {
        k1 *= c1;
        k1 = std::rotl(k1, 31);
        k1 *= c2;
        h1 ^= k1;
    }

    // All-zero tail bytes leave k1 at 0 and change nothing, so only the length tells "abc" from
    // "abc" plus a zero byte.
    h1 ^= length;
    h2 ^= length;
    h1 += h2;
    h2 += h1;
    h1 = fmix64(h1);
    h2 = fmix64(h2);
    h1 += h2;
    h2 += h1;
    return {h1, h2};
}

MurmurHash128 murmurHash3x64_128(std::string_view text, std::uint32_t seed) noexcept {
    return murmurHash3x64_128(std::as_bytes(std::span(text.data(), text.size())), seed);
}

std::array<std::uint8_t, 16> digestBytes(const MurmurHash128& hash) noexcept {
    std::array<std::uint8_t, 16> bytes{};
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 8; ++i) bytes[half * 8 + i] = static_cast<std::uint8_t>(hash[half] >> (8 * i));
    return bytes;
}

std::string digestHex(const MurmurHash128& hash) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(32);
    for (std::uint8_t byte : digestBytes(hash)) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

}  // namespace ostrel
