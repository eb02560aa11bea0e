/*
 * Prints the bad axis index to stderr, then aborts the process.
 */
#include <ostrel/math/utils.h>

#include <cstdio>
#include <cstdlib>

namespace ostrel::detail {

void badAxisIndex(int axis) noexcept {
    std::fprintf(stderr, "Invalid axis index %d (expected 0, 1 or 2)\n", axis);
    std::abort();
}

}  // namespace ostrel::detail
