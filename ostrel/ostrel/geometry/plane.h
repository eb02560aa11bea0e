// Plane a·x + b·y + c·z + d = 0 with normal (a, b, c); the normal need not
// have unit length until normalize() is applied.
#pragma once

#include <ostrel/math/vector.h>

#include <limits>

namespace ostrel {

struct Plane {
    Vector3f normal;
    float d = std::numeric_limits<float>::quiet_NaN();

    // Divides a, b, c and d by the length of the normal. A zero normal is not
    // tested for and gives NaN.
    void normalize() noexcept {
        const float length = normal.length();
        normal = normal / length;
        d = d / length;
    }
};

}  // namespace ostrel
