// Four floats in one SIMD register, for the 4×4 matrix kernels.
//
// A GCC/Clang vector extension rather than platform intrinsics: lane
// arithmetic is plain IEEE single precision, so each lane computes exactly
// what the scalar formula would, and the code builds on any target.
#pragma once

#include <bit>
#include <cstring>

namespace ostrel::detail {

typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

// Lane by lane: a where the mask lane is all ones, b where it is zero.
inline Float4 select(Int4 mask, Float4 a, Float4 b) noexcept {
    return std::bit_cast<Float4>((std::bit_cast<Int4>(a) & mask) | (std::bit_cast<Int4>(b) & ~mask));
}

inline Float4 loadFloat4(const float* p) noexcept {
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void storeFloat4(float* p, Float4 v) noexcept {
    std::memcpy(p, &v, sizeof(v));
}

// Lanes 0-3 of a, b, c, d become lane 0 of the four results, and so on.
inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d) noexcept {
    const Float4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// (a.y·b.z − a.z·b.y, a.z·b.x − a.x·b.z, a.x·b.y − a.y·b.x); lane 3 is not meaningful.
inline Float4 cross(Float4 a, Float4 b) noexcept {
    return __builtin_shufflevector(a, a, 1, 2, 0, 3) * __builtin_shufflevector(b, b, 2, 0, 1, 3) -
           __builtin_shufflevector(a, a, 2, 0, 1, 3) * __builtin_shufflevector(b, b, 1, 2, 0, 3);
}

}  // namespace ostrel::detail
