// Test helper for functions that return arrays made with memory::NewArray.
#pragma once

#include <ostrel/memory/memory.h>

#include <span>
#include <string>

namespace ostrel::testing {

// The array's contents as a string; the array is freed.
template <class C>
std::basic_string<C> takeArray(std::span<C> array) {
    std::basic_string<C> text(array.begin(), array.end());
    memory::DeleteArray(array);
    return text;
}

}  // namespace ostrel::testing
