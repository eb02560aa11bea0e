// The record in which triangle sources hand out one triangle. Each producer
// states which fields it fills; the rest keep their defaults (NaN floats,
// material index 0).
#pragma once

#include <ostrel/math/vector.h>

#include <cstdint>
#include <limits>

namespace ostrel {

struct Triangle {
    Vector3f v[3];      // positions
    Vector3f n[3];      // vertex normals
    Vector2f t[3];      // texture coordinates
    Vector3f edges[3];  // v[1] - v[0], v[2] - v[1], v[0] - v[2]
    Vector3f normal;
    Vector3f barycenter;
    float d = std::numeric_limits<float>::quiet_NaN();  // dot(v[0], normal)
    std::int32_t materialIndex = 0;
};

}  // namespace ostrel
