// View frustum: six normalised planes with normals pointing OUT of the
// volume, so a point inside gives a·x + b·y + c·z + d < 0 for all six.
#pragma once

#include <ostrel/geometry/plane.h>
#include <ostrel/math/matrix.h>

#include <array>
#include <cstddef>

namespace ostrel {

struct Frustum {
    // Plane order in `planes`.
    static constexpr std::size_t left = 0;
    static constexpr std::size_t right = 1;
    static constexpr std::size_t bottom = 2;
    static constexpr std::size_t top = 3;
    static constexpr std::size_t far = 4;
    static constexpr std::size_t near = 5;

    std::array<Plane, 6> planes;

    constexpr Frustum() noexcept = default;
    // The planes of M, normally projection × view.
    explicit Frustum(const Matrix4x4f& m) noexcept;
};

}  // namespace ostrel
