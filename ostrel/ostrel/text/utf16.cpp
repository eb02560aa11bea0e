/*
 * Converts in two passes each way: the first counts units or bytes (and, from UTF-8, checks every
 * sequence), the second writes into an array allocated at that size, so no result ever grows or is
 * cut.
 */
#include <ostrel/text/utf16.h>

#include <ostrel/memory/memory.h>
#include <ostrel/text/utf8.h>

#include <cstddef>
#include <cstdint>

namespace ostrel::utf16 {

namespace {

bool isHighSurrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Walks the UTF-16 text up to its 0 unit, handing each code point (a joined pair
// or a lone unit) to visit.
template <class F>
void forEachCodePoint(const char16_t* text, F&& visit) {
    for (std::size_t i = 0; text[i] != 0; ++i) {
        const std::uint32_t unit = text[i];
        // Reading text[i + 1] stays inside the text: text[i] is not 0, so at worst it is the
        // terminator, which is no low surrogate. Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200
        // = 0x1F600.
        if (isHighSurrogate(unit) && isLowSurrogate(text[i + 1])) {
            visit(0x10000 + ((unit - 0xD800) << 10) + (std::uint32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else {
            visit(unit);
        }
    }
}

}  // namespace

std::optional<std::span<char16_t>> utf8ToUtf16(std::string_view text, bool zeroTerminate) {
    // First pass: check the text and count the units, so that the result is
    // allocated once, at its final size.
    std::size_t units = 0;
    for (Utf8Decoder decoder(text); !decoder.atEnd();) {
        const std::int32_t cp = decoder.decodeNext();
        if (cp < 0) return std::nullopt;
        units += cp >= 0x10000 ? 2 : 1;
    }
    std::span<char16_t> result = memory::NewArray<char16_t>(units + (zeroTerminate ? 1 : 0));
    std::size_t out = 0;
    for (Utf8Decoder decoder(text); !decoder.atEnd();) {
        // The first pass returned early on any negative value, so every decode here yields a code
        // point.
        const auto cp = static_cast<std::uint32_t>(decoder.decodeNext());
        if (cp < 0x10000) {
            result[out++] = static_cast<char16_t>(cp);
        } else {
            // (cp >> 10) - 0x40 equals (cp - 0x10000) >> 10; for 0x1F600 that is 0x3D, giving
            // D83D, and the low unit is DE00.
            result[out++] = static_cast<char16_t>(0xD800 | ((cp >> 10) - 0x40));
            result[out++] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
    }
    if (zeroTerminate) result[out] = 0;
    return result;
}

std::span<char> utf16zToUtf8(const char16_t* text, bool zeroTerminate) {
    static constexpr char16_t kEmpty[1] = {0};
    if (text == nullptr) text = kEmpty;
    const Utf8Encoder encoder;
    char bytes[4];
    std::size_t length = 0;
    // Joined pairs stay at or below 0x10FFFF and lone units below 0x10000, so encode never returns
    // 0 here.
    forEachCodePoint(text, [&](std::uint32_t cp) { length += encoder.encode(cp, bytes); });

    std::span<char> result = memory::NewArray<char>(length + (zeroTerminate ? 1 : 0));
    std::size_t out = 0;
    forEachCodePoint(text, [&](std::uint32_t cp) {
        const std::size_t n = encoder.encode(cp, bytes);
        for (std::size_t i = 0; i < n; ++i) result[out++] = bytes[i];
    });
    if (zeroTerminate) result[out] = 0;
    return result;
}

}  // namespace ostrel::utf16
