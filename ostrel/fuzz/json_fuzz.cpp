// Parses arbitrary text as a JSON document and checks the tree it leaves, valid or
// not: elements only in arrays and members only in objects (a null has neither),
// string values and member names no
// longer than the input (views into it, or decoded texts, which are UTF-8 wherever
// the input is), nesting within the document's bound, and every value released
// again when the document goes (the allocation counter returns to where it was);
// and the error, when there is one, is one short printable line.
// The texts are copied into a buffer of their exact size, so a read past the end
// is caught by AddressSanitizer.
#include <ostrel/memory/memory.h>
#include <ostrel/serialization/json.h>
#include <ostrel/text/utf8.h>

#include "fuzz_check.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using ostrel::JSONDocument;
using ostrel::JSONType;
using ostrel::JSONValue;

bool inside(std::string_view part, std::string_view whole) {
    return part.empty() ||
           (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

bool validUtf8(std::string_view text) {
    ostrel::Utf8Decoder decoder(text);
    for (;;) {
        const std::int32_t c = decoder.decodeNext();
        if (c == -1) return true;
        if (c < 0) return false;
    }
}

// A text of the tree: a view into the input, or a decoded one, which is never
// longer than the input and is UTF-8 when the input is.
void checkText(std::string_view text, std::string_view input, bool inputUtf8) {
    FUZZ_CHECK(text.size() <= input.size());
    if (!inside(text, input) && inputUtf8) FUZZ_CHECK(validUtf8(text));
}

void check(const JSONValue& root, std::string_view input) {
    const bool inputUtf8 = validUtf8(input);
    std::vector<std::pair<const JSONValue*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        FUZZ_CHECK(depth <= JSONDocument::maxDepth);
        if (value->type == JSONType::string) checkText(value->stringValue, input, inputUtf8);
        if (value->type != JSONType::array) FUZZ_CHECK(value->elements.length() == 0);
        if (value->type != JSONType::object) FUZZ_CHECK(value->members == nullptr);
        for (const JSONValue* element : value->elements) pending.emplace_back(element, depth + 1);
        if (value->members != nullptr) {
            value->members->forEach([&](std::string_view name, JSONValue*& member) {
                FUZZ_CHECK(!name.empty());
                checkText(name, input, inputUtf8);
                FUZZ_CHECK(member != nullptr);
                pending.emplace_back(member, depth + 1);
            });
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A failed parse prints its error; keep the fuzzer's output readable.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::string_view input(copy.get(), size);

    const std::uint64_t before = ostrel::memory::allocatedMemory.load();
    {
        const ostrel::JSONDocument document(input);
        check(document.root, input);
        // The error is one short line of UTF-8 without control characters, whatever
        // the input holds: a message and at most 100 bytes of the token it quotes.
        const std::string_view error = document.error.slice();
        FUZZ_CHECK(error.empty() == document.isValid);
        FUZZ_CHECK(error.size() <= 128);
        FUZZ_CHECK(validUtf8(error));
        for (const char c : error) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    FUZZ_CHECK(ostrel::memory::allocatedMemory.load() == before);
    return 0;
}
