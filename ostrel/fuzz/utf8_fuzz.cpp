// Decodes arbitrary bytes with Utf8Decoder and checks every result against the
// reference table: a code point exactly where a well-formed sequence stands, whose
// encoding gives back the very bytes it was read from; -2 exactly where a malformed
// one stands; the index never past the input.
#include <ostrel/text/utf8.h>

#include "fuzz_check.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ostrel::Utf8Decoder decoder(text);
    const ostrel::Utf8Encoder encoder;
    std::uint64_t calls = 0;
    bool malformed = false;
    for (;;) {
        const std::uint64_t before = decoder.index;
        const std::int32_t cp = decoder.decodeNext();
        FUZZ_CHECK(decoder.index <= size);
        if (cp == -1) {
            FUZZ_CHECK(before == size);
            break;
        }
        ++calls;
        FUZZ_CHECK(decoder.index > before);
        const std::size_t expected = fuzzref::sequenceLength(text, before);
        if (cp == -2) {
            FUZZ_CHECK(expected == 0);
            malformed = true;
            continue;
        }
        FUZZ_CHECK(cp >= 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF));
        FUZZ_CHECK(expected == decoder.index - before);
        FUZZ_CHECK(static_cast<std::uint32_t>(cp) == fuzzref::codePointAt(text, before, expected));
        char bytes[4];
        const std::size_t n = encoder.encode(static_cast<std::uint32_t>(cp), bytes);
        FUZZ_CHECK(n == expected && std::memcmp(bytes, data + before, n) == 0);
    }
    FUZZ_CHECK(decoder.count == calls);
    FUZZ_CHECK(malformed == (fuzzref::firstMalformed(text) != size));
    // The end stays the end.
    FUZZ_CHECK(decoder.decodeNext() == -1 && decoder.count == calls && decoder.atEnd());

    // Any 32-bit value taken from the input: encoded in the shortest form up to
    // 0x10FFFF (surrogates too), nothing written above.
    if (size >= 4) {
        std::uint32_t value;
        std::memcpy(&value, data, 4);
        char bytes[4];
        const std::size_t n = encoder.encode(value, bytes);
        if (value > 0x10FFFF) {
            FUZZ_CHECK(n == 0);
        } else {
            const std::string expected = fuzzref::encode(value);
            FUZZ_CHECK(n == expected.size() && std::memcmp(bytes, expected.data(), n) == 0);
        }
    }
    return 0;
}
