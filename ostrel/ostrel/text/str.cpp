/*
 * Keeps the text in a chunked Array of char whose last element, once anything was appended, is the
 * zero terminator; length, slice and cString read the text by leaving out that last byte.
 * appendText is the one place that grows the storage, and append moves the terminator by dropping
 * it first and letting appendText write a new one.
 */
#include <ostrel/text/str.h>

#include <ostrel/core/stream.h>

#include <cstring>
#include <functional>

namespace ostrel {

namespace {

using Chars = Array<char, 128>;

std::size_t capacityOf(const Chars& chars) {
    return chars.dynamicInUse() ? chars.dynamicStorage().size() : Chars::chunkSize - 1;
}

}  // namespace

String::String(std::string_view text) {
    appendText(text);
}

String::String(const char* text) {
    appendText(text != nullptr ? std::string_view(text) : std::string_view());
}

std::optional<String> String::fromStream(InputStream& stream) {
    const std::uint64_t size = stream.size();
    const std::uint64_t position = stream.getPosition();
    const std::uint64_t remaining = size > position ? size - position : 0;
    // Rejects a size that would not fit together with the terminator added below.
    if (remaining >= Chars::maxLength) return std::nullopt;
    String result;
    // Zero-filled, so the last byte is already the terminator; the read fills only the bytes
    // before it.
    result.chars_.resize(static_cast<std::size_t>(remaining) + 1, '\0');
    const auto count = static_cast<std::size_t>(remaining);
    if (count != 0 && stream.readBytes(result.chars_.data().data(), count) != count) return std::nullopt;
    return result;
}

String::String(const String& other) {
    // A source that holds nothing leaves this one without a terminator; one holding only the
    // terminator gives an empty text and its terminator.
    if (other.chars_.length() != 0) appendText(other.slice());
}

String& String::operator=(const String& other) {
    // Without this check, free would drop the characters that are about to be copied.
    if (this != &other) {
        chars_.free();
        if (other.chars_.length() != 0) appendText(other.slice());
    }
    return *this;
}

String& String::append(std::string_view text) {
    // The text may be a view of this String's own characters, which growing moves.
    const std::span<const char> mine = chars_.data();
    // std::less_equal<> and std::less<> give a total order over pointers, so comparing a foreign
    // view with this buffer is well defined.
    const bool own = !text.empty() && std::less_equal<>()(mine.data(), text.data()) &&
                     std::less<>()(text.data(), mine.data() + mine.size());
    if (own) {
        const String copy(text);
        dropTerminator();
        appendText(copy.slice());
    } else {
        dropTerminator();
        appendText(text);
    }
    return *this;
}

void String::dropTerminator() {
    // After removeTerminator the last character is text, which must stay.
    const std::span<const char> chars = chars_.data();
    if (!chars.empty() && chars.back() == '\0') chars_.removeBack(1);
}

void String::appendText(std::string_view text) {
    const std::size_t old = chars_.length();
    const std::size_t needed = old + text.size() + 1;
    // Grow in whole chunks, once per append, whatever the length of the text.
    if (needed > capacityOf(chars_) && needed > Chars::chunkSize) {
        // Ceiling division: a need of two chunks plus one byte reserves three chunks.
        const std::size_t chunks = (needed + Chars::chunkSize - 1) / Chars::chunkSize;
        chars_.reserve(chunks * Chars::chunkSize);
    }
    chars_.resize(needed, '\0');
    if (!text.empty()) std::memcpy(chars_.data().data() + old, text.data(), text.size());
}

void String::appendTerminator() {
    chars_.append('\0');
}

bool String::removeTerminator() {
    return chars_.removeBack(1) == 1;
}

std::uint64_t String::length() const {
    return chars_.length() != 0 ? chars_.length() - 1 : 0;
}

std::string_view String::slice() const {
    const std::span<const char> chars = chars_.data();
    return chars.empty() ? std::string_view() : std::string_view(chars.data(), chars.size() - 1);
}

const char* String::cString() const {
    return chars_.length() != 0 ? chars_.data().data() : "";
}

void String::free() {
    chars_.free();
}

}  // namespace ostrel
