/*
 * Each function allocates an array of the exact length with memory::NewArray and copies the texts
 * in; copyOf serves both character types.
 */
#include <ostrel/text/utils.h>

#include <ostrel/memory/memory.h>

#include <algorithm>

namespace ostrel::utils {

namespace {

template <class C>
std::span<C> copyOf(std::basic_string_view<C> text) {
    std::span<C> result = memory::NewArray<C>(text.size());
    std::copy(text.begin(), text.end(), result.begin());
    return result;
}

}  // namespace

std::span<char> concatStrings(std::string_view a, std::string_view b) {
    std::span<char> result = memory::NewArray<char>(a.size() + b.size());
    // The inner copy returns the end of a, where b starts.
    std::copy(b.begin(), b.end(), std::copy(a.begin(), a.end(), result.begin()));
    return result;
}

std::span<char> copyString(std::string_view text) {
    return copyOf(text);
}

std::span<char16_t> copyString(std::u16string_view text) {
    return copyOf(text);
}

}  // namespace ostrel::utils
