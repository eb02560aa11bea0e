// UTF-8 -> UTF-16 -> UTF-8 round trips. Arbitrary bytes read as UTF-8 convert
// exactly when they are well-formed, to the reference units, and convert back to the
// same bytes (up to a first 0, where the zero-terminated side stops). The same bytes
// read as UTF-16 units convert to the reference bytes, pairs joined and lone
// surrogates in their own three-byte form, which the UTF-8 side then refuses.
#include <ostrel/memory/memory.h>
#include <ostrel/text/utf16.h>

#include "fuzz_check.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// High (leading) surrogate range.
bool isHigh(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Malformed text must be refused outright. Well-formed text must give exactly the reference units
// and then convert back; the back conversion passes the opposite terminate flag, so both output
// modes are exercised on each input.
void checkUtf8Side(std::string_view text, bool zeroTerminate) {
    std::optional<std::span<char16_t>> units = ostrel::utf16::utf8ToUtf16(text, zeroTerminate);
    if (fuzzref::firstMalformed(text) != text.size()) {
        FUZZ_CHECK(!units);
        return;
    }
    FUZZ_CHECK(units.has_value());
    std::u16string expected;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = fuzzref::sequenceLength(text, at);
        const std::uint32_t cp = fuzzref::codePointAt(text, at, n);
        if (cp < 0x10000) {
            expected += static_cast<char16_t>(cp);
        } else {
            // Code points above 0xFFFF split into a pair: U+1F600 minus 0x10000 is 0xF600, giving
            // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            expected += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            expected += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        at += n;
    }
    if (zeroTerminate) expected += u'\0';
    FUZZ_CHECK(std::u16string_view(units->data(), units->size()) == expected);

    std::u16string terminated(units->data(), units->size());
    // utf16zToUtf8 reads up to a zero unit, so one is appended; a 0 inside the text ends it
    // earlier, which is why backExpected stops at the first NUL.
    terminated += u'\0';
    std::span<char> back = ostrel::utf16::utf16zToUtf8(terminated.data(), !zeroTerminate);
    std::string backExpected(text.substr(0, text.find('\0')));
    if (!zeroTerminate) backExpected += '\0';
    FUZZ_CHECK(std::string_view(back.data(), back.size()) == backExpected);
    ostrel::memory::DeleteArray(back);
    ostrel::memory::DeleteArray(*units);
}

// The input bytes become native-order units, with an odd last byte dropped and a zero unit after
// them so both scans stop. units[i + 1] stays in range because the loop halts at a zero before
// passing the last element. lone records an unpaired surrogate, whose three-byte form the UTF-8
// side must refuse; length counts the units read, for comparing the round trip.
void checkUtf16Side(const std::uint8_t* data, std::size_t size, bool zeroTerminate) {
    std::vector<char16_t> units(size / 2 + 1, 0);
    std::memcpy(units.data(), data, size / 2 * 2);
    std::string expected;
    bool lone = false;
    std::size_t length = 0;
    for (std::size_t i = 0; units[i] != 0; ++i, ++length) {
        const std::uint32_t u = units[i];
        if (isHigh(u) && isLow(units[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            expected += fuzzref::encode(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
            ++length;
        } else {
            lone = lone || isHigh(u) || isLow(u);
            expected += fuzzref::encode(u);
        }
    }
    std::span<char> bytes = ostrel::utf16::utf16zToUtf8(units.data(), zeroTerminate);
    // The terminator, when asked for, is left out of the text compared.
    const std::string_view text(bytes.data(), bytes.size() - (zeroTerminate ? 1 : 0));
    FUZZ_CHECK(text == expected);
    FUZZ_CHECK(!zeroTerminate || bytes.back() == '\0');

    std::optional<std::span<char16_t>> again = ostrel::utf16::utf8ToUtf16(text, false);
    FUZZ_CHECK(again.has_value() == !lone);
    if (again) {
        FUZZ_CHECK(std::u16string_view(again->data(), again->size()) ==
                   std::u16string_view(units.data(), length));
        ostrel::memory::DeleteArray(*again);
    }
    ostrel::memory::DeleteArray(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The parity of the input length picks the terminate mode, so both modes are fuzzed.
    const bool zeroTerminate = size % 2 == 1;
    checkUtf8Side(std::string_view(reinterpret_cast<const char*>(data), size), zeroTerminate);
    checkUtf16Side(data, size, zeroTerminate);

    // A null pointer counts as an empty string: no bytes, or just the terminator.
    std::span<char> empty = ostrel::utf16::utf16zToUtf8(nullptr, zeroTerminate);
    FUZZ_CHECK(empty.size() == (zeroTerminate ? 1u : 0u));
    ostrel::memory::DeleteArray(empty);
    return 0;
}
