#pragma once
// The heap in use, for tests that bound what an object holds: from the
// sanitizer's allocator when the program has one, else from malloc's counters.

#include <malloc.h>

#include <cstddef>

extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace corvale::testsupport {

inline std::size_t heapInUse() {
    return __sanitizer_get_current_allocated_bytes != nullptr ? __sanitizer_get_current_allocated_bytes()
                                                              : mallinfo2().uordblks;
}

}  // namespace corvale::testsupport
