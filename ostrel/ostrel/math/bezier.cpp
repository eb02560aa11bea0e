/*
 * Evaluates a cubic Bezier point from Bernstein weights computed in double. The tangent comes from
 * the expanded power-basis coefficients computed in float.
 */
#include <ostrel/math/bezier.h>

namespace ostrel::bezier {

Vector2f bezierPoint2D(const Vector2f& p0, const Vector2f& p1, const Vector2f& p2, const Vector2f& p3,
                       float t) noexcept {
    const double s = t;
    const double u = 1.0 - s;
    const double w0 = u * u * u;
    const double w1 = 3.0 * s * u * u;
    const double w2 = 3.0 * s * s * u;
    const double w3 = s * s * s;
    // The weights always sum to 1; for example, t = 0.5 gives 0.125, 0.375, 0.375 and 0.125. They
    // are added in a fixed order.
    return Vector2f(((w0 * p0.x + w1 * p1.x) + w2 * p2.x) + w3 * p3.x,
                    ((w0 * p0.y + w1 * p1.y) + w2 * p2.y) + w3 * p3.y);
}

Vector2f bezierTangent2D(const Vector2f& p0, const Vector2f& p1, const Vector2f& p2, const Vector2f& p3,
                         float t) noexcept {
    const Vector2f a = (p1 - p0) * 3.0f;
    const Vector2f b = (p0 * 3.0f - p1 * 6.0f + p2 * 3.0f) * (2.0f * t);
    const Vector2f c = (p3 - p2 * 3.0f + p1 * 3.0f - p0) * (3.0f * t * t);
    return a + b + c;
}

}  // namespace ostrel::bezier
