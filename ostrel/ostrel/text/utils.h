// Small operations that build new owned texts. Results are new arrays from
// memory::NewArray, without a terminator; the caller frees them with
// memory::DeleteArray.
#pragma once

#include <span>
#include <string_view>

namespace ostrel::utils {

// a followed by b.
std::span<char> concatStrings(std::string_view a, std::string_view b);

std::span<char> copyString(std::string_view text);
std::span<char16_t> copyString(std::u16string_view text);

}  // namespace ostrel::utils
