/*
 * Decodes Base64 text in two passes. decodedSize checks the length and every character before the
 * padding, then gives the byte count. decode reserves that count and unpacks each 4-character
 * group into up to three bytes. Both passes look characters up in a 256-entry table built at
 * compile time, where every byte outside the alphabet, '=' included, maps to invalid.
 */
#include <ostrel/coding/base64.h>

#include <array>

namespace ostrel::base64 {

namespace {

constexpr std::uint8_t invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table) v = invalid;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

constexpr std::array<std::uint8_t, 256> table = makeTable();

std::uint8_t valueOf(char c) noexcept {
    return table[static_cast<unsigned char>(c)];
}

}  // namespace

std::optional<std::size_t> decodedSize(std::string_view text) noexcept {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Padding is counted only at the end. A '=' anywhere else fails the character check below.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (valueOf(text[i]) == invalid) return std::nullopt;
    // For "QQ==", padding is 2, so the size is 4 / 4 * 3 - 2 = 1.
    return text.size() / 4 * 3 - padding;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    const std::optional<std::size_t> size = decodedSize(text);
    if (!size) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(*size);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        int count = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=') break;
            // Each 6-bit value fills the 24-bit group from the top: bits 18, 12, 6, then 0.
            group |= static_cast<std::uint32_t>(valueOf(c)) << (18 - 6 * k);
            ++count;
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        // Two characters yield one byte, three yield two and four yield three.
        if (count > 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (count > 3) out.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

}  // namespace ostrel::base64
