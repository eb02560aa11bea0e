// Cubic Bezier curves in the plane: the point and the tangent at a parameter t.
#pragma once

#include <ostrel/math/vector.h>

namespace ostrel::bezier {

// (1 − t)³·p0 + 3t(1 − t)²·p1 + 3t²(1 − t)·p2 + t³·p3, with the weights in
// double precision and the result rounded to float. t is not limited to [0, 1].
Vector2f bezierPoint2D(const Vector2f& p0, const Vector2f& p1, const Vector2f& p2, const Vector2f& p3,
                       float t) noexcept;

// The derivative 3(p1 − p0) + 2t(3p0 − 6p1 + 3p2) + 3t²(p3 − 3p2 + 3p1 − p0),
// not normalised.
Vector2f bezierTangent2D(const Vector2f& p0, const Vector2f& p1, const Vector2f& p2, const Vector2f& p3,
                         float t) noexcept;

}  // namespace ostrel::bezier
