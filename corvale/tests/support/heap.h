#pragma once
// The heap a test process holds: the sanitizer's count of allocated bytes in the
// sanitizer builds, glibc's in the others. Libraries loaded at run time
// (FreeType, the OpenGL driver) allocate through the same malloc, so it counts
// what they keep too.

#include <malloc.h>

#include <cstddef>

extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace corvale::testsupport {

inline std::size_t heapInUse() {
    return __sanitizer_get_current_allocated_bytes != nullptr ? __sanitizer_get_current_allocated_bytes()
                                                              : mallinfo2().uordblks;
}

}  // namespace corvale::testsupport
