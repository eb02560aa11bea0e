#pragma once
// The heap in use, for tests that hold a structure against a stated memory
// bound: the sanitizer's allocator count in sanitizer builds, else malloc's.

#include <malloc.h>

#include <cstddef>

extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace corvale::testsupport {

inline std::size_t heapInUse() {
    return __sanitizer_get_current_allocated_bytes != nullptr ? __sanitizer_get_current_allocated_bytes()
                                                              : mallinfo2().uordblks;
}

}  // namespace corvale::testsupport
