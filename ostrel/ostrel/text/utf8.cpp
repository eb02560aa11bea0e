/*
 * Decodes one code point per call by the lead byte's range (one, two, three or four bytes),
 * checking continuation bytes and value ranges, and encodes code points back by the same ranges.
 * printable walks a text with the decoder and replaces pieces chosen by each result.
 */
#include <ostrel/text/utf8.h>

namespace ostrel {

namespace {

// 0xFF is no continuation byte, so a sequence cut by the end of the input fails the continuation
// check.
constexpr std::uint32_t kMissing = 0xFF;  // stands in for a byte past the end

bool isContinuation(std::uint32_t b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

std::int32_t Utf8Decoder::decodeNext() {
    const std::uint64_t length = input.size();
    // An index past the end reads as malformed, not as the end.
    if (index >= length) return index == length ? -1 : -2;
    ++count;
    const auto byteAt = [this](std::uint64_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(input[i]));
    };
    // Reads the next byte while one is left; a missing byte reads as 0xFF.
    const auto next = [&]() -> std::uint32_t { return index < length ? byteAt(index++) : kMissing; };

    const std::uint32_t a = byteAt(index++);
    if (a < 0x80) return static_cast<std::int32_t>(a);

    if (a >= 0xC0 && a <= 0xDF) {
        if (index >= length) return -2;
        const std::uint32_t b = byteAt(index++);
        if (!isContinuation(b)) return -2;
        const std::uint32_t value = ((a & 0x1F) << 6) | (b & 0x3F);
        if (((a & 0x1F) << 6) <= 0x7F) return -2;  // overlong: lead C0 or C1
        return static_cast<std::int32_t>(value);
    }

    if (a >= 0xE0 && a <= 0xEF) {
        const std::uint32_t b = next();
        const std::uint32_t c = next();
        if (!isContinuation(b) || !isContinuation(c)) return -2;
        const std::uint32_t value = ((a & 0x0F) << 12) | ((b & 0x3F) << 6) | (c & 0x3F);
        // Below 0x800 is an overlong form; 0xD800 to 0xDFFF are surrogates.
        if (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF)) return -2;
        return static_cast<std::int32_t>(value);
    }

    if (a >= 0xF0 && a <= 0xF7) {
        const std::uint32_t b = next();
        const std::uint32_t c = next();
        const std::uint32_t d = next();
        if (!isContinuation(b) || !isContinuation(c) || !isContinuation(d)) return -2;
        const std::uint32_t value = ((a & 0x07) << 18) | ((b & 0x3F) << 12) | ((c & 0x3F) << 6) | (d & 0x3F);
        // Leads F5 to F7, and F4 followed by 0x90 or more, exceed 0x10FFFF: F4 90 80 80 gives
        // 0x110000.
        if (value < 0x10000 || value > 0x10FFFF) return -2;
        return static_cast<std::int32_t>(value);
    }

    return -2;  // a stray continuation byte or a lead byte of 0xF8 and above
}

std::size_t Utf8Encoder::encode(std::uint32_t cp, std::span<char, 4> out) const {
    const auto put = [&](std::size_t i, std::uint32_t byte) { out[i] = static_cast<char>(byte); };
    if (cp < 0x80) {
        put(0, cp);
        return 1;
    }
    if (cp < 0x800) {
        put(0, 0xC0 | (cp >> 6));
        put(1, 0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp <= 0xFFFF) {
        put(0, 0xE0 | (cp >> 12));
        put(1, 0x80 | ((cp >> 6) & 0x3F));
        put(2, 0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp <= 0x10FFFF) {
        put(0, 0xF0 | (cp >> 18));
        put(1, 0x80 | ((cp >> 12) & 0x3F));
        put(2, 0x80 | ((cp >> 6) & 0x3F));
        put(3, 0x80 | (cp & 0x3F));
        return 4;
    }
    return 0;
}

std::string printable(std::string_view text, std::size_t maxBytes, Unprintable shown) {
    std::string out;
    Utf8Decoder decoder(text);
    while (!decoder.atEnd()) {
        const std::size_t at = static_cast<std::size_t>(decoder.index);
        const std::int32_t c = decoder.decodeNext();
        // A malformed sequence stands for its first byte alone; what follows is read afresh.
        if (c < 0) decoder.index = at + 1;
        const std::string_view bytes = text.substr(at, static_cast<std::size_t>(decoder.index) - at);
        // C1 controls (0x80 to 0x9F) take two bytes in UTF-8 and escape as eight characters; every
        // escaped piece is at most two bytes, so piece[16] holds it.
        const bool control = c >= 0 && (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F));
        char piece[16];
        std::size_t length = 0;
        // With question, C1 controls and malformed bytes fall through and are copied as they are.
        if (shown == Unprintable::question && control && c < 0x80) {
            piece[length++] = '?';
        } else if (shown == Unprintable::escape && (control || c < 0)) {
            constexpr char hex[] = "0123456789ABCDEF";
            for (const char b : bytes) {
                const auto u = static_cast<unsigned char>(b);
                for (const char e : {'\\', 'x', hex[u >> 4], hex[u & 15]}) piece[length++] = e;
            }
        }
        const std::string_view shownPiece = length != 0 ? std::string_view(piece, length) : bytes;
        // The check runs before each whole piece is added, so a cut never splits a character or an
        // escape; the "..." comes after the cap.
        if (out.size() + shownPiece.size() > maxBytes) return out += "...";
        out += shownPiece;
    }
    return out;
}

}  // namespace ostrel
